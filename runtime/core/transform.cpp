/*
 * Keeps a tree of poses, stored relative to the parent and turned into world values when read.
 * Setters write the local pose and call moved(), which raises a version and marks the subtree; the
 * next read of a child runs recompute(), which first brings the parent's matrix up to date and so
 * works down from the root. The world matrix and its inverse are built later still, on demand,
 * behind flags of their own. World setters go the other way, through the parent's inverse matrix
 * or rotation. Sibling order lives in the parent's list, or for roots in the engine's.
 */
#include "runtime/core/transform.h"

#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/core/game_object.h"

#include <algorithm>
#include <cstring>

namespace rt {

Transform::~Transform() = default;

void Transform::detachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
    moved();
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Parenting under one's own descendant would make a cycle: refuse it like a wiring fault.
    if (parent && (parent == this || parent->isChildOf(*this))) {
        log::error("Transform: cannot make {} a child of its own descendant {}", owner_.name, parent->owner_.name);
        return;
    }
    // World values are read while the old parent chain still stands; after detaching they would
    // already belong to the new place.
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();
    bool wasActive = owner_.activeInHierarchy();

    bool wasRoot = parent_ == nullptr;
    detachFromParent();
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(this);
    }
    moved();
    Engine::instance().onParentChanged(owner_, wasRoot);

    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1.0f);
        // World scale is the product of the scales axis by axis, so dividing undoes it: world 2
        // under a parent's 4 gives local 0.5. A parent axis of 0 gives 0 instead of a division by
        // zero.
        localScale_ = Vector3(ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0,
                              ps.z != 0 ? worldScale.z / ps.z : 0);
        moved();
    }
    owner_.hierarchyActivityChanged(wasActive);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// Goes down one name at a time and takes the first child that matches, without trying a later one
// of the same name if the rest of the path fails. An empty path gives this transform itself.
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->owner_.name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

bool Transform::isChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

int Transform::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : Engine::instance().rootsOf(owner_);
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : int(it - list.begin());
}

void Transform::setSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : Engine::instance().rootsOf(owner_);
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the removal, so the index counts the others: among three siblings, 9 becomes
    // 2, the last place.
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, this);
}

// A marked child is skipped, version and all: its subtree is marked already, and its cached pose
// has not been read since, so no reader holds a version that would now be out of date.
void Transform::markChildren() {
    for (Transform* c : children_)
        if (!c->dirty_) {
            ++c->poseVersion_;
            c->markSubtree();
        }
}

namespace {

// glm's matrix products a column at a time: each of the four lanes does the very
// multiplications and additions glm does for its row, in the same order, so the numbers are the
// same to the bit, in a fraction of the instructions.
using Lanes = float __attribute__((vector_size(16)));

Lanes lanes(const glm::vec4& v) {
    Lanes l;
    std::memcpy(&l, &v, sizeof l);
    return l;
}

glm::mat4 product(const glm::mat4& a, const glm::mat4& b) {
    const Lanes a0 = lanes(a[0]), a1 = lanes(a[1]), a2 = lanes(a[2]), a3 = lanes(a[3]);
    glm::mat4 r;
    for (int j = 0; j < 4; ++j) {
        const Lanes c = a0 * b[j][0] + a1 * b[j][1] + a2 * b[j][2] + a3 * b[j][3];
        std::memcpy(&r[j], &c, sizeof c);
    }
    return r;
}

// glm adds the four columns of a matrix times a vector pairwise.
Vector3 transformed(const glm::mat4& m, const Vector3& p) {
    const Lanes c = (lanes(m[0]) * p.x + lanes(m[1]) * p.y) + (lanes(m[2]) * p.z + lanes(m[3]) * 1.0f);
    return Vector3(c[0], c[1], c[2]);
}

// glm's quaternion product, the four parts at once: each lane does glm's multiplications and
// additions for its part in glm's order. A term glm subtracts is added here with one factor
// negated first, which is the same to the bit.
Quaternion product(const Quaternion& p, const Quaternion& q) {
    const Lanes a = {p.x, p.y, p.z, p.w}, b = {q.x, q.y, q.z, q.w};
    const Lanes nb = -b;
    // Shuffle indices 0 to 3 pick from the first operand and 4 to 7 from the second, here the
    // negated b. With p's part first in each product, lane 0 gives w*x + x*w + y*z - z*y, and lane
    // 3 gives w*w - x*x - y*y - z*z, its first two minus signs coming from indices 4 and 5.
    const Lanes c = ((a[3] * b + __builtin_shufflevector(a, a, 0, 1, 2, 0) * __builtin_shufflevector(b, nb, 3, 3, 3, 4)) +
                     __builtin_shufflevector(a, a, 1, 2, 0, 1) * __builtin_shufflevector(b, nb, 2, 0, 1, 5)) -
                    __builtin_shufflevector(a, a, 2, 0, 1, 2) * __builtin_shufflevector(b, b, 1, 2, 0, 2);
    Quaternion r;
    r.x = c[0], r.y = c[1], r.z = c[2], r.w = c[3];
    return r;
}

}  // namespace

