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

#include "runtime/core/component.h"
#include "runtime/math/math.h"

#include <vector>

namespace rt::ui {

class RectTransform;

class Canvas : public Component {
public:
    int sortOrder = 0;
    bool scaleWithScreenSize = true;  // false: one canvas unit is one pixel
    Vector2 referenceResolution{1280.0f, 720.0f};
    float matchWidthOrHeight = 0.5f;

    float scaleFactor() const;
    bool isRootCanvas() const;
    RectTransform* rectTransform() const;

    // Scales, sizes and places the root from the screen size now (the UI pass does it every
    // frame; a resize is taken in at the next one).
    void refreshPlacement();

    // Root canvases that draw, bottom first: enabled, on active objects.
    static std::vector<Canvas*> drawOrder();

    ~Canvas() override;
    void awake() override;
    void onEnable() override;
    void onDestroy() override;
};

}  // namespace rt::ui
