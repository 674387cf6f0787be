#pragma once
// A grid of equal cells: the active children with a rectangle, in sibling order, are sized to
// the cell (their scale is kept) and placed from the start corner along the start axis. The
// constraint fixes the columns or the rows; flexible fits as many columns (or rows) as the
// rectangle takes. Run by the UI pass before hits and drawing, so clones made in a frame are in
// place before that frame shows.

#include "runtime/core/component.h"
#include "runtime/math/math.h"

namespace rt::ui {

enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridAxis { Horizontal, Vertical };
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

class GridLayout : public Component {
public:
    Vector4 padding{0.0f};  // left, right, top, bottom
    Vector2 cellSize{100.0f, 100.0f};
    Vector2 spacing{0.0f};
    GridCorner startCorner = GridCorner::UpperLeft;
    GridAxis startAxis = GridAxis::Horizontal;
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;

    void arrange();
};

}  // namespace rt::ui
