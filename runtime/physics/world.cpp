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
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                      solver.get(), config.get());
    world->setGravity(toBt(kDefaultGravity));
    pairFilter.w = this;
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
    gCalculateCombinedFrictionCallback = averageFriction;
    gCalculateCombinedRestitutionCallback = averageRestitution;
    matrix.fill(kAllLayers);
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

BodyRec* WorldImpl::body(BodyId id) {
    if (id.index >= bodies.size()) return nullptr;
    BodyRec& b = bodies[id.index];
    return b.alive && b.generation == id.generation ? &b : nullptr;
}
const BodyRec* WorldImpl::body(BodyId id) const { return const_cast<WorldImpl*>(this)->body(id); }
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
