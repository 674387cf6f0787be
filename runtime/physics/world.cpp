// The physics world over Bullet.
//
// Sections: set-up; bodies and colliders; pose, mass and velocity; forces; queries; stepping
// and events.
//
// Each body is one btRigidBody holding its solid colliders (one shape directly, several in a
// compound). Each trigger collider is a separate collision object that follows its body, so a
// body can mix solid and trigger colliders. Layers live on colliders: the broad phase sees the
// union of a body's layers and queries check the exact collider that was hit.

#include "runtime/physics/bullet_world.h"

#include "runtime/core/log.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt::physics {

namespace {

// Surfaces combine by averaging, as the authored materials expect.
btScalar averageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar averageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

// Bullet damps with v *= (1 - d)^dt; authored drag means v *= 1 / (1 + drag * dt) per step.
float dampingFor(float drag) {
    if (drag <= 0.0f) return 0.0f;
    const float perStep = 1.0f / (1.0f + drag * kFixedStep);
    return std::clamp(1.0f - std::pow(perStep, 1.0f / kFixedStep), 0.0f, 1.0f);
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Clips the segment origin + dir * [0, len] to the box; false when it misses the box.
bool clipToBox(const btVector3& origin, const btVector3& dir, float& len, const btVector3& lo,
               const btVector3& hi) {
    float tMin = 0.0f, tMax = len;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(dir[i]) < 1e-12f) {
            if (origin[i] < lo[i] || origin[i] > hi[i]) return false;
            continue;
        }
        float t0 = (lo[i] - origin[i]) / dir[i];
        float t1 = (hi[i] - origin[i]) / dir[i];
        if (t0 > t1) std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    len = tMax;
    return true;
}

glm::vec3 closestPointOnShape(const ColliderRec& c, const btTransform& world, const btVector3& p) {
    const btVector3 local = world.invXform(p);
    btVector3 q = local;
    switch (c.type) {
    case ShapeType::Box: {
        const btVector3 h = static_cast<const btBoxShape&>(*c.shape).getHalfExtentsWithMargin();
        for (int i = 0; i < 3; ++i) q[i] = std::clamp(local[i], -h[i], h[i]);
        break;
    }
    case ShapeType::Sphere: {
        const float r = static_cast<const btSphereShape&>(*c.shape).getRadius();
        if (local.length2() > r * r) q = local.normalized() * r;
        break;
    }
    case ShapeType::Capsule: {
        const auto& cap = static_cast<const btCapsuleShape&>(*c.shape);
        const float r = cap.getRadius(), h = cap.getHalfHeight();
        const btVector3 axis(0, std::clamp(local.y(), -h, h), 0);
        const btVector3 off = local - axis;
        q = off.length2() > r * r ? axis + off.normalized() * r : local;
        break;
    }
    default:
        break;
    }
    return toGlm(world(q));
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

// ---- Bodies and colliders -------------------------------------------------------------------

BodyId World::createBody(const BodyDesc& desc) {
    WorldImpl& w = *impl_;
    std::uint32_t index;
    if (!w.freeBodies.empty()) {
        index = w.freeBodies.back();
        w.freeBodies.pop_back();
    } else {
        index = static_cast<std::uint32_t>(w.bodies.size());
        w.bodies.emplace_back();
    }
    BodyRec& b = w.bodies[index];
    const std::uint32_t generation = b.generation;
    b = BodyRec{};
    b.generation = generation;
    b.alive = true;
    b.type = desc.type;
    b.mass = desc.mass > 0.0f ? desc.mass : 1.0f;
    b.useGravity = desc.useGravity;
    b.drag = desc.drag;
    b.angularDrag = desc.angularDrag;
    b.userHandle = desc.userHandle;
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &w.emptyShape);
    b.rb = std::make_unique<btRigidBody>(info);
    b.rb->setUserIndex(static_cast<int>(index));
    b.rb->setUserIndex2(-1);
    b.rb->setWorldTransform(toBt(desc.position, glm::normalize(desc.rotation)));
    b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
    w.rebuild(index);
    return w.bodyId(index);
}

void WorldImpl::forgetObject(const btCollisionObject* object) {
    std::erase_if(previousPairs, [object](const PairRecord& p) {
        return p.first == object || p.second == object;
    });
}

void World::destroyBody(BodyId id) {
    WorldImpl& w = *impl_;
    BodyRec* b = w.body(id);
    if (!b) return;
    if (b->inWorld) w.world->removeRigidBody(b->rb.get());
    b->inWorld = false;
    for (std::uint32_t c : b->colliders) {
        ColliderRec& rec = w.colliders[c];
        if (rec.triggerObject) {
            if (rec.triggerInWorld) w.world->removeCollisionObject(rec.triggerObject.get());
            w.forgetObject(rec.triggerObject.get());
        }
        const std::uint32_t generation = rec.generation + 1;
        rec = ColliderRec{};
        rec.generation = generation;
        w.freeColliders.push_back(c);
    }
    w.forgetObject(b->rb.get());
    const std::uint32_t generation = b->generation + 1;
    *b = BodyRec{};
    b->generation = generation;
    w.freeBodies.push_back(id.index);
}

bool World::alive(BodyId id) const { return impl_->body(id) != nullptr; }
bool World::alive(ColliderId id) const { return impl_->collider(id) != nullptr; }

ColliderId World::addCollider(BodyId bodyId, const ColliderDesc& d) {
    WorldImpl& w = *impl_;
    BodyRec* b = w.body(bodyId);
    if (!b) {
        rt::log::error("Physics: a collider was added to a body that no longer exists.");
        return {};
    }
    const bool concave = d.type == ShapeType::Mesh || d.type == ShapeType::HeightField;
    bool bodyHasConcave = false;
    for (std::uint32_t c : b->colliders) {
        const ShapeType t = w.colliders[c].type;
        bodyHasConcave |= t == ShapeType::Mesh || t == ShapeType::HeightField;
    }
    if (concave && (b->type != BodyType::Static || !b->colliders.empty())) {
        rt::log::error("Physics: mesh and height-field colliders need a static body of their own.");
        return {};
    }
    if (bodyHasConcave) {
        rt::log::error("Physics: a body with a mesh or height-field collider takes no other collider.");
        return {};
    }

    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btStridingMeshInterface> mesh;
    std::vector<float> heights;
    btTransform local = toBt(d.center, glm::normalize(d.rotation));
    switch (d.type) {
    case ShapeType::Box:
        shape = std::make_unique<btBoxShape>(toBt(glm::max(glm::abs(d.size), glm::vec3(1e-4f)) * 0.5f));
        break;
    case ShapeType::Sphere:
        shape = std::make_unique<btSphereShape>(std::max(d.radius, 1e-4f));
        break;
    case ShapeType::Capsule: {
        const float r = std::max(d.radius, 1e-4f);
        shape = std::make_unique<btCapsuleShape>(r, std::max(d.height - 2.0f * r, 0.0f));
        break;
    }
    case ShapeType::Mesh: {
        if (d.indices.empty() || d.indices.size() % 3 != 0) {
            rt::log::error("Physics: a mesh collider needs triangles (indices in threes).");
            return {};
        }
        auto tm = std::make_unique<btTriangleMesh>(true, false);
        for (std::size_t i = 0; i < d.indices.size(); i += 3) {
            if (d.indices[i] >= d.vertices.size() || d.indices[i + 1] >= d.vertices.size() ||
                d.indices[i + 2] >= d.vertices.size()) {
                rt::log::error("Physics: mesh collider index {} is past its {} vertices.", i,
                               d.vertices.size());
                return {};
            }
            tm->addTriangle(toBt(d.vertices[d.indices[i]]), toBt(d.vertices[d.indices[i + 1]]),
                            toBt(d.vertices[d.indices[i + 2]]));
        }
        shape = std::make_unique<btBvhTriangleMeshShape>(tm.get(), true);
        mesh = std::move(tm);
        break;
    }
    case ShapeType::HeightField: {
        if (d.columns < 2 || d.rows < 2 ||
            d.heights.size() != static_cast<std::size_t>(d.columns) * static_cast<std::size_t>(d.rows)) {
            rt::log::error("Physics: a height field needs at least 2 x 2 samples, rows x columns of them.");
            return {};
        }
        heights.resize(d.heights.size());
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (std::size_t i = 0; i < heights.size(); ++i) {
            heights[i] = d.heights[i] * d.size.y;
            lo = std::min(lo, heights[i]);
            hi = std::max(hi, heights[i]);
        }
        auto hf = std::make_unique<btHeightfieldTerrainShape>(d.columns, d.rows, heights.data(), lo,
                                                              hi, 1, false);
        hf->setLocalScaling(btVector3(d.size.x / static_cast<float>(d.columns - 1), 1.0f,
                                      d.size.z / static_cast<float>(d.rows - 1)));
        // Bullet centres the field on its bounds; ours starts at its corner.
        local = toBt(d.center + glm::vec3(d.size.x * 0.5f, (lo + hi) * 0.5f, d.size.z * 0.5f),
                     glm::quat(1, 0, 0, 0));
        shape = std::move(hf);
        break;
    }
    }

    std::uint32_t index;
    if (!w.freeColliders.empty()) {
        index = w.freeColliders.back();
        w.freeColliders.pop_back();
    } else {
        index = static_cast<std::uint32_t>(w.colliders.size());
        w.colliders.emplace_back();
    }
    ColliderRec& c = w.colliders[index];
    const std::uint32_t generation = c.generation;
    c = ColliderRec{};
    c.generation = generation;
    c.alive = true;
    c.body = bodyId.index;
    c.type = d.type;
    c.isTrigger = d.isTrigger;
    c.layer = std::clamp(d.layer, 0, kLayerCount - 1);
    c.material = w.internMaterial(d.material.name);
    c.friction = d.material.friction;
    c.bounciness = d.material.bounciness;
    c.userHandle = d.userHandle;
    c.local = local;
    c.shape = std::move(shape);
    c.mesh = std::move(mesh);
    c.heights = std::move(heights);
    c.shape->setUserIndex(static_cast<int>(index));
    b->colliders.push_back(index);
    w.rebuild(bodyId.index);
    return w.colliderId(index);
}

void World::removeCollider(ColliderId id) {
    WorldImpl& w = *impl_;
    ColliderRec* c = w.collider(id);
    if (!c) return;
    const std::uint32_t bodyIndex = c->body;
    BodyRec& b = w.bodies[bodyIndex];
    // The shape must leave the body's compound before it is freed.
    std::erase(b.colliders, id.index);
    w.rebuild(bodyIndex);
    if (c->triggerObject) {
        if (c->triggerInWorld) w.world->removeCollisionObject(c->triggerObject.get());
        w.forgetObject(c->triggerObject.get());
    }
    const std::uint32_t generation = c->generation + 1;
    *c = ColliderRec{};
    c->generation = generation;
    w.freeColliders.push_back(id.index);
}

void World::setColliderEnabled(ColliderId id, bool enabled) {
    ColliderRec* c = impl_->collider(id);
    if (!c || c->enabled == enabled) return;
    c->enabled = enabled;
    impl_->rebuild(c->body);
}

void World::setColliderLayer(ColliderId id, int layer) {
    ColliderRec* c = impl_->collider(id);
    if (!c) return;
    c->layer = std::clamp(layer, 0, kLayerCount - 1);
    impl_->rebuild(c->body);
}

void World::setColliderTrigger(ColliderId id, bool isTrigger) {
    ColliderRec* c = impl_->collider(id);
    if (!c || c->isTrigger == isTrigger) return;
    c->isTrigger = isTrigger;
    impl_->rebuild(c->body);
}

void World::setColliderMaterial(ColliderId id, const PhysicMaterial& material) {
    ColliderRec* c = impl_->collider(id);
    if (!c) return;
    c->material = impl_->internMaterial(material.name);
    c->friction = material.friction;
    c->bounciness = material.bounciness;
    impl_->rebuild(c->body);
}

void World::resizeCollider(ColliderId id, glm::vec3 center, glm::vec3 size, float radius,
                           float height) {
    ColliderRec* c = impl_->collider(id);
    if (!c) return;
    std::unique_ptr<btCollisionShape> shape;
    radius = std::max(radius, 1e-4f);
    switch (c->type) {
    case ShapeType::Box:
        shape = std::make_unique<btBoxShape>(toBt(glm::max(glm::abs(size), glm::vec3(1e-4f)) * 0.5f));
        break;
    case ShapeType::Sphere: shape = std::make_unique<btSphereShape>(radius); break;
    case ShapeType::Capsule:
        shape = std::make_unique<btCapsuleShape>(radius, std::max(height - 2.0f * radius, 0.0f));
        break;
    default:
        rt::log::error("Physics: only box, sphere and capsule colliders can be resized.");
        return;
    }
    shape->setUserIndex(static_cast<int>(id.index));
    // The old shape stays alive until the body no longer refers to it.
    std::unique_ptr<btCollisionShape> old = std::move(c->shape);
    c->shape = std::move(shape);
    c->local.setOrigin(toBt(center));
    if (c->triggerObject) c->triggerObject->setCollisionShape(c->shape.get());
    impl_->rebuild(c->body);
    old.reset();
}

BodyId World::bodyOf(ColliderId id) const {
    const ColliderRec* c = impl_->collider(id);
    return c ? impl_->bodyId(c->body) : BodyId{};
}
std::uint64_t World::userHandle(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? b->userHandle : 0;
}
std::uint64_t World::userHandle(ColliderId id) const {
    const ColliderRec* c = impl_->collider(id);
    return c ? c->userHandle : 0;
}

void WorldImpl::rebuild(std::uint32_t bodyIndex) {
    BodyRec& b = bodies[bodyIndex];
    btRigidBody& rb = *b.rb;
    const btTransform bodyPose = pose(b);
    if (b.inWorld) {
        world->removeRigidBody(&rb);
        b.inWorld = false;
    }

    b.children.clear();
    b.hasTriggers = false;
    LayerMask group = 0;
    for (std::uint32_t c : b.colliders) {
        const ColliderRec& rec = colliders[c];
        if (!rec.enabled) continue;
        if (rec.isTrigger) {
            b.hasTriggers = true;
        } else {
            b.children.push_back(c);
            group |= layerBit(rec.layer);
        }
    }

    // The compound goes last: it may still hold shapes that are about to be freed.
    std::unique_ptr<btCompoundShape> oldCompound = std::move(b.compound);
    if (b.children.empty()) {
        rb.setCollisionShape(&emptyShape);
        b.offset.setIdentity();
    } else if (b.children.size() == 1) {
        const ColliderRec& only = colliders[b.children[0]];
        rb.setCollisionShape(only.shape.get());
        b.offset = only.local;
    } else {
        b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
        for (std::uint32_t c : b.children)
            b.compound->addChildShape(colliders[c].local, colliders[c].shape.get());
        rb.setCollisionShape(b.compound.get());
        b.offset.setIdentity();
    }
    oldCompound.reset();
    rb.setWorldTransform(bodyPose * b.offset);
    rb.setInterpolationWorldTransform(rb.getWorldTransform());

    if (b.movesByItself()) {
        btVector3 inertia(1, 1, 1);
        if (!b.children.empty()) rb.getCollisionShape()->calculateLocalInertia(b.mass, inertia);
        else inertia *= b.mass * 0.1f;
        rb.setMassProps(b.mass, inertia);
        rb.setCollisionFlags(rb.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT |
                                                        btCollisionObject::CF_KINEMATIC_OBJECT));
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.setSleepingThresholds(0.1f, 0.1f);
        // Small fast bodies (a thrown grenade) would pass through thin walls between two steps:
        // sweep them once they move more than half their size in a step.
        if (!b.children.empty()) {
            btVector3 lo, hi;
            rb.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 extent = hi - lo;
            const float smallest = std::min({extent.x(), extent.y(), extent.z()});
            rb.setCcdMotionThreshold(smallest * 0.5f);
            rb.setCcdSweptSphereRadius(smallest * 0.4f);
        }
    } else {
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        if (b.type == BodyType::Static) {
            rb.setCollisionFlags((rb.getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT) &
                                 ~btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            // Not flagged static, so that Bullet keeps deriving its velocity from its moves.
            rb.setCollisionFlags((rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                                 ~btCollisionObject::CF_STATIC_OBJECT);
            rb.forceActivationState(DISABLE_DEACTIVATION);
        }
    }
    rb.updateInertiaTensor();
    rb.setDamping(dampingFor(b.drag), dampingFor(b.angularDrag));
    if (b.useGravity) {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    } else {
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0, 0, 0));
    }
    if (!b.children.empty()) {
        const ColliderRec& first = colliders[b.children[0]];
        rb.setFriction(first.friction);
        rb.setRestitution(first.bounciness);
    }

