#pragma once
// Position, rotation and scale of a scene object, relative to its parent.

#include "runtime/core/object.h"
#include "runtime/math/math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace rt {

class GameObject;

enum class Space { World, Self };

class Transform final : public Object {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    ~Transform() override;

    GameObject& gameObject() const { return owner_; }

    // ---- hierarchy
    Transform* parent() const { return parent_; }
    // With worldPositionStays the world pose is kept; otherwise the local values are kept.
    void setParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    int childCount() const { return int(children_.size()); }
    Transform* child(int i) const { return children_[size_t(i)]; }
    const std::vector<Transform*>& children() const { return children_; }
    // Finds a descendant by a slash-separated path of names ("Hand/Gun/Muzzle").
    Transform* find(std::string_view path) const;
    bool isChildOf(const Transform& ancestor) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);

    // ---- local pose
    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void setLocalPosition(const Vector3& p) {
        localPosition_ = p;
        moved();
    }
    // A zero quaternion is no rotation at all: it is ignored rather than turned into NaN.
    void setLocalRotation(const Quaternion& q) {
        if (glm::dot(q, q) <= 1e-12f) return;
        localRotation_ = glm::normalize(q);
        moved();
    }
    void setLocalScale(const Vector3& s) {
        localScale_ = s;
        moved();
    }
    Vector3 localEulerAngles() const { return math::eulerAngles(localRotation_); }
    void setLocalEulerAngles(const Vector3& e) {
        localRotation_ = math::euler(e);
        moved();
    }

    // ---- world pose
    // A root's world pose is its local one: reading it needs no matrix, so an object that is
    // moved and read every frame (a bullet in flight) never builds one unless someone asks.
    Vector3 position() const {
        if (!parent_) return localPosition_;
        refresh();
        return worldPosition_;
    }
    void setPosition(const Vector3& p) {
        if (parent_) return setPositionUnderParent(p);
        localPosition_ = p;
        moved();
    }
    Quaternion rotation() const {
        if (!parent_) return localRotation_;
        refresh();
        return worldRotation_;
    }
    void setRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return math::eulerAngles(rotation()); }
    void setEulerAngles(const Vector3& e) { setRotation(math::euler(e)); }
    Vector3 lossyScale() const {
        if (!parent_) return localScale_;
        refresh();
        return worldScale_;
    }
    void setPositionAndRotation(const Vector3& p, const Quaternion& q);

    Vector3 forward() const { return rotation() * math::kForward; }
    Vector3 right() const { return rotation() * math::kRight; }
    Vector3 up() const { return rotation() * math::kUp; }
    void setForward(const Vector3& f) { setRotation(math::lookRotation(f, math::kUp)); }

    glm::mat4 localToWorldMatrix() const {
        refreshMatrix();
        return world_;
    }
    glm::mat4 worldToLocalMatrix() const;
    Vector3 transformPoint(const Vector3& p) const;
    Vector3 inverseTransformPoint(const Vector3& p) const;
    Vector3 transformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 inverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }
    Vector3 transformVector(const Vector3& v) const;

    void translate(const Vector3& delta, Space space = Space::Self);
    void rotate(const Vector3& eulerDegrees, Space space = Space::Self);
    void rotateAround(const Vector3& point, const Vector3& axis, float degrees);
    void lookAt(const Vector3& worldPoint, const Vector3& up = math::kUp);

    // Changes whenever the world pose may have changed, the object's own or a parent's. Read it
    // after reading the pose: while it stays the same, so does the pose then read.
    std::uint32_t poseVersion() const { return poseVersion_; }

private:
    friend class GameObject;
    friend class Engine;
    void detachFromParent();
    void setPositionUnderParent(const Vector3& p);
    // The world pose is cached: a change of the local pose or of the parent marks the subtree,
    // and the next query recomputes it from the parent's. A marked transform's children are all
    // marked, so marking stops there. A root's pose reads skip the cache and leave it marked, so
    // its version moves on every change, not only on the first one after a recompute. The world
    // matrix waits until it is asked for (by a child's recompute or a matrix query): the bones at
    // the ends of a skeleton and what hangs on them are read for position and rotation alone.
    void moved() {
        ++poseVersion_;
        if (!dirty_) markSubtree();
    }
    void markSubtree() {
        dirty_ = true;
        if (!children_.empty()) markChildren();
    }
    void markChildren();
    void refresh() const {
        if (dirty_) recompute();
    }
    void refreshMatrix() const {
        refresh();
        if (matrixStale_) buildMatrix();
    }
    void recompute() const;
    void buildMatrix() const;
    const glm::mat4& localMatrix() const;

    GameObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0.0f};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1.0f};

    mutable bool dirty_ = true;
    mutable bool matrixStale_ = true;
    mutable bool inverseValid_ = false;
    std::uint32_t poseVersion_ = 0;
    mutable glm::mat4 world_{1.0f};
    mutable glm::mat4 inverse_{1.0f};
    // The local matrix and the local pose it was built from. Most recomputes follow a parent's
    // move (a walking character's bones, what hangs on them) with the local pose untouched, and
    // comparing the pose is cheaper than building the matrix again; comparing rather than marking
    // also keeps it right whoever writes the local pose.
    mutable bool localBuilt_ = false;
    mutable Vector3 localBuiltPosition_{0.0f};
    mutable Quaternion localBuiltRotation_{1, 0, 0, 0};
    mutable Vector3 localBuiltScale_{1.0f};
    mutable glm::mat4 local_{1.0f};
    mutable Vector3 worldPosition_{0.0f};
    mutable Quaternion worldRotation_{1, 0, 0, 0};
    mutable Vector3 worldScale_{1.0f};
};

namespace detail {
template <> struct RefTargetInfo<Transform> {
    static constexpr reflect::RefTarget target = reflect::RefTarget::Component;
    static std::string name() { return "Transform"; }
};
}  // namespace detail

}  // namespace rt
