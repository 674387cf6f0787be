#pragma once
// The root of a UI tree drawn over the 3D view (screen overlay). The canvas scales its tree from
// a reference resolution: s = the screen size over the reference size, its width's share and its
// height's share mixed by `matchWidthOrHeight` (0 width, 1 height) on a log scale; its root
// rectangle is the screen size / s in canvas units and its world placement is screen pixels
// (origin at the bottom left, one unit a pixel).
//
// Canvases draw and take pointer hits in `sortOrder`, then in hierarchy order (scenes in load
// order, then the objects kept across loads): later is on top. Turning the component off stops
// drawing and hits for its whole tree; the objects stay active and keep running. A canvas inside
// another canvas's tree is no root of its own: it only switches its subtree.
//
// A world-space canvas (a label over something in the level) sits where its transform puts it in
// the world and is drawn through the camera that draws the screen, under every overlay canvas and
// over the 3D picture (no depth test: a label is not hidden behind a wall). Its rect stays as
// authored, in canvas units of `metresPerUnit` metres each; with `faceCamera` it is turned every
// frame to the camera's rotation, so that it reads upright and its plane is the screen's (which
// makes its projection an exact scale and shift, as the overlay's placement is), and its authored
// offset from its parent is kept in world axes. Its texts are rasterised at `pixelsPerUnit` and
// scaled with the distance.

#include "runtime/core/component.h"
#include "runtime/math/math.h"

#include <vector>

namespace rt::ui {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay, WorldSpace };

class Canvas final : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    bool faceCamera = true;       // world space
    float metresPerUnit = 0.01f;  // world space
    float pixelsPerUnit = 1.0f;   // world space: the texts' rasterising scale
    int sortOrder = 0;
    bool scaleWithScreenSize = true;  // false: one canvas unit is one pixel
    Vector2 referenceResolution{1280.0f, 720.0f};
    float matchWidthOrHeight = 0.5f;

    bool worldSpace() const { return renderMode == RenderMode::WorldSpace; }
    float scaleFactor() const;
    bool isRootCanvas() const;
    RectTransform* rectTransform() const;

    // Scales, sizes and places the root from the screen size now (the UI pass does it every
    // frame; a resize is taken in at the next one).
    void refreshPlacement();

    // Root canvases that draw, bottom first: enabled, on active objects. The list is rebuilt by
    // the next call.
    static const std::vector<Canvas*>& drawOrder();

    ~Canvas() override;
    void awake() override;
    void onEnable() override;
    void onDestroy() override;

private:
    Vector3 offset_{0};  // world space, facing the camera: the authored offset from the parent
    bool offsetTaken_ = false;
    // The last scale worked out and the screen-to-reference ratios and match it came from.
    mutable Vector3 scaleFrom_{-1.0f};
    mutable float scale_ = 1.0f;
};

}  // namespace rt::ui
