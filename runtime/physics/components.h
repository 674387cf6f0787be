#pragma once
// Physics as scene components: colliders, rigid bodies and the character controller, the queries
// behaviours make, and the contact and trigger calls they receive.
//
// A collider joins the rigid body on its object or its nearest parent; without one it is a
// static collider that follows its transform at every physics step. Rigid bodies write their
// simulated pose back to their transform after each step. Bodies are made lazily, at the next
// physics step or query, so components may be added in any order.
//
// Sections: contact calls · colliders · rigid body · character controller · queries.

#include "runtime/core/component.h"
#include "runtime/core/layers.h"
#include "runtime/physics/character_mover.h"
#include "runtime/physics/physics.h"

#include <memory>
#include <string>
#include <vector>

namespace rt::physics {

class Collider;
class Rigidbody;

// ---- contact calls --------------------------------------------------------------------------

struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // its rigid body, if any
    GameObject* gameObject = nullptr;
    Vector3 point{0};
    Vector3 normal{0};  // pointing towards this object
    Vector3 relativeVelocity{0};
};

// Implemented by components that want to hear about contacts of their object's colliders (or,
// for a rigid body, of every collider that belongs to it).
class ContactListener {
public:
    virtual ~ContactListener() = default;
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionStay(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerStay(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
};

// ---- colliders ------------------------------------------------------------------------------

class Collider : public Component {
public:
    Vector3 center{0};
    bool isTrigger = false;
    // The physical material: its name is what hits report (decals choose by it).
    std::string material;
    float friction = 0.6f;
    float bounciness = 0.0f;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    Rigidbody* attachedRigidbody() const;
    ColliderId colliderId() const { return id_; }
    // Call after changing a shape field at run time.
    void refresh();

protected:
    friend class PhysicsSystem;
    // The shape in the collider's own space, its size already scaled by the transform.
    virtual ColliderDesc shape() const = 0;
    ColliderId id_;
    BodyId staticBody_;  // when not on a rigid body
    Rigidbody* owner_ = nullptr;
    Vector3 lastPosition_{0};  // the world pose last given to the static body
    Quaternion lastRotation_{1, 0, 0, 0};
    std::uint32_t lastPoseVersion_ = 0;  // of the transform, when that pose was read
    int lastLayer_ = -1;
};

class BoxCollider final : public Collider {
public:
    Vector3 size{1};

protected:
    ColliderDesc shape() const override;
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;

protected:
    ColliderDesc shape() const override;
};

// Along the object's Y axis.
class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;

protected:
    ColliderDesc shape() const override;
};

// Static triangle meshes (level geometry); the triangles are in the object's own space.
class MeshCollider final : public Collider {
public:
    std::vector<Vector3> vertices;
    std::vector<int> indices;

protected:
    ColliderDesc shape() const override;
};

// A height field of rows x columns samples in 0..1 spanning `size` from the object's position.
class TerrainCollider final : public Collider {
public:
    Vector3 size{100, 10, 100};
    int columns = 0;
    int rows = 0;
    std::vector<float> heights;

protected:
    ColliderDesc shape() const override;
};

// ---- rigid body ----------------------------------------------------------------------------

class Rigidbody final : public Component {
public:
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    Vector3 velocity() const;
    void setVelocity(const Vector3& v);
    Vector3 angularVelocity() const;
    void setAngularVelocity(const Vector3& w);
    void setKinematic(bool kinematic);
    void setMass(float m);
    void addForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(const Vector3& force, const Vector3& point, ForceMode mode = ForceMode::Force);
    void addTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void addExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);
    bool isSleeping() const;
    void wakeUp();
    BodyId bodyId() const { return body_; }

private:
    friend class PhysicsSystem;
    BodyId body_;
    Vector3 lastPosition_{0};  // the world pose the body was last known at
    Quaternion lastRotation_{1, 0, 0, 0};
    std::uint32_t lastPoseVersion_ = 0;  // of the transform, when that pose was read
    // Of the transform, right after the physics last wrote the body's pose into it; nothing
    // touched the transform since while it still holds.
    std::uint32_t writtenPoseVersion_ = 0;
};

// ---- character controller -------------------------------------------------------------------

// A capsule moved by sweeps. It is a collider too: queries and triggers see it.
class CharacterController final : public Collider {
public:
    float height = 2.0f;
    float radius = 0.5f;
    float stepOffset = 0.3f;
    float slopeLimit = 45.0f;
    float skinWidth = 0.08f;
    bool detectCollisions = true;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // Moves by `motion` metres with collisions and returns the collision flags; the transform
    // follows at once. Motion added for this frame and not yet swept goes along.
    unsigned move(const Vector3& motion);
    // Sweeps `first` and then `then` as two moves would, in one move (a fall and then a walk).
    unsigned move(const Vector3& first, const Vector3& then);
    // Adds to this frame's motion: everything added in a frame is swept as one move, after the
    // animation pass (before the inverse kinematics) or at the next physics step, whichever
    // comes first. The transform stays where it is until then.
    void addMotion(const Vector3& motion);
    bool hasPendingMotion() const { return pending_; }
    // Sweeps the motion added so far now; the collision flags of the last move when none is left.
    unsigned flushMotion();
    bool isGrounded() const;
    unsigned collisionFlags() const;
    Vector3 velocity() const;

    void setHeight(float h);
    void setCenter(const Vector3& c);
    void setRadius(float r);
    void setDetectCollisions(bool on);
    CharacterMover* mover() { return mover_.get(); }

protected:
    ColliderDesc shape() const override;

private:
    void ensureMover();
    unsigned sweep(const Vector3& motion, const Vector3* then);
    std::unique_ptr<CharacterMover> mover_;
    Vector3 pendingMotion_{0};
    bool pending_ = false;
};

// ---- queries --------------------------------------------------------------------------------

struct HitInfo {
    Vector3 point{0};
    Vector3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform = nullptr;  // the collider's
    std::string material;
};

class Physics {
public:
    static bool raycast(const Vector3& origin, const Vector3& direction, float maxDistance, HitInfo* hit = nullptr,
                        LayerMask mask = Layers::kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Collide);
    static std::vector<HitInfo> raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                           LayerMask mask = Layers::kDefaultRaycastLayers,
                                           QueryTriggers triggers = QueryTriggers::Collide);
    static bool linecast(const Vector3& from, const Vector3& to, HitInfo* hit = nullptr,
                         LayerMask mask = Layers::kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Collide);
    static bool sphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                           HitInfo* hit = nullptr, LayerMask mask = Layers::kDefaultRaycastLayers,
                           QueryTriggers triggers = QueryTriggers::Collide);
    static std::vector<Collider*> overlapSphere(const Vector3& center, float radius,
                                                LayerMask mask = Layers::kDefaultRaycastLayers,
                                                QueryTriggers triggers = QueryTriggers::Collide);
    // The same as Layers::setCollision: the world follows at its next step or query.
    static void setLayerCollision(int a, int b, bool collide);
    // The world of the running runtime (null before the first fresh runtime).
    static World* world();
};

}  // namespace rt::physics
