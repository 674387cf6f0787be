#pragma once
// The runtime's physics subsystem: owns the world, makes bodies for collider and rigid-body
// components, keeps their poses and transforms in step around each physics step, and hands the
// step's contacts and triggers to the components that listen.

#include "runtime/core/subsystem.h"
#include "runtime/physics/components.h"

#include <unordered_map>
#include <vector>

namespace rt::physics {

class PhysicsSystem final : public Subsystem {
public:
    static PhysicsSystem* current();

    World& world() { return world_; }

    void fixedStep(float dt) override;
    void inverseKinematics() override;

    // Character controllers with motion added this frame, swept once each by flushMoves().
    void queueMove(CharacterController& c);
    void flushMoves();

    // Makes the bodies of components added or changed since the last step.
    void syncPending();
    void markDirty(Collider& c);
    void markDirty(Rigidbody& rb);
    void removeCollider(Collider& c);
    void removeRigidbody(Rigidbody& rb);

    // Component handle of a body or collider user handle.
    static std::uint64_t handleOf(const Object& o);
    static Object* objectOf(std::uint64_t handle);
    // The collider component behind a collider of the running world and its user handle, or
    // null when it is gone or the handle names no collider component.
    static Collider* colliderOf(ColliderId collider, std::uint64_t handle);

    PhysicsSystem();
    ~PhysicsSystem() override;

private:
    void attach(Collider& c);
    void createBody(Rigidbody& rb);
    void syncPoses();
    void writeBack();
    void dispatch();
    void followLayerCollisions();

    // Whether components of a type hear contacts, found once per type.
    bool listens(const Component& c);
    template <class Fn> void toListeners(Collider& c, Fn&& fn);

    World world_;
    std::vector<ObjectId> dirtyColliders_;
    std::vector<ObjectId> dirtyBodies_;
    std::vector<ObjectId> colliders_;  // every collider with a shape in the world
    std::vector<ObjectId> bodies_;     // every rigid body with a body in the world
    std::vector<ContactEvent> contactsCopy_, triggersCopy_;
    std::vector<ObjectId> pendingMoves_, movesScratch_;
    unsigned layerCollisionVersion_ = 0;
    // Per world collider (by index): whether its user handle names a collider component. A
    // handle names one object for good, so the answer holds while the two stay the same.
    struct ColliderKind {
        ColliderId id;
        std::uint64_t handle = 0;
        bool isCollider = false;
    };
    std::vector<ColliderKind> colliderKinds_;
    std::unordered_map<const ComponentType*, bool> listenerTypes_;
};

}  // namespace rt::physics