    const LayerMask mask = b.collisionsOff || b.children.empty() ? 0 : rowFor(group);
    world->addRigidBody(&rb, static_cast<int>(group), static_cast<int>(mask));
    if (!b.useGravity) rb.setGravity(btVector3(0, 0, 0));
    b.inWorld = true;

    // Trigger objects: one per enabled trigger collider; the others leave the world.
    for (std::uint32_t c : b.colliders) {
        ColliderRec& rec = colliders[c];
        const bool wanted = rec.enabled && rec.isTrigger;
        if (rec.triggerObject && rec.triggerInWorld) {
            world->removeCollisionObject(rec.triggerObject.get());
            rec.triggerInWorld = false;
        }
        if (!wanted) continue;
        if (!rec.triggerObject) {
            rec.triggerObject = std::make_unique<btCollisionObject>();
            rec.triggerObject->setCollisionShape(rec.shape.get());
            rec.triggerObject->setUserIndex(static_cast<int>(bodyIndex));
            rec.triggerObject->setUserIndex2(static_cast<int>(c));
        }
        btCollisionObject& t = *rec.triggerObject;
        int flags = btCollisionObject::CF_NO_CONTACT_RESPONSE;
        flags |= b.isStatic() ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
        t.setCollisionFlags(flags);
        // A static trigger only wakes for moving bodies, like any static collider.
        t.forceActivationState(b.isStatic() ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        t.setWorldTransform(bodyPose * rec.local);
        const int tMask = b.collisionsOff ? 0 : static_cast<int>(rowFor(layerBit(rec.layer)));
        world->addCollisionObject(&t, static_cast<int>(layerBit(rec.layer)), tMask);
        rec.triggerInWorld = true;
    }
}

void WorldImpl::syncTriggers(BodyRec& b) {
    if (!b.hasTriggers) return;
    const btTransform bodyPose = pose(b);
    for (std::uint32_t c : b.colliders) {
        ColliderRec& rec = colliders[c];
        if (!rec.triggerObject || !rec.triggerInWorld) continue;
        rec.triggerObject->setWorldTransform(bodyPose * rec.local);
        world->updateSingleAabb(rec.triggerObject.get());
    }
}

// ---- Pose, mass and velocity ----------------------------------------------------------------

glm::vec3 World::position(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? toGlm(impl_->pose(*b).getOrigin()) : glm::vec3(0.0f);
}

glm::quat World::rotation(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? toGlm(impl_->pose(*b).getRotation()) : glm::quat(1, 0, 0, 0);
}

void World::setPose(BodyId id, glm::vec3 position, glm::quat rotation) {
    BodyRec* b = impl_->body(id);
    if (!b || !finite(position)) return;
    const btTransform t = toBt(position, glm::normalize(rotation)) * b->offset;
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    if (b->movesByItself()) b->rb->activate(true);
    if (b->inWorld) impl_->world->updateSingleAabb(b->rb.get());
    impl_->syncTriggers(*b);
}

void World::setPosition(BodyId id, glm::vec3 position) { setPose(id, position, rotation(id)); }

BodyType World::bodyType(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? b->type : BodyType::Static;
}

void World::setKinematic(BodyId id, bool kinematic) {
    BodyRec* b = impl_->body(id);
    if (!b || b->type != BodyType::Dynamic || b->kinematic == kinematic) return;
    b->kinematic = kinematic;
    // A body let go keeps no velocity from the time it was carried.
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    impl_->rebuild(id.index);
    if (!kinematic) b->rb->activate(true);
}

bool World::isKinematic(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b && (b->type == BodyType::Kinematic || b->kinematic);
}

float World::mass(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? b->mass : 0.0f;
}

void World::setMass(BodyId id, float mass) {
    BodyRec* b = impl_->body(id);
    if (!b || !(mass > 0.0f)) return;
    b->mass = mass;
    impl_->rebuild(id.index);
}

void World::setUseGravity(BodyId id, bool useGravity) {
    BodyRec* b = impl_->body(id);
    if (!b || b->useGravity == useGravity) return;
    b->useGravity = useGravity;
    impl_->rebuild(id.index);
    b->rb->activate(true);
}

void World::setDrag(BodyId id, float drag, float angularDrag) {
    BodyRec* b = impl_->body(id);
    if (!b) return;
    b->drag = drag;
    b->angularDrag = angularDrag;
    b->rb->setDamping(dampingFor(drag), dampingFor(angularDrag));
}

glm::vec3 World::velocity(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? toGlm(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}

void World::setVelocity(BodyId id, glm::vec3 v) {
    BodyRec* b = impl_->body(id);
    if (!b || !b->movesByItself() || !finite(v)) return;
    b->rb->setLinearVelocity(toBt(v));
    b->rb->activate(true);
}

glm::vec3 World::angularVelocity(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? toGlm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

void World::setAngularVelocity(BodyId id, glm::vec3 w) {
    BodyRec* b = impl_->body(id);
    if (!b || !b->movesByItself() || !finite(w)) return;
    b->rb->setAngularVelocity(toBt(w));
    b->rb->activate(true);
}

bool World::isSleeping(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b && b->movesByItself() && b->rb->getActivationState() == ISLAND_SLEEPING;
}

void World::sleep(BodyId id) {
    BodyRec* b = impl_->body(id);
    if (!b || !b->movesByItself()) return;
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    b->rb->setActivationState(ISLAND_SLEEPING);
}

void World::wakeUp(BodyId id) {
    BodyRec* b = impl_->body(id);
    if (b && b->movesByItself()) b->rb->activate(true);
}

// ---- Forces ---------------------------------------------------------------------------------

void World::addForce(BodyId id, glm::vec3 force, ForceMode mode) {
    BodyRec* b = impl_->body(id);
    if (!b || !b->movesByItself() || !finite(force)) return;
    btRigidBody& rb = *b->rb;
    const btVector3 f = toBt(force);
    switch (mode) {
    case ForceMode::Force: rb.applyCentralForce(f); break;
    case ForceMode::Impulse: rb.applyCentralImpulse(f); break;
    case ForceMode::Acceleration: rb.applyCentralForce(f * b->mass); break;
    case ForceMode::VelocityChange: rb.applyCentralImpulse(f * b->mass); break;
    }
    rb.activate(true);
}

void World::addForceAtPosition(BodyId id, glm::vec3 force, glm::vec3 point, ForceMode mode) {
    BodyRec* b = impl_->body(id);
    if (!b || !b->movesByItself() || !finite(force) || !finite(point)) return;
    btRigidBody& rb = *b->rb;
    const btVector3 f = toBt(force);
    const btVector3 rel = toBt(point) - rb.getCenterOfMassPosition();
    switch (mode) {
    case ForceMode::Force: rb.applyForce(f, rel); break;
    case ForceMode::Impulse: rb.applyImpulse(f, rel); break;
    case ForceMode::Acceleration: rb.applyForce(f * b->mass, rel); break;
    case ForceMode::VelocityChange: rb.applyImpulse(f * b->mass, rel); break;
    }
    rb.activate(true);
}

void World::addTorque(BodyId id, glm::vec3 torque, ForceMode mode) {
    BodyRec* b = impl_->body(id);
    if (!b || !b->movesByItself() || !finite(torque)) return;
    btRigidBody& rb = *b->rb;
    const btVector3 t = toBt(torque);
    switch (mode) {
    case ForceMode::Force: rb.applyTorque(t); break;
    case ForceMode::Impulse: rb.applyTorqueImpulse(t); break;
    case ForceMode::Acceleration: rb.applyTorque(rb.getInvInertiaTensorWorld().inverse() * t); break;
    case ForceMode::VelocityChange:
        rb.applyTorqueImpulse(rb.getInvInertiaTensorWorld().inverse() * t);
        break;
    }
    rb.activate(true);
}

void World::addExplosionForce(BodyId id, float force, glm::vec3 position, float radius,
                              float upwardsModifier, ForceMode mode) {
    WorldImpl& w = *impl_;
    BodyRec* b = w.body(id);
    if (!b || !b->movesByItself() || !finite(position)) return;
    const btRigidBody& rb = *b->rb;
    const btVector3 p = toBt(position);
    glm::vec3 closest = toGlm(rb.getCenterOfMassPosition());
    float best = std::numeric_limits<float>::max();
    const btTransform bodyPose = w.pose(*b);
    for (std::uint32_t c : b->children) {
        const ColliderRec& rec = w.colliders[c];
        const glm::vec3 q = closestPointOnShape(rec, bodyPose * rec.local, p);
        const float d = glm::length(q - position);
        if (d < best) {
            best = d;
            closest = q;
        }
    }
    const float distance = glm::length(closest - position);
    if (radius > 0.0f && distance > radius) return;
    const float scale = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
    const glm::vec3 centre = position - glm::vec3(0.0f, upwardsModifier, 0.0f);
    glm::vec3 dir = closest - centre;
    // From inside the body the surface gives no direction: push away from its centre instead.
    if (glm::dot(dir, dir) < 1e-10f) dir = toGlm(rb.getCenterOfMassPosition()) - centre;
    if (glm::dot(dir, dir) < 1e-10f) dir = glm::vec3(0.0f, 1.0f, 0.0f);
    addForceAtPosition(id, glm::normalize(dir) * (force * scale), closest, mode);
}

// ---- Queries --------------------------------------------------------------------------------

bool WorldImpl::colliderFor(const btCollisionObject* object, int child, std::uint32_t& out) const {
    const int bodyIndex = object->getUserIndex();
    if (bodyIndex < 0 || static_cast<std::size_t>(bodyIndex) >= bodies.size()) return false;
    if (object->getUserIndex2() >= 0) {
        out = static_cast<std::uint32_t>(object->getUserIndex2());
        return true;
    }
    const BodyRec& b = bodies[bodyIndex];
    if (b.children.empty()) return false;
    if (b.children.size() > 1 && child >= 0 && static_cast<std::size_t>(child) < b.children.size())
        out = b.children[child];
    else
        out = b.children[0];
    return true;
}

bool WorldImpl::accepts(const btBroadphaseProxy* proxy, LayerMask mask, bool hitTriggers,
                        std::int64_t excludeBody) const {
    if ((static_cast<LayerMask>(proxy->m_collisionFilterGroup) & mask) == 0) return false;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (object->getUserIndex() == excludeBody) return false;
    return hitTriggers || object->getUserIndex2() < 0;
}

void WorldImpl::fillHit(RaycastHit& hit, std::uint32_t c, const btVector3& point,
                        const btVector3& normal, float distance) const {
    const ColliderRec& rec = colliders[c];
    hit.point = toGlm(point);
    hit.normal = toGlm(normal);
    hit.distance = distance;
    hit.collider = colliderId(c);
    hit.body = bodyId(rec.body);
    hit.colliderHandle = rec.userHandle;
    hit.bodyHandle = bodies[rec.body].userHandle;
    hit.material = materialNames[rec.material];
    hit.isTrigger = rec.isTrigger;
}

namespace {

// Exact ray tests for the primitive shapes, in the shape's own frame, over the segment
// o + t d, t in 0..1. Bullet's general convex ray test misses a box when the ray starts within
// about two centimetres of its face, which lets a bullet stepping up to a wall pass through it.
// A ray that starts inside a shape does not hit it.
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& h, float& t, btVector3& n) {
    float tMin = 0.0f, tMax = 1.0f;
    int axis = -1;
    float side = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-12f) {
            if (o[i] < -h[i] || o[i] > h[i]) return false;
            continue;
        }
        float t0 = (-h[i] - o[i]) / d[i];
        float t1 = (h[i] - o[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > tMin) {
            tMin = t0;
            axis = i;
            side = d[i] > 0 ? -1.0f : 1.0f;
        }
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    if (axis < 0) return false;  // starts inside
    t = tMin;
    n = btVector3(0, 0, 0);
    n[axis] = side;
    return true;
}

bool raySphere(const btVector3& o, const btVector3& d, const btVector3& centre, float r, float& t,
               btVector3& n) {
    const btVector3 oc = o - centre;
    const float a = d.dot(d), b = 2.0f * oc.dot(d), c = oc.dot(oc) - r * r;
    if (c <= 0.0f || a < 1e-20f) return false;  // starts inside
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return false;
    t = (-b - std::sqrt(disc)) / (2.0f * a);
    if (t < 0.0f || t > 1.0f) return false;
    n = (oc + d * t) / r;
    return true;
}

bool rayCapsule(const btVector3& o, const btVector3& d, float r, float hh, float& t, btVector3& n) {
    const float oy = std::clamp(o.y(), -hh, hh);
    if ((o - btVector3(0, oy, 0)).length2() <= r * r) return false;  // starts inside
    bool hit = false;
    t = 2.0f;
    const float a = d.x() * d.x() + d.z() * d.z();
    if (a > 1e-20f) {
        const float b = 2.0f * (o.x() * d.x() + o.z() * d.z());
        const float c = o.x() * o.x() + o.z() * o.z() - r * r;
        const float disc = b * b - 4.0f * a * c;
        if (disc >= 0.0f) {
            const float tc = (-b - std::sqrt(disc)) / (2.0f * a);
            const float y = o.y() + d.y() * tc;
            if (tc >= 0.0f && tc <= 1.0f && y >= -hh && y <= hh) {
                t = tc;
                n = btVector3(o.x() + d.x() * tc, 0, o.z() + d.z() * tc) / r;
                hit = true;
            }
        }
    }
    for (float capY : {-hh, hh}) {
        float ts;
        btVector3 ns;
        if (raySphere(o, d, btVector3(0, capY, 0), r, ts, ns) && ts < t &&
            (capY > 0 ? o.y() + d.y() * ts >= hh : o.y() + d.y() * ts <= -hh)) {
            t = ts;
            n = ns;
            hit = true;
        }
    }
    return hit;
}

bool rayPrimitive(const ColliderRec& c, const btTransform& world, const btVector3& from,
                  const btVector3& to, float& t, btVector3& normal) {
    const btVector3 o = world.invXform(from);
    const btVector3 d = world.invXform(to) - o;
    btVector3 n;
    bool hit = false;
    switch (c.type) {
    case ShapeType::Box:
        hit = rayBox(o, d, static_cast<const btBoxShape&>(*c.shape).getHalfExtentsWithMargin(), t, n);
        break;
    case ShapeType::Sphere:
        hit = raySphere(o, d, btVector3(0, 0, 0), static_cast<const btSphereShape&>(*c.shape).getRadius(), t, n);
        break;
    case ShapeType::Capsule: {
        const auto& cap = static_cast<const btCapsuleShape&>(*c.shape);
        hit = rayCapsule(o, d, cap.getRadius(), cap.getHalfHeight(), t, n);
        break;
    }
    default:
        return false;
    }
    if (hit) normal = world.getBasis() * n;
    return hit;
}

// Rays: the broad phase proposes objects; boxes, spheres and capsules are tested here exactly,
// meshes and height fields are left to Bullet's triangle tests.
struct RayCollector : btCollisionWorld::RayResultCallback {
    const WorldImpl& w;
    LayerMask mask;
    bool hitTriggers;
    bool all;
    std::int64_t exclude = -1;
    btVector3 from{0, 0, 0}, to{0, 0, 0};
    struct Found {
        float fraction;
        std::uint32_t collider;
        btVector3 normal;
    };
    // Written from needsCollision, which Bullet calls as const.
    mutable Found closest{1.0f, 0, btVector3(0, 0, 0)};
    mutable bool any = false;
    std::vector<Found>* found = nullptr;

    RayCollector(const WorldImpl& world, LayerMask m, bool triggers, bool collectAll)
        : w(world), mask(m), hitTriggers(triggers), all(collectAll) {}

    bool wants(std::uint32_t c) const {
        const ColliderRec& rec = w.colliders[c];
        return (layerBit(rec.layer) & mask) && (hitTriggers || !rec.isTrigger);
    }

    void record(float fraction, std::uint32_t c, btVector3 n) const {
        if (n.length2() > 0) n.normalize();
        if (all) {
            found->push_back({fraction, c, n});
            any = true;
        } else if (!any || fraction < closest.fraction) {
            closest = {fraction, c, n};
            any = true;
        }
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!w.accepts(proxy, mask, hitTriggers, exclude)) return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        float t;
        btVector3 n;
        if (object->getUserIndex2() >= 0) {
            const auto c = static_cast<std::uint32_t>(object->getUserIndex2());
            if (wants(c) && rayPrimitive(w.colliders[c], object->getWorldTransform(), from, to, t, n))
                record(t, c, n);
            return false;
        }
        const BodyRec& b = w.bodies[object->getUserIndex()];
        if (b.children.size() == 1) {
            const ShapeType type = w.colliders[b.children[0]].type;
            if (type == ShapeType::Mesh || type == ShapeType::HeightField) return true;
        }
        const bool direct = b.children.size() == 1;
        for (std::uint32_t c : b.children) {
            if (!wants(c)) continue;
            const btTransform t0 = direct ? object->getWorldTransform()
                                          : object->getWorldTransform() * w.colliders[c].local;
            if (rayPrimitive(w.colliders[c], t0, from, to, t, n)) record(t, c, n);
        }
        return false;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        std::uint32_t c;
        if (!w.colliderFor(r.m_collisionObject, -1, c) || !wants(c)) return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        record(r.m_hitFraction, c, n);
        if (all) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
};

struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    const WorldImpl& w;
    LayerMask mask;
    bool hitTriggers;
    std::int64_t exclude;
    btVector3 motion;
    bool skipAllStartOverlaps;
    std::uint32_t collider = 0;
    btVector3 point{0, 0, 0}, normal{0, 0, 0};
    bool found = false;

    SweepCollector(const WorldImpl& world, LayerMask m, bool triggers, std::int64_t ex,
                   const btVector3& dir, bool skipAll)
        : w(world), mask(m), hitTriggers(triggers), exclude(ex), motion(dir),
          skipAllStartOverlaps(skipAll) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return w.accepts(proxy, mask, hitTriggers, exclude);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        std::uint32_t c;
        if (!w.colliderFor(r.m_hitCollisionObject, child, c)) return m_closestHitFraction;
        const ColliderRec& rec = w.colliders[c];
        if (!(layerBit(rec.layer) & mask) || (!hitTriggers && rec.isTrigger)) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                               r.m_hitNormalLocal;
        if (n.length2() > 0) n.normalize();
        if (n.dot(motion) > 0) n = -n;
        // A shape that starts inside a collider does not report it; the mover still stops at
        // what it touches unless it is moving away from it.
        if (r.m_hitFraction <= 0) {
            if (skipAllStartOverlaps) return m_closestHitFraction;
            if (n.dot(motion) >= -1e-6f * motion.length()) return m_closestHitFraction;
        }
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        point = r.m_hitPointLocal;
        normal = n;
        found = true;
        return r.m_hitFraction;
    }
};

}  // namespace