const glm::mat4& Transform::localMatrix() const {
    using math::sameBits;
    if (!localBuilt_ || !sameBits(localBuiltPosition_, localPosition_) || !sameBits(localBuiltRotation_, localRotation_) ||
        !sameBits(localBuiltScale_, localScale_)) {
        // Scale acts first, then rotation, then translation: with scale 2, no rotation and
        // position (5, 0, 0), the point (1, 0, 0) lands on (7, 0, 0).
        local_ = product(product(glm::translate(glm::mat4(1.0f), localPosition_), glm::mat4_cast(localRotation_)),
                         glm::scale(glm::mat4(1.0f), localScale_));
        localBuiltPosition_ = localPosition_;
        localBuiltRotation_ = localRotation_;
        localBuiltScale_ = localScale_;
        localBuilt_ = true;
    }
    return local_;
}

// The same sums as walking the parent chain on every query, so the cache gives the very same
// numbers.
void Transform::recompute() const {
    if (parent_) {
        parent_->refreshMatrix();
        worldPosition_ = transformed(parent_->world_, localPosition_);
        worldRotation_ = glm::normalize(product(parent_->worldRotation_, localRotation_));
        worldScale_ = parent_->worldScale_ * localScale_;
    } else {
        worldPosition_ = localPosition_;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    // The inverse's flag needs no change here: it is read only after refreshMatrix(), which takes
    // a stale matrix through buildMatrix(), and that clears it.
    matrixStale_ = true;
    dirty_ = false;
}

void Transform::buildMatrix() const {
    const glm::mat4& local = localMatrix();
    if (parent_) {
        parent_->refreshMatrix();
        world_ = product(parent_->world_, local);
    } else {
        world_ = local;
    }
    inverseValid_ = false;
    matrixStale_ = false;
}

glm::mat4 Transform::worldToLocalMatrix() const {
    refreshMatrix();
    if (!inverseValid_) {
        inverse_ = glm::inverse(world_);
        inverseValid_ = true;
    }
    return inverse_;
}

void Transform::setPositionUnderParent(const Vector3& p) {
    localPosition_ = Vector3(parent_->worldToLocalMatrix() * glm::vec4(p, 1.0f));
    moved();
}

void Transform::setRotation(const Quaternion& q) {
    if (glm::dot(q, q) <= 1e-12f) return;  // no rotation at all; see setLocalRotation
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
    moved();
}

void Transform::setPositionAndRotation(const Vector3& p, const Quaternion& q) {
    setPosition(p);
    setRotation(q);
}

Vector3 Transform::transformPoint(const Vector3& p) const {
    return Vector3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}

Vector3 Transform::inverseTransformPoint(const Vector3& p) const {
    return Vector3(worldToLocalMatrix() * glm::vec4(p, 1.0f));
}

// A w of 0 drops the translation but keeps rotation and scale; transformDirection() only rotates.
Vector3 Transform::transformVector(const Vector3& v) const {
    return Vector3(localToWorldMatrix() * glm::vec4(v, 0.0f));
}

void Transform::translate(const Vector3& delta, Space space) {
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::rotate(const Vector3& e, Space space) {
    Quaternion q = math::euler(e);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes; on the left, as below, about
        // the world's.
        localRotation_ = glm::normalize(localRotation_ * q);
        moved();
    } else {
        setRotation(q * rotation());
    }
}

void Transform::rotateAround(const Vector3& point, const Vector3& axis, float degrees) {
    Quaternion q = math::angleAxis(degrees, axis);
    // Turns the offset from the point: 180 degrees about Y around (2, 0, 0) takes (3, 0, 0) to (1,
    // 0, 0).
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::lookAt(const Vector3& worldPoint, const Vector3& up) {
    Vector3 d = worldPoint - position();
    // Within a millionth of a unit there is no usable direction to look in, so the rotation stays.
    if (math::sqrMagnitude(d) < 1e-12f) return;
    setRotation(math::lookRotation(d, up));
}

}  // namespace rt
