// The physics world over Bullet: its set-up, the broad-phase pair filter, the layer matrix.
// Bodies and colliders are built in bodies.cpp, moved and pushed in motion.cpp, asked in
// queries.cpp and stepped, with their contacts and triggers, in contacts.cpp.
//
// Each body is one btRigidBody holding its solid colliders (one shape directly, several in a
// compound). Each trigger collider is a separate collision object that follows its body, so a
// body can mix solid and trigger colliders. Layers live on colliders: the broad phase sees the
// union of a body's layers and queries check the exact collider that was hit.

#include "runtime/physics/bullet_world.h"

namespace rt::physics {

namespace {

// Surfaces combine by averaging, as the authored materials expect.
btScalar averageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar averageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

}  // namespace

// ---- Set-up ---------------------------------------------------------------------------------

WorldImpl::WorldImpl() {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<Dispatcher>(config.get(), this);
    dispatcher->setNearCallback(&Dispatcher::nearCallback);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<DynamicsWorld>(*this, dispatcher.get(), broadphase.get(), solver.get(),
                                            config.get());
    world->setGravity(toBt(kDefaultGravity));
    pairFilter.w = this;
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
    gCalculateCombinedFrictionCallback = averageFriction;
    gCalculateCombinedRestitutionCallback = averageRestitution;
    matrix.fill(kAllLayers);
    deriver = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &emptyShape));
    materialNames.emplace_back();
}

WorldImpl::~WorldImpl() {
    for (auto& c : colliders)
        if (c.triggerObject && c.triggerInWorld) world->removeCollisionObject(c.triggerObject.get());
    for (auto& b : bodies)
        if (b.rb && b.inWorld) world->removeRigidBody(b.rb.get());
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const int b0 = o0->getUserIndex(), b1 = o1->getUserIndex();
    if (b0 < 0 || b1 < 0) return true;  // not one of ours
    if (b0 == b1) return false;         // a body's trigger never reports its own body
    const BodyRec& a = w->bodies[static_cast<std::size_t>(b0)];
    const BodyRec& b = w->bodies[static_cast<std::size_t>(b1)];
    if (o0->getUserIndex2() >= 0 || o1->getUserIndex2() >= 0) return !(a.isStatic() && b.isStatic());
    return a.movesByItself() || b.movesByItself();
}

btPersistentManifold* Dispatcher::getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) {
    btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
    const int i0 = b0->getUserIndex(), i1 = b1->getUserIndex();
    if (i0 >= 0 && i1 >= 0) {
        const float reach = w->touchingDistance(std::uint32_t(i0), std::uint32_t(i1));
        // Kept a little beyond the reach, so a point just outside it is still there to measure.
        if (reach * 1.5f > m->getContactBreakingThreshold()) m->setContactBreakingThreshold(reach * 1.5f);
    }
    return m;
}

namespace {

// Keeps the nearest point that the narrow phase of a pair finds within the pair's touch reach. It
// reads the point back from the manifold the point went into, which knows which body is which.
struct ReachResult final : btManifoldResult {
    ReachResult(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, float r)
        : btManifoldResult(w0, w1), reach(r) {}
    void addContactPoint(const btVector3& normalOnB, const btVector3& pointOnB, btScalar depth) override {
        btManifoldResult::addContactPoint(normalOnB, pointOnB, depth);
        if (reach <= kTouchingDistance || depth > reach || (found && depth >= touch.point.getDistance()) || !m_manifoldPtr) return;
        for (int k = 0; k < m_manifoldPtr->getNumContacts(); ++k) {
            const btManifoldPoint& p = m_manifoldPtr->getContactPoint(k);
            if (p.getDistance() <= depth + btScalar(1e-6) && (!found || p.getDistance() < touch.point.getDistance())) {
                found = true;
                touch.body0 = m_manifoldPtr->getBody0();
                touch.body1 = m_manifoldPtr->getBody1();
                touch.point = p;
            }
        }
    }
    float reach;
    bool found = false;
    NearTouch touch;
};

}  // namespace

// Bullet's own near callback, except that a pair with a wide touch reach is examined out to that
// reach, and its nearest point within it is kept for the step's events. Bullet forgets such a
// point at once where a compound body (a car) meets a capsule held at its skin gap: the compound
// drops the child pair again as soon as their boxes do not overlap.
void Dispatcher::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& base, const btDispatcherInfo& info) {
    auto& dispatcher = static_cast<Dispatcher&>(base);
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!dispatcher.needsCollision(o0, o1)) return;
    btCollisionObjectWrapper w0(nullptr, o0->getCollisionShape(), o0, o0->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, o1->getCollisionShape(), o1, o1->getWorldTransform(), -1, -1);
    if (!pair.m_algorithm) pair.m_algorithm = dispatcher.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!pair.m_algorithm) return;
    const int i0 = o0->getUserIndex(), i1 = o1->getUserIndex();
    const bool solid = o0->getUserIndex2() < 0 && o1->getUserIndex2() < 0;
    const float reach = i0 >= 0 && i1 >= 0 && solid
                            ? dispatcher.w->touchingDistance(std::uint32_t(i0), std::uint32_t(i1))
                            : kTouchingDistance;
    ReachResult result(&w0, &w1, reach);
    if (reach > kTouchingDistance) result.m_closestPointDistanceThreshold = reach;
    if (info.m_dispatchFunc == btDispatcherInfo::DISPATCH_DISCRETE) {
        pair.m_algorithm->processCollision(&w0, &w1, info, &result);
        if (result.found) dispatcher.nearTouches.push_back(result.touch);
    } else {
        const btScalar toi = pair.m_algorithm->calculateTimeOfImpact(o0, o1, info, &result);
        if (info.m_timeOfImpact > toi) info.m_timeOfImpact = toi;
    }
}

ColliderRec* WorldImpl::collider(ColliderId id) {
    if (id.index >= colliders.size()) return nullptr;
    ColliderRec& c = colliders[id.index];
    return c.alive && c.generation == id.generation ? &c : nullptr;
}
const ColliderRec* WorldImpl::collider(ColliderId id) const {
    return const_cast<WorldImpl*>(this)->collider(id);
}

int WorldImpl::internMaterial(const std::string& name) {
    for (std::size_t i = 0; i < materialNames.size(); ++i)
        if (materialNames[i] == name) return static_cast<int>(i);
    materialNames.push_back(name);
    return static_cast<int>(materialNames.size() - 1);
}

LayerMask WorldImpl::rowFor(LayerMask layers) const {
    LayerMask m = 0;
    for (int i = 0; i < kLayerCount; ++i)
        if (layers & layerBit(i)) m |= matrix[i];
    return m;
}

World::World() : impl_(std::make_unique<WorldImpl>()) {}
World::~World() = default;

glm::vec3 World::gravity() const { return toGlm(impl_->world->getGravity()); }
void World::setGravity(glm::vec3 g) { impl_->world->setGravity(toBt(g)); }

void World::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return;
    auto& m = impl_->matrix;
    if (collide) {
        m[a] |= layerBit(b);
        m[b] |= layerBit(a);
    } else {
        m[a] &= ~layerBit(b);
        m[b] &= ~layerBit(a);
    }
    for (std::uint32_t i = 0; i < impl_->bodies.size(); ++i)
        if (impl_->bodies[i].alive) impl_->rebuild(i);
}

bool World::layersCollide(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return (impl_->matrix[a] & layerBit(b)) != 0;
}

}  // namespace rt::physics
