#pragma once
// Inside of the physics world, shared by the world's files (world, bodies, motion, queries,
// contacts) and the character mover: the Bullet objects behind each body and collider and the
// helpers they need. Nothing outside runtime/physics and its tests includes this header.

#include "runtime/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace rt::physics {

inline btVector3 toBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline glm::vec3 toGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat toGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
inline btTransform toBt(glm::vec3 p, glm::quat q) { return btTransform(toBt(q), toBt(p)); }

inline bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Bullet damps with v *= (1 - d)^dt; authored drag means v *= 1 / (1 + drag * dt) per step.
inline float dampingFor(float drag) {
    if (drag <= 0.0f) return 0.0f;
    const float perStep = 1.0f / (1.0f + drag * kFixedStep);
    return std::clamp(1.0f - std::pow(perStep, 1.0f / kFixedStep), 0.0f, 1.0f);
}

struct ColliderRec {
    std::uint32_t generation = 1;
    bool alive = false;
    std::uint32_t body = 0;
    ShapeType type = ShapeType::Box;
    bool isTrigger = false;
    bool enabled = true;
    int layer = kDefaultLayer;
    int material = 0;  // index into WorldImpl::materialNames
    float friction = 0.6f;
    float bounciness = 0.0f;
    std::uint64_t userHandle = 0;
    btTransform local = btTransform::getIdentity();  // body space
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btStridingMeshInterface> mesh;  // owned by the mesh shape's user
    std::vector<float> heights;                     // read in place by the height-field shape
    std::unique_ptr<btCollisionObject> triggerObject;  // a trigger is its own object
    bool triggerInWorld = false;
    bool triggerBoxUnpadded = false;  // as BodyRec::boxUnpadded, for the trigger object
};

struct BodyRec {
    std::uint32_t generation = 1;
    bool alive = false;
    BodyType type = BodyType::Static;
    bool kinematic = false;  // a dynamic body switched to kinematic
    float mass = 1.0f;
    bool useGravity = true;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    std::uint64_t userHandle = 0;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    btTransform offset = btTransform::getIdentity();  // rigid-body transform = pose * offset
    std::vector<std::uint32_t> colliders;             // every live collider of the body
    std::vector<std::uint32_t> children;              // solid colliders, in shape child order
    bool hasTriggers = false;
    bool collisionsOff = false;  // simulated pairs off (mover with detection switched off)
    // How far off its pairs count as touching, when more than the world's usual centimetre: a
    // character mover keeps its skin gap to everything, so it touches at its skin width.
    float touchReach = 0.0f;
    bool inWorld = false;
    // Its broad-phase box still as Bullet made it on joining the world, without the padding
    // every box gets at its first update.
    bool boxUnpadded = false;
    // The step length its kinematic velocity was last derived for; 0 once it moved since.
    float kinematicStateStep = 0.0f;
    // A carried body's velocity is worked out from its move only when something reads it (see
    // DynamicsWorld::saveKinematicState). moves[move] is the move of its last derivation; while
    // velocityPending, the body's own velocity is stale and that move's is the real one. The
    // other move stays for linearBeforeStep: the velocity before this step, read in its events.
    struct KinematicMove {
        btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
        btScalar step = 0;
    };
    std::array<KinematicMove, 2> moves;
    int move = 0;
    bool velocityPending = false;
    int beforeStepMove = -1;  // the move whose velocity linearBeforeStep stands for, if not -1
    // Its Bullet transform at the last unmovedSinceLastLook; looked is false until then and
    // after a rebuild, which may change the offset.
    bool looked = false;
    btTransform lookedAt = btTransform::getIdentity();
    btVector3 linearBeforeStep{0, 0, 0}, angularBeforeStep{0, 0, 0};

    bool movesByItself() const { return type == BodyType::Dynamic && !kinematic; }
    bool isStatic() const { return type == BodyType::Static; }
};

// A touching pair found in one step, keyed by the two Bullet objects in address order.
struct PairRecord {
    const btCollisionObject* first = nullptr;
    const btCollisionObject* second = nullptr;
    bool trigger = false;
    int order = 0;  // of its manifold in the step, so that sorting keeps the first of a key
    ContactEvent event;
    bool operator<(const PairRecord& o) const {
        return first != o.first ? first < o.first : second < o.second;
    }
    bool before(const PairRecord& o) const {
        if (first != o.first) return first < o.first;
        if (second != o.second) return second < o.second;
        return order < o.order;
    }
    bool sameKey(const PairRecord& o) const { return first == o.first && second == o.second; }
};

struct WorldImpl;

// A pair counts as touching within this distance, as contact offsets do elsewhere.
inline constexpr float kTouchingDistance = 0.01f;

