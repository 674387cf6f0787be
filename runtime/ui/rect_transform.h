#pragma once
// Where a UI element sits inside its parent's rectangle. This is the first piece of the UI
// toolkit: the canvas, layout and pointer events built later read these values, and tweens move
// them already.
//
// Canvas units, x to the right and y up. The anchors are fractions of the parent's rectangle
// (0,0 its bottom-left corner, 1,1 its top-right); the pivot is a fraction of this element's own
// rectangle. With both anchors at one point the element keeps its size (`sizeDelta`) and
// `anchoredPosition` is the offset of its pivot from that point. With anchors apart the element
// stretches with its parent and `sizeDelta` is what it has beyond the anchored area (negative
// for margins). The object's Transform is not moved by any of this.

#include "runtime/core/component.h"
#include "runtime/math/math.h"

namespace rt::ui {

struct Rect {
    float x = 0, y = 0;  // bottom-left corner
    float width = 0, height = 0;

    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 size() const { return {width, height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool contains(const Vector2& p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    Vector2 sizeDelta{100.0f, 100.0f};
    Vector2 pivot{0.5f, 0.5f};

    // This element's rectangle, given its parent's rectangle in the same space.
    Rect rectIn(const Rect& parent) const;

    // The nearest rectangle above this one in the hierarchy, or null at the top of a UI tree.
    RectTransform* parentRect() const;
};

}  // namespace rt::ui
