/*
 * Registers the fields of the scene's drawing components by name and gives the components their
 * behaviour. While enabled, a component sits in the shared enabledList of its type, in order of
 * enabling, and the camera choice walks that list. MeshRenderer turns its fields into a mesh and a
 * texture on demand and keeps both until the fields they came from change. Camera joins its
 * transform and lens to the size held by Screen to convert between pixels, viewport and world.
 */
#include "runtime/render/components.h"

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/render/screen.h"

#include <algorithm>
#include <cmath>

namespace rt::render {

RT_ENUM(MeshKind, {"Box", MeshKind::Box}, {"Sphere", MeshKind::Sphere}, {"Capsule", MeshKind::Capsule},
        {"Cylinder", MeshKind::Cylinder}, {"Plane", MeshKind::Plane}, {"HeightField", MeshKind::HeightField});
RT_ENUM(TexturePattern, {"None", TexturePattern::None}, {"Checker", TexturePattern::Checker},
        {"Dot", TexturePattern::Dot});
RT_ENUM(FogMode, {"Linear", FogMode::Linear}, {"Exponential", FogMode::Exponential},
        {"ExponentialSquared", FogMode::ExponentialSquared});

RT_COMPONENT_NAMED(MeshRenderer, "MeshRenderer") {
    // Only authored fields are registered; the custom mesh and the built caches stay out, since
    // they are set from code or derived on demand.
    t.field("mesh", &MeshRenderer::mesh)
        .field("size", &MeshRenderer::size)
        .field("color", &MeshRenderer::color)
        .field("texture", &MeshRenderer::texture)
        .field("pattern", &MeshRenderer::pattern)
        .field("textureScale", &MeshRenderer::textureScale)
        .field("lit", &MeshRenderer::lit)
        .field("decal", &MeshRenderer::decal)
        .field("heights", &MeshRenderer::heights)
        .field("heightResolution", &MeshRenderer::heightResolution);
}

RT_COMPONENT_NAMED(Camera, "Camera") {
    t.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("depth", &Camera::depth);
}

RT_COMPONENT_NAMED(Light, "Light") { t.field("color", &Light::color).field("intensity", &Light::intensity); }

RT_COMPONENT_NAMED(RenderSettings, "RenderSettings") {
    t.field("fog", &RenderSettings::fog)
        .field("fogMode", &RenderSettings::fogMode)
        .field("fogColor", &RenderSettings::fogColor)
        .field("fogStartDistance", &RenderSettings::fogStartDistance)
        .field("fogEndDistance", &RenderSettings::fogEndDistance)
        .field("fogDensity", &RenderSettings::fogDensity)
        .field("ambientLight", &RenderSettings::ambientLight);
}

RT_COMPONENT_NAMED(LineRenderer, "LineRenderer") {
    t.field("positions", &LineRenderer::positions)
        .field("width", &LineRenderer::width)
        .field("color", &LineRenderer::color)
        .field("useWorldSpace", &LineRenderer::useWorldSpace)
        .method("SetPositionCount", &LineRenderer::setPositionCount)
        .method("SetPosition", &LineRenderer::setPosition);
}

namespace {

// The search keeps a component from being listed twice, and appending keeps the order of enabling,
// which decides ties between cameras.
template <class T> void enlist(T* c) {
    auto& l = enabledList<T>();
    if (std::find(l.begin(), l.end(), c) == l.end()) l.push_back(c);
}
// Keeps the order of the others and does nothing for an absent pointer. The list does not own its
// components, so they must leave it before they die.
template <class T> void unlist(T* c) {
    auto& l = enabledList<T>();
    l.erase(std::remove(l.begin(), l.end(), c), l.end());
}

}  // namespace

// ---- MeshRenderer

const Mesh* MeshRenderer::currentMesh() {
    // The cache below is left alone here, so clearing the custom mesh brings the built one back
    // without a rebuild if the fields still match.
    if (custom_) return custom_.get();
    // builtSize_ starts at -1, so a default Box of size 1 counts as changed and is built on the
    // first call.
    bool same = mesh == builtKind_ && size == builtSize_;
    // Samples are compared one by one, so this is done for height fields only, and after the
    // cheaper resolution test.
    if (same && mesh == MeshKind::HeightField)
        same = heightResolution == builtResolution_ && heights == builtHeights_;
    if (!same) {
        // The keys are stored before the outcome is known, so a height field that fails is neither
        // retried nor logged again until a field changes.
        builtKind_ = mesh;
        builtSize_ = size;
        if (mesh == MeshKind::HeightField) {
            builtResolution_ = heightResolution;
            builtHeights_ = heights;
            MeshData d = makeHeightField(heights, heightResolution, size);
            if (d.empty()) {
                log::error("MeshRenderer on '{}': a height field needs heightResolution x heightResolution "
                           "heights (resolution {}, {} heights)",
                           gameObject().name, heightResolution, heights.size());
                // Drops the earlier mesh, so that a stale shape is not returned for samples that
                // do not fit.
                built_.reset();
            } else {
                built_ = makeMesh(std::move(d));
            }
        } else {
            built_ = primitiveMesh(mesh, size);
        }
    }
    return built_.get();
}

const Texture& MeshRenderer::currentTexture() {
    if (Texture2D* t = texture.get(); t && t->texture) return *t->texture;
    // The null test covers the first call, when the default pattern already equals
    // generatedPattern_.
    if (!generated_ || generatedPattern_ != pattern) {
        generatedPattern_ = pattern;
        generated_ = patternTexture(pattern);
    }
    return *generated_;
}

void MeshRenderer::onEnable() { enlist(this); }
void MeshRenderer::onDisable() { unlist(this); }

DecalPose decalPose(const Vector3& point, const Vector3& normal, float offset) {
    Vector3 n = math::normalized(normal);
    // A normal without length gives no direction, so the decal then faces up.
    if (n == Vector3(0)) n = math::kUp;
    // Rounding can push the dot product just past 1 or -1, where acos gives NaN.
    float c = math::clamp(glm::dot(math::kUp, n), -1.0f, 1.0f);
    // For a normal pointing straight down the cross product vanishes and gives no axis, so a fixed
    // half turn is used. For a vertical wall c is 0, which makes a turn of 90 degrees.
    Quaternion q = c < -0.9999f ? math::angleAxis(180, math::kRight)
                                : math::angleAxis(std::acos(c) * math::kRad2Deg, glm::cross(math::kUp, n));
    return DecalPose{point + n * offset, q};
}

// ---- Camera

Camera* Camera::main() {
    for (Camera* c : enabledList<Camera>())
        if (c->gameObject().tag == "MainCamera") return c;
    // Null when no camera is enabled, so callers must check.
    return current();
}

Camera* Camera::current() {
    Camera* best = nullptr;
    for (Camera* c : enabledList<Camera>()) {
        // The strict comparison lets the earlier camera keep a tie, unless only the later one is
        // tagged. With depths 0, 0 and 1 the third wins; without it, a tagged second replaces an
        // untagged first.
        if (!best || c->depth > best->depth) {
            best = c;
        } else if (c->depth == best->depth && best->gameObject().tag != "MainCamera" &&
                   c->gameObject().tag == "MainCamera") {
            best = c;
        }
    }
    return best;
}

CameraView Camera::viewFor(float aspect) const {
    CameraView v;
    v.position = transform().position();
    v.rotation = transform().rotation();
    v.fieldOfView = fieldOfView;
    v.aspect = aspect;
    v.nearClip = nearClipPlane;
    v.farClip = farClipPlane;
    return v;
}

CameraView Camera::view() const { return viewFor(Screen::aspect()); }

Ray Camera::screenPointToRay(const Vector2& p) const {
    // At 1280 x 720, pixel (640, 180) becomes (0.5, 0.25). Screen keeps both sizes at 1 or more,
    // so the division is defined.
    return viewportPointToRay(Vector2(p.x / float(Screen::width()), p.y / float(Screen::height())));
}

Ray Camera::viewportPointToRay(const Vector2& vp) const { return view().viewportPointToRay(vp); }

Vector3 Camera::worldToViewportPoint(const Vector3& w) const { return view().worldToViewport(w); }

Vector3 Camera::worldToScreenPoint(const Vector3& w) const {
    Vector3 v = worldToViewportPoint(w);
    return Vector3(v.x * float(Screen::width()), v.y * float(Screen::height()), v.z);
}

void Camera::onEnable() { enlist(this); }
void Camera::onDisable() { unlist(this); }

// ---- Light, RenderSettings

void Light::onEnable() { enlist(this); }
void Light::onDisable() { unlist(this); }

float RenderSettings::fogFactor(float d) const {
    if (!fog) return 1;
    switch (fogMode) {
        case FogMode::Linear: {
            float span = fogEndDistance - fogStartDistance;
            // With no span to divide by, fog becomes a hard step at the end distance.
            if (span <= 0) return d >= fogEndDistance ? 0.0f : 1.0f;
            // With the default range of 0 to 300, a distance of 75 leaves 225 / 300 = 0.75.
            return math::clamp01((fogEndDistance - d) / span);
        }
        case FogMode::Exponential: return std::exp(-fogDensity * d);
        case FogMode::ExponentialSquared: {
            // At density 0.01 and distance 50, k is 0.5 and about 0.78 is left, against 0.61 in
            // Exponential mode; at 100 both leave about 0.37.
            float k = fogDensity * d;
            return std::exp(-k * k);
        }
    }
    return 1;
}

void RenderSettings::onEnable() { enlist(this); }
void RenderSettings::onDisable() { unlist(this); }

// ---- LineRenderer

void LineRenderer::setPosition(int index, const Vector3& p) {
    // This never grows the list: setPositionCount must make room first, and an empty list refuses
    // every index.
    if (index < 0 || index >= positionCount()) {
        log::error("LineRenderer on '{}': position {} is outside 0..{}", gameObject().name, index,
                   positionCount() - 1);
        return;
    }
    positions[size_t(index)] = p;
}

void LineRenderer::onEnable() { enlist(this); }
void LineRenderer::onDisable() { unlist(this); }

}  // namespace rt::render
