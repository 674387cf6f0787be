#include "runtime/ui/layout.h"

#include "runtime/core/game_object.h"
#include "runtime/ui/rect_transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rt::ui {

RT_ENUM(GridCorner, {"UpperLeft", GridCorner::UpperLeft}, {"UpperRight", GridCorner::UpperRight},
        {"LowerLeft", GridCorner::LowerLeft}, {"LowerRight", GridCorner::LowerRight});
RT_ENUM(GridAxis, {"Horizontal", GridAxis::Horizontal}, {"Vertical", GridAxis::Vertical});
RT_ENUM(GridConstraint, {"Flexible", GridConstraint::Flexible}, {"FixedColumnCount", GridConstraint::FixedColumnCount},
        {"FixedRowCount", GridConstraint::FixedRowCount});

RT_COMPONENT_NAMED(GridLayout, "GridLayout") {
    t.field("padding", &GridLayout::padding)
        .field("cellSize", &GridLayout::cellSize)
        .field("spacing", &GridLayout::spacing)
        .field("startCorner", &GridLayout::startCorner)
        .field("startAxis", &GridLayout::startAxis)
        .field("constraint", &GridLayout::constraint)
        .field("constraintCount", &GridLayout::constraintCount);
}

void GridLayout::arrange() {
    auto* own = getComponent<RectTransform>();
    if (!own) return;
    std::vector<RectTransform*> cells;
    for (Transform* c : transform().children())
        if (c->gameObject().activeSelf())
            if (auto* r = c->gameObject().getComponent<RectTransform>()) cells.push_back(r);
    const int n = int(cells.size());
    if (n == 0) return;
    const Vector2 size = own->size();
    const Vector2 step = cellSize + spacing;
    auto fit = [](float room, float cell, float gap) {
        return std::max(1, int(std::floor((room + gap + 1e-3f) / std::max(cell + gap, 1e-3f))));
    };
    int cols = 1, rows = 1;
    const int count = std::max(1, constraintCount);
    if (constraint == GridConstraint::FixedColumnCount) cols = count, rows = (n + cols - 1) / cols;
    else if (constraint == GridConstraint::FixedRowCount) rows = count, cols = (n + rows - 1) / rows;
    else if (startAxis == GridAxis::Horizontal)
        cols = fit(size.x - padding.x - padding.y, cellSize.x, spacing.x), rows = (n + cols - 1) / cols;
    else rows = fit(size.y - padding.z - padding.w, cellSize.y, spacing.y), cols = (n + rows - 1) / rows;

    const bool right = startCorner == GridCorner::UpperRight || startCorner == GridCorner::LowerRight;
    const bool lower = startCorner == GridCorner::LowerLeft || startCorner == GridCorner::LowerRight;
    for (int i = 0; i < n; ++i) {
        int col = startAxis == GridAxis::Horizontal ? i % cols : i / rows;
        int row = startAxis == GridAxis::Horizontal ? i / cols : i % rows;
        if (right) col = cols - 1 - col;
        if (lower) row = rows - 1 - row;
        RectTransform* r = cells[size_t(i)];
        r->anchorMin = r->anchorMax = Vector2(0, 1);  // from the top-left corner
        r->sizeDelta = cellSize;
        const Vector2 corner(padding.x + float(col) * step.x, -(padding.z + float(row) * step.y));
        r->setAnchoredPosition(Vector2(corner.x + r->pivot.x * cellSize.x, corner.y - (1 - r->pivot.y) * cellSize.y));
    }
}

}  // namespace rt::ui
