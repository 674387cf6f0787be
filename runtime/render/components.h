#pragma once
// What scenes author for drawing: mesh renderers, cameras, directional lights, the scene's fog
// and ambient light, and lines. Particles are in particles.h.

#include "runtime/core/component.h"
#include "runtime/render/mesh.h"
#include "runtime/render/projection.h"
#include "runtime/render/texture.h"

#include <memory>
#include <string>
#include <vector>

namespace rt::render {

// The enabled components of one type, as the renderer walks them each frame.
template <class T> std::vector<T*>& enabledList() {
    static std::vector<T*> list;
    return list;
}

// A primitive (or a height field, or a mesh set from code) drawn with one material: colour
// times the main texture, lit by the scene's directional lights unless `lit` is off.
class MeshRenderer final : public Component {
public:
    MeshKind mesh = MeshKind::Box;
    // Box: extents; Sphere: diameter in x; Capsule and Cylinder: diameter x, height y; Plane: x by z;
    // HeightField: width x, height scale y, depth z.
    Vector3 size{1, 1, 1};
    Color color{1, 1, 1, 1};
    Ref<Texture2D> texture;  // the main texture: {"asset": "textures/wall.png"}
    TexturePattern pattern = TexturePattern::None;  // a generated texture, when there is no file
    Vector2 textureScale{1, 1};
    bool lit = true;
    // Drawn over the surface it lies on (bullet holes, blood): after solid geometry, blended,
    // pulled towards the camera in depth so that it never fights the surface.
    bool decal = false;
    std::vector<float> heights;  // HeightField samples, heightResolution × heightResolution
    int heightResolution = 0;

    // A mesh made in code replaces the authored one until cleared with null.
    void setCustomMesh(std::shared_ptr<const Mesh> m) { custom_ = std::move(m); }
    // The mesh to draw now; null when a height field's samples do not fit (reported once).
    const Mesh* currentMesh();
    const Texture& currentTexture();

    void onEnable() override;
    void onDisable() override;

private:
    std::shared_ptr<const Mesh> custom_, built_;
    MeshKind builtKind_ = MeshKind::Box;
    Vector3 builtSize_{-1};
    std::vector<float> builtHeights_;
    int builtResolution_ = -1;
    std::shared_ptr<const Texture> generated_;
    TexturePattern generatedPattern_ = TexturePattern::None;
};

// Where a decal goes on a surface hit at `point` with `normal`: a MeshRenderer plane (with
// `decal` on) turned so that its up is the normal, lifted by `offset` off the surface.
struct DecalPose {
    Vector3 position{0};
    Quaternion rotation{1, 0, 0, 0};
};
DecalPose decalPose(const Vector3& point, const Vector3& normal, float offset = 0.01f);

class Camera final : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    // Of several enabled cameras the one with the highest depth draws the screen.
    float depth = 0;

    // The first enabled camera tagged "MainCamera"; without one, the camera that draws.
    static Camera* main();
    // The camera whose view fills the screen: highest depth, then tagged "MainCamera", then the
    // first enabled.
    static Camera* current();

    CameraView viewFor(float aspect) const;
    CameraView view() const;  // with the screen's aspect
    Ray screenPointToRay(const Vector2& pixels) const;  // pixels from the bottom left
    Ray viewportPointToRay(const Vector2& viewport) const;
    Vector3 worldToScreenPoint(const Vector3& world) const;  // z: distance in front
    Vector3 worldToViewportPoint(const Vector3& world) const;

    void onEnable() override;
    void onDisable() override;
};

// A directional light shining along its object's forward: diffuse plus the scene's ambient.
class Light final : public Component {
public:
    Color color{1, 1, 1, 1};
    float intensity = 1;

    void onEnable() override;
    void onDisable() override;
};

enum class FogMode { Linear, Exponential, ExponentialSquared };

inline constexpr Color kDefaultAmbientLight{0.2f, 0.2f, 0.2f, 1};

// The scene's fog and ambient light; the first enabled one counts.
class RenderSettings final : public Component {
public:
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogStartDistance = 0;
    float fogEndDistance = 300;
    float fogDensity = 0.01f;
    Color ambientLight = kDefaultAmbientLight;

    // How much of a surface's own colour is left at `distance` (1 near, falling to 0).
    float fogFactor(float distance) const;

    void onEnable() override;
    void onDisable() override;
};

// A strip through points, always turned to face the camera, unlit.
class LineRenderer final : public Component {
public:
    std::vector<Vector3> positions;
    float width = 0.1f;
    Color color{1, 1, 1, 1};
    bool useWorldSpace = true;  // otherwise the points are in the object's own space

    void setPositionCount(int n) { positions.resize(size_t(n < 0 ? 0 : n), Vector3(0)); }
    int positionCount() const { return int(positions.size()); }
    void setPosition(int index, const Vector3& p);

    void onEnable() override;
    void onDisable() override;
};

}  // namespace rt::render
