// Bodies and colliders: making and removing them, and building the Bullet side of a body from its
// colliders, type and layers.

#include "runtime/physics/bullet_world.h"

#include "runtime/core/log.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>

namespace rt::physics {

// ---- Bodies and colliders -------------------------------------------------------------------

BodyId World::createBody(const BodyDesc& desc) {
    WorldImpl& w = *impl_;
    std::uint32_t index;
    // Reuses the slot freed last before growing the array, so indices stay small and a body keeps
    // its index for life.
    if (!w.freeBodies.empty()) {
        index = w.freeBodies.back();
        w.freeBodies.pop_back();
    } else {
        index = static_cast<std::uint32_t>(w.bodies.size());
        w.bodies.emplace_back();
    }
    BodyRec& b = w.bodies[index];
    // The generation outlives the reset of the record. It was raised when the slot was freed, so
    // an id of {3, 1} no longer matches once slot 3 holds generation 2.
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
    // Starts massless, without a motion state and on the shared empty shape. The rebuild below
    // sets mass, flags and shape from the record.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &w.emptyShape);
    b.rb = std::make_unique<btRigidBody>(info);
    // Queries and events find their way back through these: the first index is the body, and a
    // negative second index marks a solid body rather than a trigger object, which stores its
    // collider there.
    b.rb->setUserIndex(static_cast<int>(index));
    b.rb->setUserIndex2(-1);
    // A fresh record has an identity offset, so the pose can be written straight into the rigid
    // body. It must be there before the rebuild, which reads the pose back from it.
    b.rb->setWorldTransform(toBt(desc.position, glm::normalize(desc.rotation)));
    // Bullet derives kinematic velocity from the gap between these two transforms; setting them
    // alike keeps the first placement from counting as a move.
    b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
    w.rebuild(index);
    return w.bodyId(index);
}

// Pair records are keyed by object address. They must go before the object is freed, or a new
// object at the same address could be taken for the old one.
void WorldImpl::forgetObject(const btCollisionObject* object) {
    std::erase_if(previousPairs, [object](const PairRecord& p) {
        return p.first == object || p.second == object;
    });
}

void World::destroyBody(BodyId id) {
    WorldImpl& w = *impl_;
    BodyRec* b = w.body(id);
    if (!b) return;
    // The body leaves the world before the loop below frees the shapes it points to.
    if (b->inWorld) w.world->removeRigidBody(b->rb.get());
    b->inWorld = false;
    for (std::uint32_t c : b->colliders) {
        ColliderRec& rec = w.colliders[c];
        if (rec.triggerObject) {
            if (rec.triggerInWorld) w.world->removeCollisionObject(rec.triggerObject.get());
            w.forgetObject(rec.triggerObject.get());
        }
        // Raising the generation makes every id still held for this collider fail its lookup, even
        // after the slot is reused.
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

// Every check and the shape itself come before a slot is taken, so a refused collider returns an
// empty id and leaves the body as it was.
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
    // A concave shape must be the body's first collider, and the next check keeps it the only one,
    // so it never becomes part of a compound.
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
    // The collider's place in body space; the height field replaces it below, once its bounds are
    // known.
    btTransform local = toBt(d.center, glm::normalize(d.rotation));
    switch (d.type) {
    case ShapeType::Box:
        // Bullet takes half extents. Negative sizes are mirrored and flat ones given a minimum:
        // (2, -1, 0) becomes half extents (1, 0.5, 0.00005).
        shape = std::make_unique<btBoxShape>(toBt(glm::max(glm::abs(d.size), glm::vec3(1e-4f)) * 0.5f));
        break;
    case ShapeType::Sphere:
        shape = std::make_unique<btSphereShape>(std::max(d.radius, 1e-4f));
        break;
    case ShapeType::Capsule: {
        const float r = std::max(d.radius, 1e-4f);
        // The height includes both caps while Bullet wants only the part between them: height 2
        // with radius 0.5 gives 1, and height 0.8 gives 0, which is a sphere.
        shape = std::make_unique<btCapsuleShape>(r, std::max(d.height - 2.0f * r, 0.0f));
        break;
    }
    case ShapeType::Mesh: {
        if (d.indices.empty() || d.indices.size() % 3 != 0) {
            rt::log::error("Physics: a mesh collider needs triangles (indices in threes).");
            return {};
        }
        // Holds its own copy of the vertices, so the description's arrays need not outlive this
        // call.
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
        // The shape builds its tree here from the triangles already added, and keeps a plain
        // pointer to the mesh. The record therefore has to own the mesh for as long as the shape.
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
        // Sized once and never resized afterwards, because the shape reads this buffer in place.
        heights.resize(d.heights.size());
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (std::size_t i = 0; i < heights.size(); ++i) {
            heights[i] = d.heights[i] * d.size.y;
            lo = std::min(lo, heights[i]);
            hi = std::max(hi, heights[i]);
        }
        auto hf = std::make_unique<btHeightfieldTerrainShape>(d.columns, d.rows, heights.data(), lo,
                                                              hi, 1, false);
        // The heights already include size.y, so only the spacing is scaled. 101 columns over 100
        // units have 100 gaps, each 1 unit wide.
        hf->setLocalScaling(btVector3(d.size.x / static_cast<float>(d.columns - 1), 1.0f,
                                      d.size.z / static_cast<float>(d.rows - 1)));
        // Bullet centres the field on its bounds; ours starts at its corner.
        local = toBt(d.center + glm::vec3(d.size.x * 0.5f, (lo + hi) * 0.5f, d.size.z * 0.5f),
                     glm::quat(1, 0, 0, 0));
        // With size (100, 10, 100) and samples from 0.2 to 0.6, the bounds are 2 and 6, so the
        // origin is moved by (50, 4, 50) from the corner.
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
    // Clamped so that the layer is a valid bit in the masks and a valid row of the layer matrix.
    c.layer = std::clamp(d.layer, 0, kLayerCount - 1);
    c.material = w.internMaterial(d.material.name);
    c.friction = d.material.friction;
    c.bounciness = d.material.bounciness;
    c.userHandle = d.userHandle;
    c.local = local;
    c.shape = std::move(shape);
    c.mesh = std::move(mesh);
    // Moving the vector hands over its buffer without relocating it, so the pointer inside the
    // height-field shape stays good.
    c.heights = std::move(heights);
    c.shape->setUserIndex(static_cast<int>(index));
    b->colliders.push_back(index);
    // The collider must be in the body's list by now, since the rebuild looks only there for
    // shapes and triggers.
    w.rebuild(bodyId.index);
    return w.colliderId(index);
}

void World::removeCollider(ColliderId id) {
    WorldImpl& w = *impl_;
    ColliderRec* c = w.collider(id);
    if (!c) return;
    // Read before the record is reset. The record pointer itself stays valid across the rebuild,
    // which adds no colliders.
    const std::uint32_t bodyIndex = c->body;
    BodyRec& b = w.bodies[bodyIndex];
    // The shape must leave the body's compound before it is freed.
    std::erase(b.colliders, id.index);
    w.rebuild(bodyIndex);
    // The rebuild no longer sees this collider, so its trigger object has to be taken out of the
    // world here.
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
    // An unchanged state returns early, sparing the body a trip out of the world and back.
    if (!c || c->enabled == enabled) return;
    c->enabled = enabled;
    impl_->rebuild(c->body);
}

void World::setColliderLayer(ColliderId id, int layer) {
    ColliderRec* c = impl_->collider(id);
    if (!c) return;
    c->layer = std::clamp(layer, 0, kLayerCount - 1);
    // The layer is part of the filter group and mask given to Bullet on joining the world, so a
    // change takes effect by joining again.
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
    // The rigid body holds a copy of its first solid collider's friction and bounciness, which the
    // rebuild refreshes.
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
        // Refused before the record is touched, so a mesh or height-field collider keeps its shape
        // and place.
        rt::log::error("Physics: only box, sphere and capsule colliders can be resized.");
        return;
    }
    shape->setUserIndex(static_cast<int>(id.index));
    // The old shape stays alive until the body no longer refers to it.
    std::unique_ptr<btCollisionShape> old = std::move(c->shape);
    c->shape = std::move(shape);
    // Only the origin changes; the collider keeps the rotation it was added with.
    c->local.setOrigin(toBt(center));
    // The rebuild gives a trigger object its shape only when creating it, so an existing one is
    // switched here, before the old shape is freed.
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

// Takes the body out of the world, derives shape, mass, flags and filters from its record and
// enabled colliders, and puts it back at the same pose. Callers change the record first and then
// call this, and must keep any shape they replace alive until it returns.
void WorldImpl::rebuild(std::uint32_t bodyIndex) {
    BodyRec& b = bodies[bodyIndex];
    btRigidBody& rb = *b.rb;
    // A velocity still waiting to be derived is written first, because the shape, offset and
    // transforms it depends on change below.
    settleVelocity(b);
    b.looked = false;
    // Taken while the old offset still holds. Read after the offset changes, the body would jump
    // by the difference.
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
        // Disabled colliders stay in the body's list, so enabling one again needs only another
        // rebuild.
        if (!rec.enabled) continue;
        if (rec.isTrigger) {
            b.hasTriggers = true;
        } else {
            // Children are listed in the order they join the compound, so a child index reported
            // by Bullet leads back to its collider.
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
        // A lone collider is used directly, with its place carried by the offset: for a box
        // centred at (0, 1, 0) on a body at the origin, the rigid body sits at y = 1 and the pose
        // still reads 0.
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
    // The pose is unchanged but the offset may be new, so both transforms are set together and no
    // kinematic velocity comes from the difference.
    rb.setWorldTransform(bodyPose * b.offset);
    rb.setInterpolationWorldTransform(rb.getWorldTransform());

    if (b.movesByItself()) {
        btVector3 inertia(1, 1, 1);
        // The empty shape cannot supply an inertia, so a body without solid colliders gets a tenth
        // of its mass on each axis: mass 70 gives 7.
        if (!b.children.empty()) rb.getCollisionShape()->calculateLocalInertia(b.mass, inertia);
        else inertia *= b.mass * 0.1f;
        rb.setMassProps(b.mass, inertia);
        rb.setCollisionFlags(rb.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT |
                                                        btCollisionObject::CF_KINEMATIC_OBJECT));
        // The ordinary setter will not leave this state, so it is forced; otherwise a body that
        // was kinematic before could never sleep.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.setSleepingThresholds(0.1f, 0.1f);
        // Small fast bodies (a thrown grenade) would pass through thin walls between two steps:
        // sweep them once they move more than half their size in a step.
        if (!b.children.empty()) {
            btVector3 lo, hi;
            // Measured in the shape's own frame, so the body's rotation does not inflate it. A box
            // 0.2 thick at its thinnest is swept beyond 0.1 per step, with a sphere of radius
            // 0.08.
            rb.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 extent = hi - lo;
            const float smallest = std::min({extent.x(), extent.y(), extent.z()});
            rb.setCcdMotionThreshold(smallest * 0.5f);
            rb.setCcdSweptSphereRadius(smallest * 0.4f);
        }
    } else {
        // A mass of zero makes Bullet flag the body static, so the flags are set after this and
        // the kinematic case clears that one again.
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
    // The world-space inertia depends on both the rotation and the mass properties, so it is
    // refreshed once both are final.
    rb.updateInertiaTensor();
    rb.setDamping(dampingFor(b.drag), dampingFor(b.angularDrag));
    if (b.useGravity) {
        // Joining the world hands its gravity to a moving body unless this flag is set, so the
        // choice is made before the body is added.
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    } else {
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0, 0, 0));
    }
    if (!b.children.empty()) {
        // Bullet keeps one friction and one restitution per body, taken here from the first
        // enabled solid collider.
        const ColliderRec& first = colliders[b.children[0]];
        rb.setFriction(first.friction);
        rb.setRestitution(first.bounciness);
    }

    // The group joins the layers of all enabled solid colliders. A body without any gets an empty
    // mask: it still moves in the world but pairs with nothing.
    const LayerMask mask = b.collisionsOff || b.children.empty() ? 0 : rowFor(group);
    world->addRigidBody(&rb, static_cast<int>(group), static_cast<int>(mask));
    if (!b.useGravity) rb.setGravity(btVector3(0, 0, 0));
    b.inWorld = true;
    b.boxUnpadded = true;
    // Marks the body as moved, so its kinematic velocity is derived afresh at the next step.
    b.kinematicStateStep = 0.0f;

    // Trigger objects: one per enabled trigger collider; the others leave the world.
    for (std::uint32_t c : b.colliders) {
        ColliderRec& rec = colliders[c];
        const bool wanted = rec.enabled && rec.isTrigger;
        if (rec.triggerObject && rec.triggerInWorld) {
            // Taken out even when still wanted, because a new layer or body type takes effect only
            // on joining again.
            world->removeCollisionObject(rec.triggerObject.get());
            rec.triggerInWorld = false;
        }
        // An unwanted trigger object is kept outside the world, ready for when its collider is a
        // trigger again.
        if (!wanted) continue;
        if (!rec.triggerObject) {
            rec.triggerObject = std::make_unique<btCollisionObject>();
            rec.triggerObject->setCollisionShape(rec.shape.get());
            // The first index names the body, as on the rigid body, so a query that excludes a
            // body also skips its triggers.
            rec.triggerObject->setUserIndex(static_cast<int>(bodyIndex));
            rec.triggerObject->setUserIndex2(static_cast<int>(c));
        }
        btCollisionObject& t = *rec.triggerObject;
        int flags = btCollisionObject::CF_NO_CONTACT_RESPONSE;
        flags |= b.isStatic() ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
        t.setCollisionFlags(flags);
        // A static trigger only wakes for moving bodies, like any static collider.
        t.forceActivationState(b.isStatic() ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        // Triggers are placed from the pose, not from the rigid body's transform, which also
        // contains the offset.
        t.setWorldTransform(bodyPose * rec.local);
        const int tMask = b.collisionsOff ? 0 : static_cast<int>(rowFor(layerBit(rec.layer)));
        world->addCollisionObject(&t, static_cast<int>(layerBit(rec.layer)), tMask);
        rec.triggerInWorld = true;
        rec.triggerBoxUnpadded = true;
    }
}

// Trigger objects do not follow their body by themselves. After it moves, this puts each one at
// the pose times its local place and then updates its broad-phase box, in that order, since the
// box is made from the transform.
void WorldImpl::syncTriggers(BodyRec& b) {
    if (!b.hasTriggers) return;
    const btTransform bodyPose = pose(b);
    for (std::uint32_t c : b.colliders) {
        ColliderRec& rec = colliders[c];
        if (!rec.triggerObject || !rec.triggerInWorld) continue;
        rec.triggerObject->setWorldTransform(bodyPose * rec.local);
        updateBox(*rec.triggerObject, b, rec.triggerBoxUnpadded);
    }
}

}  // namespace rt::physics
