#pragma once
// Where a UI element sits inside its parent's rectangle.
//
// Canvas units, x to the right and y up. The anchors are fractions of the parent's rectangle
// (0,0 its bottom-left corner, 1,1 its top-right); the pivot is a fraction of this element's own
// rectangle. With both anchors at one point the element keeps its size (`sizeDelta`) and
// `anchoredPosition` is the offset of its pivot from that point. With anchors apart the element
// stretches with its parent and `sizeDelta` is what it has beyond the anchored area (negative
// for margins).
//
// One placement: the object's Transform local position is the pivot's offset from the parent's
// pivot, in parent units, so localPosition.xy = anchorReference() + anchoredPosition. Writing
// either one moves the other: the setters and every read below bring the two into agreement,
// and the UI pass does so for every element each frame. When both were written since the last
// agreement the Transform wins. Local scale and rotation about z come from the Transform and
// apply about the pivot; local z has no visible effect.

#include "runtime/core/component.h"
#include "runtime/math/math.h"

#include <array>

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

class Canvas;

class RectTransform final : public Component {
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

    // Own size in own units. Without a parent rectangle (a canvas root, a template) the parent
    // counts as zero-sized, so the size is `sizeDelta`.
    Vector2 size() const;
    // The rectangle in local units around the pivot (the pivot is the origin).
    Rect rect() const { return localRect(); }
    Rect localRect() const;
    // The parent's rectangle around its own pivot (zero-sized at the origin without a parent).
    Rect parentLocalRect() const;
    // The local position that anchoredPosition (0, 0) gives.
    Vector2 anchorReference() const;

    // Read and written with the Transform in agreement (see above).
    Vector2 getAnchoredPosition();
    void setAnchoredPosition(const Vector2& p);
    // Width or height made exactly `value` through the size delta, whatever the anchors.
    void setWidth(float value);
    void setHeight(float value);
    void setSize(const Vector2& size) { setWidth(size.x), setHeight(size.y); }

    // Brings the Transform and the anchored position into agreement (see above); syncChain does
    // the ancestors first, which placement in screen space needs.
    void sync();
    void syncChain();

    // The same as size(), localRect() and sync() for a walk down the tree that already knows the
    // parent's rectangle around its pivot (Rect{} without a parent): nothing is looked up above.
    // A rectangle a root canvas places counts no parent, as size() does.
    Vector2 sizeUnder(const Rect& parentLocal) const {
        return canvasOwned_ ? sizeFor(Vector2(0.0f)) : sizeFor(parentLocal.size());
    }
    Rect localRectUnder(const Rect& parentLocal) const { return localRectFor(sizeUnder(parentLocal)); }
    void syncUnder(const Rect& parentLocal) {
        if (!canvasOwned_) agree(parentLocal);
    }

    // Corners in screen pixels from the bottom left: bottom-left, top-left, top-right,
    // bottom-right. For an overlay canvas world space is screen pixels.
    std::array<Vector2, 4> screenCorners();
    // The smallest upright rectangle around the corners.
    Rect screenRect();
    // A screen pixel point in this element's local space (relative to its pivot, its own and
    // every ancestor's scale and rotation divided out); false when that placement cannot be
    // inverted (a scale of 0).
    bool screenPointToLocal(const Vector2& screen, Vector2& local);
    bool containsScreenPoint(const Vector2& screen);

    // The canvas whose tree this element is in, or null.
    Canvas* canvas() const;

    void onCloned(const Component& original) override;

private:
    friend class Canvas;
    // The formulas, given what the parent contributes; every path above goes through them, so a
    // walk down the tree and a look up the chain get the same numbers.
    Vector2 sizeFor(const Vector2& parentSize) const { return parentSize * (anchorMax - anchorMin) + sizeDelta; }
    Rect localRectFor(const Vector2& s) const { return Rect{-pivot.x * s.x, -pivot.y * s.y, s.x, s.y}; }
    Vector2 anchorReferenceIn(const Rect& parent) const {
        return parent.min() + (anchorMin + (anchorMax - anchorMin) * pivot) * parent.size();
    }
    void agree(const Rect& parentLocal);

    Vector2 syncedLocal_{0.0f};
    bool synced_ = false;
    bool canvasOwned_ = false;  // a root canvas places this object itself
};

}  // namespace rt::ui