bool WorldImpl::ray(const btVector3& from, const btVector3& to, LayerMask mask, bool hitTriggers,
                    std::int64_t excludeBody, float& fraction, btVector3& normal,
                    std::uint32_t& c) const {
    RayCollector cb(*this, mask, hitTriggers, false);
    cb.exclude = excludeBody;
    cb.from = from;
    cb.to = to;
    world->rayTest(from, to, cb);
    if (!cb.any) return false;
    fraction = cb.closest.fraction;
    normal = cb.closest.normal;
    c = cb.closest.collider;
    return true;
}

bool WorldImpl::sweep(const btConvexShape& shape, const btVector3& from, const btVector3& to,
                      LayerMask mask, bool hitTriggers, std::int64_t excludeBody, float& fraction,
                      btVector3& point, btVector3& normal, std::uint32_t& c) const {
    SweepCollector cb(*this, mask, hitTriggers, excludeBody, to - from, excludeBody < 0);
    btTransform a = btTransform::getIdentity(), b = btTransform::getIdentity();
    a.setOrigin(from);
    b.setOrigin(to);
    world->convexSweepTest(&shape, a, b, cb);
    if (!cb.found) return false;
    fraction = cb.m_closestHitFraction;
    point = cb.point;
    normal = cb.normal;
    c = cb.collider;
    return true;
}

