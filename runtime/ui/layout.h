#pragma once
// A grid of equal cells: the active children with a rectangle, in sibling order, are sized to
// the cell (their scale is kept) and placed from the start corner along the start axis. The
// constraint fixes the columns or the rows; flexible fits as many columns (or rows) as the
// rectangle takes. Run by the UI pass before hits and drawing, so clones made in a frame are in
// place before that frame shows.

#include "runtime/core/component.h"
#include "runtime/math/math.h"
#include "runtime/ui/events.h"

#include <vector>

namespace rt::ui {

class RectTransform;

enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridAxis { Horizontal, Vertical };
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

class GridLayout final : public Component {
public:
    Vector4 padding{0.0f};  // left, right, top, bottom
    Vector2 cellSize{100.0f, 100.0f};
    Vector2 spacing{0.0f};
    GridCorner startCorner = GridCorner::UpperLeft;
    GridAxis startAxis = GridAxis::Horizontal;
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;

    void arrange();

private:
    std::vector<RectTransform*> cells_;  // kept between frames: arranging every frame allocates nothing
};

// Clips what its descendants draw, and where they take hits, to its own rectangle (upright:
// the box around it when turned).
class RectMask final : public Component {};

// A viewport whose `content` is dragged along the allowed axes and kept covering it (content
// smaller than the viewport sits at its start: left, or top). Put a RectMask on the same object
// to clip. A drag that starts on a tile inside and moves past kDragCancelsClick scrolls and
// cancels the tile's click.
class ScrollArea : public Component, public DragHandler {
public:
    Ref<RectTransform> content;
    bool horizontal = true;
    bool vertical = false;

    void onDrag(PointerEvent& e) override;
    // Moves the content by screen pixels, kept in range.
    void scrollBy(const Vector2& pixels);
};

}  // namespace rt::ui
