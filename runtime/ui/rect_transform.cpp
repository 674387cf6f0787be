#include "runtime/ui/rect_transform.h"

#include "runtime/core/game_object.h"

namespace rt::ui {

RT_COMPONENT_NAMED(RectTransform, "RectTransform") {
    t.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta)
        .field("pivot", &RectTransform::pivot);
}

Rect RectTransform::rectIn(const Rect& parent) const {
    const Vector2 lo = parent.min() + anchorMin * parent.size();
    const Vector2 hi = parent.min() + anchorMax * parent.size();
    const Vector2 size = hi - lo + sizeDelta;
    // The pivot sits at the same fraction of the anchored area, then moves by the offset.
    const Vector2 pivotAt = lo + (hi - lo) * pivot + anchoredPosition;
    const Vector2 corner = pivotAt - size * pivot;
    return Rect{corner.x, corner.y, size.x, size.y};
}

RectTransform* RectTransform::parentRect() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (auto* r = t->gameObject().getComponent<RectTransform>()) return r;
    return nullptr;
}

}  // namespace rt::ui