namespace {

// Turns an origin, direction and distance into a segment that ends inside the world's bounds,
// so that unlimited rays keep their precision. False when nothing can be hit.
bool boundedRay(const WorldImpl& w, glm::vec3 origin, glm::vec3 direction, float maxDistance,
                btVector3& from, btVector3& dir, float& length) {
    if (!finite(origin) || !finite(direction) || std::isnan(maxDistance) || maxDistance < 0.0f)
        return false;
    const float len = glm::length(direction);
    if (len < 1e-12f) return false;
    from = toBt(origin);
    dir = toBt(direction / len);
    btVector3 lo, hi;
    w.broadphase->getBroadphaseAabb(lo, hi);
    length = std::isfinite(maxDistance) ? maxDistance : std::numeric_limits<float>::max();
    const btVector3 pad(0.1f, 0.1f, 0.1f);
    return clipToBox(from, dir, length, lo - pad, hi + pad);
}

}  // namespace

bool World::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit* hit,
                    LayerMask mask, QueryTriggers triggers) const {
    btVector3 from, dir;
    float length;
    if (!boundedRay(*impl_, origin, direction, maxDistance, from, dir, length)) return false;
    const btVector3 to = from + dir * length;
    RayCollector cb(*impl_, mask, triggers == QueryTriggers::Collide, false);
    cb.from = from;
    cb.to = to;
    impl_->world->rayTest(from, to, cb);
    if (!cb.any) return false;
    if (hit) {
        const float d = cb.closest.fraction * length;
        impl_->fillHit(*hit, cb.closest.collider, from + dir * d, cb.closest.normal, d);
    }
    return true;
}

