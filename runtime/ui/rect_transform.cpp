/*
 * Computes UI rectangles from anchors, pivot and size delta, and keeps each element's anchored
 * position in step with its Transform. agree does that reconciling, using the local position
 * remembered from the last time to tell which side was written; sync reaches it by looking up the
 * parent. Setters sync around their write, and the screen queries sync the ancestors too before
 * they read the world matrix.
 */
#include "runtime/ui/rect_transform.h"

#include "runtime/core/game_object.h"
#include "runtime/ui/canvas.h"

#include <cmath>
#include <vector>

namespace rt::ui {

RT_COMPONENT_NAMED(RectTransform, "RectTransform") {
    t.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta)
        .field("pivot", &RectTransform::pivot);
}

// In a parent of 200 by 100 at the origin, anchors 0 to 1, a size delta of -20 and a centred pivot
// give size 180 by 80, pivot at (100, 50) and corner at (10, 10).
Rect RectTransform::rectIn(const Rect& parent) const {
    const Vector2 lo = parent.min() + anchorMin * parent.size();
    const Vector2 hi = parent.min() + anchorMax * parent.size();
    const Vector2 size = hi - lo + sizeDelta;
    // The pivot sits at the same fraction of the anchored area, then moves by the offset.
    const Vector2 pivotAt = lo + (hi - lo) * pivot + anchoredPosition;
    const Vector2 corner = pivotAt - size * pivot;
    return Rect{corner.x, corner.y, size.x, size.y};
}

// Objects without a rectangle are stepped over, so a plain group between two elements does not
// break the chain.
RectTransform* RectTransform::parentRect() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (auto* r = t->gameObject().getComponent<RectTransform>()) return r;
    return nullptr;
}

// Recurses upwards until a rectangle has no parent or is placed by a canvas, so a change in any
// size on that chain shows at once.
Vector2 RectTransform::size() const {
    const RectTransform* p = canvasOwned_ ? nullptr : parentRect();
    return sizeFor(p ? p->size() : Vector2(0.0f));
}

Rect RectTransform::localRect() const { return localRectFor(size()); }

Rect RectTransform::parentLocalRect() const {
    const RectTransform* p = canvasOwned_ ? nullptr : parentRect();
    return p ? p->localRect() : Rect{};
}

Vector2 RectTransform::anchorReference() const { return anchorReferenceIn(parentLocalRect()); }

// A canvas places this object itself; reconciling here would write over that position.
void RectTransform::sync() {
    if (canvasOwned_) return;
    agree(parentLocalRect());
}

void RectTransform::agree(const Rect& parentLocal) {
    Transform& tr = gameObject().transform();
    const Vector3 lp = tr.localPosition();
    const Vector2 local(lp.x, lp.y);
    const Vector2 ref = anchorReferenceIn(parentLocal);
    // Before the first agreement, an object placed from code through its Transform (moved off
    // the origin, anchored position still at its default) keeps that place; otherwise the
    // anchored position wins.
    const bool transformWritten = synced_ ? local != syncedLocal_
                                          : anchoredPosition == Vector2(0.0f) && local != Vector2(0.0f);
    // With the reference at (50, 0), a Transform moved to (80, 0) gives an anchored position of
    // (30, 0).
    if (transformWritten) anchoredPosition = local - ref;
    const Vector2 want = ref + anchoredPosition;
    // Also moves the element when only the parent's size or the anchors changed: the reference
    // shifts while the anchored position holds. The z value is kept.
    if (want != local) tr.setLocalPosition(Vector3(want, lp.z));
    syncedLocal_ = want;
    synced_ = true;
}

// Gathers up to 64 rectangles going up, then syncs from the top down. The world matrix includes
// every ancestor's position, so a stale one would shift the result.
void RectTransform::syncChain() {
    RectTransform* chain[64];
    int n = 0;
    for (RectTransform* r = this; r && n < 64; r = r->parentRect()) chain[n++] = r;
    while (n > 0) chain[--n]->sync();
}

Vector2 RectTransform::getAnchoredPosition() {
    sync();
    return anchoredPosition;
}

void RectTransform::setAnchoredPosition(const Vector2& p) {
    // Takes in a pending Transform write first; otherwise the sync after the assignment would see
    // that write and replace `p` with it.
    sync();
    anchoredPosition = p;
    sync();
}

void RectTransform::setWidth(float value) {
    sync();
    const RectTransform* p = parentRect();
    const float parent = p ? p->size().x : 0.0f;
    // Solves the size formula for the delta: a width of 150 in a parent of 200 with anchors 0 to 1
    // needs -50.
    sizeDelta.x = value - parent * (anchorMax.x - anchorMin.x);
    sync();
}

void RectTransform::setHeight(float value) {
    sync();
    const RectTransform* p = parentRect();
    const float parent = p ? p->size().y : 0.0f;
    sizeDelta.y = value - parent * (anchorMax.y - anchorMin.y);
    sync();
}

std::array<Vector2, 4> RectTransform::screenCorners() {
    syncChain();
    const Rect r = localRect();
    const glm::mat4 m = transform().localToWorldMatrix();
    auto at = [&](float x, float y) {
        const glm::vec4 w = m * glm::vec4(x, y, 0.0f, 1.0f);
        return Vector2(w.x, w.y);
    };
    return {at(r.x, r.y), at(r.x, r.y + r.height), at(r.x + r.width, r.y + r.height), at(r.x + r.width, r.y)};
}

Rect RectTransform::screenRect() {
    const auto c = screenCorners();
    Vector2 lo = c[0], hi = c[0];
    // Rotation or a negative scale can put any corner lowest or leftmost, so all four are
    // compared.
    for (const Vector2& p : c) lo = glm::min(lo, p), hi = glm::max(hi, p);
    return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::screenPointToLocal(const Vector2& screen, Vector2& local) {
    syncChain();
    // The UI is flat: only the x-y part of the placement matters, so a local z offset changes
    // nothing.
    const glm::mat4 m = transform().localToWorldMatrix();
    const float a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1];
    const float det = a * d - b * c;
    // The negated comparison rejects NaN as well as a determinant near zero.
    if (!(std::abs(det) > 1e-12f) || !std::isfinite(det)) return false;
    const Vector2 q = screen - Vector2(m[3][0], m[3][1]);
    // Inverse of the 2 by 2 part: at scale 2 with the pivot at 100, screen x 130 gives local x 15.
    local = Vector2((d * q.x - c * q.y) / det, (-b * q.x + a * q.y) / det);
    return std::isfinite(local.x) && std::isfinite(local.y);
}

bool RectTransform::containsScreenPoint(const Vector2& screen) {
    Vector2 local;
    return screenPointToLocal(screen, local) && localRect().contains(local);
}

Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<Canvas>()) found = c;
    return found;
}

void RectTransform::onCloned(const Component& original) {
    const auto& o = static_cast<const RectTransform&>(original);
    // Without the remembered agreement, a clone with a zero anchored position and a Transform off
    // the origin would count as placed by code and ignore its new parent's anchors.
    syncedLocal_ = o.syncedLocal_;
    synced_ = o.synced_;
    canvasOwned_ = false;
}

}  // namespace rt::ui
