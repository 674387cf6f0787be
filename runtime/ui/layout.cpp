/*
 * Places the cells of a grid and scrolls the content of a scroll area, both by writing anchored
 * positions on RectTransforms. GridLayout::arrange works out columns and rows first, then gives
 * each child its cell by index. A drag on a ScrollArea arrives in screen pixels, is converted to
 * the units of the content's parent, and is applied before the result is measured on screen and
 * corrected.
 */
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

RT_COMPONENT_NAMED(RectMask, "RectMask") {}

RT_COMPONENT_NAMED(ScrollArea, "ScrollArea") {
    t.field("content", &ScrollArea::content).field("horizontal", &ScrollArea::horizontal).field("vertical", &ScrollArea::vertical);
}

void ScrollArea::onDrag(PointerEvent& e) { scrollBy(e.delta); }

void ScrollArea::scrollBy(const Vector2& pixels) {
    RectTransform* c = content.get();
    auto* view = getComponent<RectTransform>();
    if (!c || !view) return;
    // Pixels to the content's parent units (its scale along each axis).
    const glm::mat4 m = c->transform().parent() ? c->transform().parent()->localToWorldMatrix() : glm::mat4(1);
    // The lengths of the matrix's first two columns are the pixels per parent unit: at a scale of
    // 2, a drag of 30 pixels moves the content 15 units.
    const float ux = glm::length(glm::vec2(m[0][0], m[0][1])), uy = glm::length(glm::vec2(m[1][0], m[1][1]));
    // A parent scaled to nothing would make the divisions below fail.
    if (ux <= 0 || uy <= 0) return;
    Vector2 at = c->getAnchoredPosition();
    if (horizontal) at.x += pixels.x / ux;
    if (vertical) at.y += pixels.y / uy;
    c->setAnchoredPosition(at);
    // Keep the viewport covered, or the content at its start when it is the smaller.
    const Rect cs = c->screenRect(), vs = view->screenRect();
    Vector2 fix(0);
    // With a viewport from 0 to 300 and content 500 wide, content at 20 is pulled back by 20, and
    // content at -220, ending at 280, is pushed right by 20.
    if (horizontal) {
        if (cs.width <= vs.width) fix.x = vs.x - cs.x;
        else if (cs.x > vs.x) fix.x = vs.x - cs.x;
        else if (cs.x + cs.width < vs.x + vs.width) fix.x = vs.x + vs.width - (cs.x + cs.width);
    }
    if (vertical) {
        // Y points up, so the start of the content is its top edge and the tops are compared
        // first.
        const float ctop = cs.y + cs.height, vtop = vs.y + vs.height;
        if (cs.height <= vs.height) fix.y = vtop - ctop;
        else if (ctop < vtop) fix.y = vtop - ctop;
        else if (cs.y > vs.y) fix.y = vs.y - cs.y;
    }
    if (fix != Vector2(0)) c->setAnchoredPosition(c->getAnchoredPosition() + Vector2(fix.x / ux, fix.y / uy));
}

void GridLayout::arrange() {
    auto* own = getComponent<RectTransform>();
    if (!own) return;
    std::vector<RectTransform*>& cells = cells_;
    cells.clear();
    for (Transform* c : transform().children())
        if (c->gameObject().activeSelf())
            if (auto* r = c->gameObject().getComponent<RectTransform>()) cells.push_back(r);
    const int n = int(cells.size());
    if (n == 0) return;
    const Vector2 size = own->size();
    const Vector2 step = cellSize + spacing;
    auto fit = [](float room, float cell, float gap) {
        // The last cell needs no gap after it, so one gap is added to the room: 320 of room with
        // cells of 100 and gaps of 10 gives 330 / 110 = 3. The small term absorbs rounding, and
        // the limits keep the divisor above zero and the result at least 1.
        return std::max(1, int(std::floor((room + gap + 1e-3f) / std::max(cell + gap, 1e-3f))));
    };
    int cols = 1, rows = 1;
    const int count = std::max(1, constraintCount);
    // Rounds up, so a part-filled row counts: 7 cells in 3 columns take (7 + 2) / 3 = 3 rows.
    if (constraint == GridConstraint::FixedColumnCount) cols = count, rows = (n + cols - 1) / cols;
    else if (constraint == GridConstraint::FixedRowCount) rows = count, cols = (n + rows - 1) / rows;
    else if (startAxis == GridAxis::Horizontal)
        cols = fit(size.x - padding.x - padding.y, cellSize.x, spacing.x), rows = (n + cols - 1) / cols;
    else rows = fit(size.y - padding.z - padding.w, cellSize.y, spacing.y), cols = (n + rows - 1) / rows;

    const bool right = startCorner == GridCorner::UpperRight || startCorner == GridCorner::LowerRight;
    const bool lower = startCorner == GridCorner::LowerLeft || startCorner == GridCorner::LowerRight;
    for (int i = 0; i < n; ++i) {
        // Filling along rows with 3 columns puts index 4 at column 1, row 1; filling along columns
        // divides by the row count instead.
        int col = startAxis == GridAxis::Horizontal ? i % cols : i / rows;
        int row = startAxis == GridAxis::Horizontal ? i / cols : i % rows;
        // Mirrors the index: with 3 columns the first cell goes to column 2.
        if (right) col = cols - 1 - col;
        if (lower) row = rows - 1 - row;
        RectTransform* r = cells[size_t(i)];
        r->anchorMin = r->anchorMax = Vector2(0, 1);  // from the top-left corner
        r->sizeDelta = cellSize;
        // Rows go down while y points up, hence the minus sign.
        const Vector2 corner(padding.x + float(col) * step.x, -(padding.z + float(row) * step.y));
        // Moves from the cell's top left corner to its pivot: a 100 by 100 cell with its corner at
        // (100, 0) and a centred pivot is placed at (150, -50).
        r->setAnchoredPosition(Vector2(corner.x + r->pivot.x * cellSize.x, corner.y - (1 - r->pivot.y) * cellSize.y));
    }
}

}  // namespace rt::ui