int World::raycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                      std::vector<RaycastHit>& hits, LayerMask mask, QueryTriggers triggers) const {
    hits.clear();
    btVector3 from, dir;
    float length;
    if (!boundedRay(*impl_, origin, direction, maxDistance, from, dir, length)) return 0;
    // Scratch kept between calls: queries run every frame and should not allocate.
    static thread_local std::vector<RayCollector::Found> found;
    found.clear();
    RayCollector cb(*impl_, mask, triggers == QueryTriggers::Collide, true);
    cb.found = &found;
    cb.from = from;
    cb.to = from + dir * length;
    impl_->world->rayTest(cb.from, cb.to, cb);
    // One hit per collider (a mesh reports every triangle), nearest first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.collider != b.collider ? a.collider < b.collider : a.fraction < b.fraction;
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return a.collider == b.collider; }),
                found.end());
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.fraction < b.fraction; });
    for (const auto& f : found) {
        RaycastHit h;
        const float d = f.fraction * length;
        impl_->fillHit(h, f.collider, from + dir * d, f.normal, d);
        hits.push_back(h);
    }
    return static_cast<int>(hits.size());
}

bool World::linecast(glm::vec3 from, glm::vec3 to, RaycastHit* hit, LayerMask mask,
                     QueryTriggers triggers) const {
    const glm::vec3 d = to - from;
    const float len = glm::length(d);
    if (len < 1e-9f) return false;
    return raycast(from, d, len, hit, mask, triggers);
}