// Broad-phase pairs: the layer matrix, and only pairs that can ever make an event or a push. Two
// solid bodies of which neither moves by itself never touch (a standing soldier's kinematic
// bones against each other or the ground); a trigger sees anything but another static body.
struct PairFilter final : btOverlapFilterCallback {
    const WorldImpl* w = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// The nearest point of a pair within its touch reach, as the narrow phase found it in a step.
struct NearTouch {
    const btCollisionObject* body0 = nullptr;  // the point's A side
    const btCollisionObject* body1 = nullptr;
    btManifoldPoint point;
};

// Pairs with a touch reach wider than the usual centimetre (a character mover's) are examined out
// to that reach, their manifolds keep points that far, and their nearest points are kept in
// nearTouches for the step's events. Bullet's own threshold, about two centimetres for a
// soldier's capsule, would drop them just inside a mover's skin.
struct Dispatcher final : btCollisionDispatcher {
    Dispatcher(btCollisionConfiguration* config, const WorldImpl* world)
        : btCollisionDispatcher(config), w(world) {}
    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    const WorldImpl* w;
    std::vector<NearTouch> nearTouches;  // of the current step; cleared before it
};

// Bullet's world, stepped with less of its bookkeeping: only what can have moved since the last
// step is looked at again.
//  - Broad-phase boxes. Bullet recomputes the box of every object at every step. Bodies that
//    do not move by themselves only move when they are placed (setPose, a rebuild), which updates
//    their boxes at once, so only simulated bodies and newly added objects are updated here.
//    Bullet's broad phase also moves a box that was not updated for a step into its tree of
//    resting boxes, where it is kept without its margin; with every box updated at every step
//    that never happened, and the pairs it finds depend on it, so it is kept from happening.
//  - Kinematic velocities. Bullet derives the velocity of every kinematic body at every step
//    from where it was to where it is; a body not placed since the last step gets the same
//    velocity again, so only placed ones are derived. Of those, most (the bones of a living
//    soldier) touch nothing simulated, and only the solver, a contact event and a reader of the
//    body's velocity ever look at it: their move is kept and derived by Bullet's own code when
//    one of those asks, which gives the same numbers as deriving it at once.
//  - Sleep. Bullet asks every body whether it is ready to sleep at every step; carried bodies
//    never sleep (their deactivation is off), so only the others are asked.
//  - Motion states. No body of ours has one (poses are read from the bodies themselves), so
//    Bullet's pass handing poses to them has nothing to do.
struct DynamicsWorld final : btDiscreteDynamicsWorld {
    DynamicsWorld(WorldImpl& w, btDispatcher* dispatcher, btDbvtBroadphase* broadphase,
                  btConstraintSolver* solver, btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), w(w), broadphase(*broadphase) {}
    void updateAabbs() override;
    void computeOverlappingPairs() override;
    void saveKinematicState(btScalar dt) override;
    void solveConstraints(btContactSolverInfo& info) override;
    void updateActivationState(btScalar dt) override;
    void synchronizeMotionStates() override {}
    WorldImpl& w;
    btDbvtBroadphase& broadphase;
};

// The box a broad-phase walk looks in. meets() decides as Bullet's Intersect does (a NaN bound
// meets nothing), in a handful of instructions: the walks test many nodes.
#if defined(__SSE2__) || defined(_M_X64)
class WalkBox {
public:
    explicit WalkBox(const btDbvtVolume& box)
        : lo_(_mm_loadu_ps(&box.Mins()[0])), hi_(_mm_loadu_ps(&box.Maxs()[0])) {}
    bool meets(const btDbvtVolume& v) const {
        const __m128 meet = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&v.Mins()[0]), hi_),
                                       _mm_cmpge_ps(_mm_loadu_ps(&v.Maxs()[0]), lo_));
        return (_mm_movemask_ps(meet) & 7) == 7;  // x, y and z; the fourth lane is padding
    }

private:
    __m128 lo_, hi_;
};
#else
class WalkBox {
public:
    explicit WalkBox(const btDbvtVolume& box) : box_(box) {}
    bool meets(const btDbvtVolume& v) const { return Intersect(v, box_); }

private:
    btDbvtVolume box_;
};
#endif

// Calls `leaf` with the proxy of every object whose broad-phase box meets `box`, in the order
// Bullet's own walks offer them (the moving set, then the static one, depth first, second child
// first), until `leaf` returns false. `stack` is the caller's, kept between walks so that a walk
// does not allocate; each node taken from it puts back at most two, so a tree never needs more
// room than it has leaves and one more. Children are tested before they go on the stack.
template <class Leaf>
void forEachProxyIn(const btDbvtBroadphase& broadphase, const btDbvtVolume& box,
                    std::vector<const btDbvtNode*>& stack, Leaf&& leaf) {
    const WalkBox walk(box);
    for (const btDbvt& set : broadphase.m_sets) {
        if (!set.m_root || !walk.meets(set.m_root->volume)) continue;
        const std::size_t room = static_cast<std::size_t>(set.m_leaves) + 2;
        if (stack.size() < room) stack.resize(room);
        const btDbvtNode** base = stack.data();
        const btDbvtNode** top = base;
        *top++ = set.m_root;
        while (top != base) {
            const btDbvtNode* node = *--top;
            if (node->isinternal()) {
                const btDbvtNode* first = node->childs[0];
                const btDbvtNode* second = node->childs[1];
                if (walk.meets(first->volume)) *top++ = first;
                if (walk.meets(second->volume)) *top++ = second;
                continue;
            }
            if (!leaf(static_cast<btBroadphaseProxy*>(node->data))) return;
        }
    }
}