bool World::sphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance,
                       RaycastHit* hit, LayerMask mask, QueryTriggers triggers) const {
    btVector3 from, dir;
    float length;
    if (!(radius > 0.0f)) return raycast(origin, direction, maxDistance, hit, mask, triggers);
    // The box check is for the sphere's centre, so widen the world's bounds by the radius.
    if (!finite(origin) || !finite(direction) || std::isnan(maxDistance) || maxDistance < 0.0f)
        return false;
    const float dl = glm::length(direction);
    if (dl < 1e-12f) return false;
    from = toBt(origin);
    dir = toBt(direction / dl);
    btVector3 lo, hi;
    impl_->broadphase->getBroadphaseAabb(lo, hi);
    length = std::isfinite(maxDistance) ? maxDistance : std::numeric_limits<float>::max();
    const btVector3 pad(radius + 0.1f, radius + 0.1f, radius + 0.1f);
    if (!clipToBox(from, dir, length, lo - pad, hi + pad)) return false;
    if (length <= 0.0f) return false;

    btSphereShape sphere(radius);
    float fraction;
    btVector3 point, normal;
    std::uint32_t c;
    if (!impl_->sweep(sphere, from, from + dir * length, mask, triggers == QueryTriggers::Collide,
                      -1, fraction, point, normal, c))
        return false;
    if (hit) impl_->fillHit(*hit, c, point, normal, fraction * length);
    return true;
}

namespace {

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const WorldImpl& w;
    LayerMask mask;
    bool hitTriggers;
    const btCollisionObject* probe;
    std::vector<std::uint32_t>& found;

    OverlapCollector(const WorldImpl& world, LayerMask m, bool triggers, const btCollisionObject* p,
                     std::vector<std::uint32_t>& out)
        : w(world), mask(m), hitTriggers(triggers), probe(p), found(out) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return w.accepts(proxy, mask, hitTriggers, -1);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int indexA,
                             const btCollisionObjectWrapper* b, int, int indexB) override {
        if (cp.getDistance() > 0) return 0;
        const bool probeIsA = a->getCollisionObject() == probe;
        const btCollisionObject* other = probeIsA ? b->getCollisionObject() : a->getCollisionObject();
        const int child = probeIsA ? indexB : indexA;
        std::uint32_t c;
        if (!w.colliderFor(other, child, c)) return 0;
        const ColliderRec& rec = w.colliders[c];
        if (!(layerBit(rec.layer) & mask) || (!hitTriggers && rec.isTrigger)) return 0;
        found.push_back(c);
        return 0;
    }
};

}  // namespace

int World::overlapSphere(glm::vec3 center, float radius, std::vector<OverlapHit>& hits,
                         LayerMask mask, QueryTriggers triggers) const {
    hits.clear();
    if (!finite(center) || !(radius > 0.0f)) return 0;
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setUserIndex(-1);
    probe.setUserIndex2(-1);
    probe.getWorldTransform().setOrigin(toBt(center));
    static thread_local std::vector<std::uint32_t> found;
    found.clear();
    OverlapCollector cb(*impl_, mask, triggers == QueryTriggers::Collide, &probe, found);
    impl_->world->contactTest(&probe, cb);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (std::uint32_t c : found) {
        const ColliderRec& rec = impl_->colliders[c];
        hits.push_back({impl_->bodyId(rec.body), impl_->colliderId(c), impl_->bodies[rec.body].userHandle,
                        rec.userHandle});
    }
    return static_cast<int>(hits.size());
}