struct WorldImpl {
    WorldImpl();
    ~WorldImpl();

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<DynamicsWorld> world;
    btEmptyShape emptyShape;
    PairFilter pairFilter;

    std::vector<BodyRec> bodies;
    std::vector<std::uint32_t> freeBodies;
    std::vector<ColliderRec> colliders;
    std::vector<std::uint32_t> freeColliders;
    std::deque<std::string> materialNames;  // deque: views into it stay valid
    std::array<LayerMask, kLayerCount> matrix{};

    std::vector<PairRecord> pairs, previousPairs;
    std::vector<ContactEvent> contactEvents, triggerEvents;

    // Inline: every placement and velocity call starts here.
    BodyRec* body(BodyId id) {
        if (id.index >= bodies.size()) return nullptr;
        BodyRec& b = bodies[id.index];
        return b.alive && b.generation == id.generation ? &b : nullptr;
    }
    const BodyRec* body(BodyId id) const { return const_cast<WorldImpl*>(this)->body(id); }
    ColliderRec* collider(ColliderId id);
    const ColliderRec* collider(ColliderId id) const;
    BodyId bodyId(std::uint32_t index) const { return {index, bodies[index].generation}; }
    ColliderId colliderId(std::uint32_t index) const { return {index, colliders[index].generation}; }

    int internMaterial(const std::string& name);
    LayerMask rowFor(LayerMask layers) const;
    btTransform pose(const BodyRec& b) const { return b.rb->getWorldTransform() * b.offset.inverse(); }
    // Puts a body's rigid body at `t` (its pose times its offset), as a pose set from outside.
    void place(BodyRec& b, const btTransform& t);

    // Rebuilds the Bullet side of a body after its colliders, type or layers changed.
    void rebuild(std::uint32_t bodyIndex);
    void syncTriggers(BodyRec& b);
    // Makes the broad-phase box of `object` (body `b`'s own or a trigger's) after a move. A body
    // placed from outside keeps a box with room to move in, made again only once it leaves it; a
    // simulated one gets Bullet's fitted box.
    void updateBox(btCollisionObject& object, const BodyRec& b, bool& unpadded);

    // Carried bodies' velocities (BodyRec::moves). A spare body, never in the world, derives them
    // through Bullet's own saveKinematicState without touching the body the move belongs to.
    std::unique_ptr<btRigidBody> deriver;
    void deriveVelocity(const BodyRec::KinematicMove& m, btVector3& linear, btVector3& angular) const;
    // The body's velocity, derived or not yet.
    void velocityOf(const BodyRec& b, btVector3& linear, btVector3& angular) const;
    // Writes a pending velocity into the body: before anything reads or changes it there.
    void settleVelocity(BodyRec& b);
    void forgetObject(const btCollisionObject* object);

    // Which collider a query or contact touched: `child` is the compound child index when known.
    bool colliderFor(const btCollisionObject* object, int child, std::uint32_t& collider) const;
    // Broad-phase acceptance shared by all queries; per-collider layers are checked on the hit.
    bool accepts(const btBroadphaseProxy* proxy, LayerMask mask, bool hitTriggers,
                 std::int64_t excludeBody) const {
        if ((static_cast<LayerMask>(proxy->m_collisionFilterGroup) & mask) == 0) return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object->getUserIndex() == excludeBody) return false;
        return hitTriggers || object->getUserIndex2() < 0;
    }
    void fillHit(RaycastHit& hit, std::uint32_t collider, const btVector3& point,
                 const btVector3& normal, float distance) const;

    // Closest ray hit between two points.
    bool ray(const btVector3& from, const btVector3& to, LayerMask mask, bool hitTriggers,
             std::int64_t excludeBody, float& fraction, btVector3& normal,
             std::uint32_t& collider) const;
    // Closest convex sweep, skipping colliders the shape overlaps at its start.
    bool sweep(const btConvexShape& shape, const btVector3& from, const btVector3& to,
               LayerMask mask, bool hitTriggers, std::int64_t excludeBody, float& fraction,
               btVector3& point, btVector3& normal, std::uint32_t& collider) const;

    void collectEvents();
    // The distance within which the pair of two bodies counts as touching.
    float touchingDistance(std::uint32_t body0, std::uint32_t body1) const;
};

}  // namespace rt::physics