// ---- Stepping and events --------------------------------------------------------------------

void World::step(float dt) {
    WorldImpl& w = *impl_;
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    // Contacts report the velocity of the impact, from before the solver resolved it.
    for (BodyRec& b : w.bodies) {
        if (!b.alive) continue;
        b.linearBeforeStep = b.rb->getLinearVelocity();
        b.angularBeforeStep = b.rb->getAngularVelocity();
    }
    w.world->stepSimulation(dt, 0, dt);
    for (BodyRec& b : w.bodies)
        if (b.alive && b.hasTriggers && b.movesByItself()) w.syncTriggers(b);
    w.collectEvents();
}

const std::vector<ContactEvent>& World::contactEvents() const { return impl_->contactEvents; }
const std::vector<ContactEvent>& World::triggerEvents() const { return impl_->triggerEvents; }
int World::pairCount() const { return impl_->broadphase->getOverlappingPairCache()->getNumOverlappingPairs(); }

void WorldImpl::collectEvents() {
    // A pair counts as touching within this distance, as contact offsets do elsewhere.
    constexpr float kTouching = 0.01f;
    pairs.clear();
    const int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const int b0 = o0->getUserIndex(), b1 = o1->getUserIndex();
        if (b0 < 0 || b1 < 0 || b0 == b1) continue;
        const BodyRec& body0 = bodies[b0];
        const BodyRec& body1 = bodies[b1];
        const bool t0 = o0->getUserIndex2() >= 0, t1 = o1->getUserIndex2() >= 0;
        const bool trigger = t0 || t1;
        if (trigger ? (body0.isStatic() && body1.isStatic())
                    : !(body0.movesByItself() || body1.movesByItself()))
            continue;

        // A point still apart counts once the solver pushed on it: that is the impact step.
        int deepest = -1;
        for (int k = 0; k < n; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (p.getDistance() > kTouching && p.getAppliedImpulse() <= 0) continue;
            if (deepest < 0 || p.getDistance() < m->getContactPoint(deepest).getDistance()) deepest = k;
        }
        if (deepest < 0) continue;
        const btManifoldPoint& cp = m->getContactPoint(deepest);

        // For triggers, side a is the trigger.
        const bool swap = trigger && !t0;
        const btCollisionObject* oa = swap ? o1 : o0;
        const btCollisionObject* ob = swap ? o0 : o1;
        std::uint32_t ca, cb;
        if (!colliderFor(oa, swap ? cp.m_index1 : cp.m_index0, ca) ||
            !colliderFor(ob, swap ? cp.m_index0 : cp.m_index1, cb))
            continue;

        PairRecord rec;
        rec.first = std::min(o0, o1);
        rec.second = std::max(o0, o1);
        rec.trigger = trigger;
        ContactEvent& e = rec.event;
        e.colliderA = colliderId(ca);
        e.colliderB = colliderId(cb);
        e.bodyA = bodyId(colliders[ca].body);
        e.bodyB = bodyId(colliders[cb].body);
        e.bodyHandleA = bodies[colliders[ca].body].userHandle;
        e.bodyHandleB = bodies[colliders[cb].body].userHandle;
        e.colliderHandleA = colliders[ca].userHandle;
        e.colliderHandleB = colliders[cb].userHandle;
        const btVector3 point = (cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * btScalar(0.5);
        e.point = toGlm(point);
        e.normal = toGlm(swap ? -cp.m_normalWorldOnB : cp.m_normalWorldOnB);
        auto velocityAt = [&](const BodyRec& b) {
            const btVector3 r = point - b.rb->getCenterOfMassPosition();
            return b.linearBeforeStep + b.angularBeforeStep.cross(r);
        };
        e.relativeVelocity = toGlm(velocityAt(bodies[colliders[ca].body]) - velocityAt(bodies[colliders[cb].body]));

        pairs.push_back(rec);
    }
    // Several manifolds can join the same two objects (compound children): keep one.
    std::stable_sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const PairRecord& a, const PairRecord& b) { return a.sameKey(b); }),
                pairs.end());

    contactEvents.clear();
    triggerEvents.clear();
    auto emit = [this](const PairRecord& p, EventPhase phase) {
        ContactEvent e = p.event;
        e.phase = phase;
        (p.trigger ? triggerEvents : contactEvents).push_back(e);
    };
    std::size_t i = 0, j = 0;
    while (i < pairs.size() || j < previousPairs.size()) {
        if (j == previousPairs.size() || (i < pairs.size() && pairs[i] < previousPairs[j])) {
            emit(pairs[i++], EventPhase::Begin);
        } else if (i == pairs.size() || previousPairs[j] < pairs[i]) {
            emit(previousPairs[j++], EventPhase::End);
        } else {
            emit(pairs[i++], EventPhase::Stay);
            ++j;
        }
    }
    std::swap(pairs, previousPairs);
}

}  // namespace rt::physics
