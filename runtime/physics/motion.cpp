// Pose, mass and velocity of bodies, and the forces that push them.

#include "runtime/physics/bullet_world.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace rt::physics {

namespace {

// Brings p into the shape's own frame, pulls it onto the surface there and takes the result back
// to world space. A point already inside comes back where it was, so a caller measures distance 0
// to it. Shapes without a case of their own also return p.
glm::vec3 closestPointOnShape(const ColliderRec& c, const btTransform& world, const btVector3& p) {
    const btVector3 local = world.invXform(p);
    btVector3 q = local;
    switch (c.type) {
    case ShapeType::Box: {
        // The margin is counted in because Bullet keeps a box's half extents less the margin.
        const btVector3 h = static_cast<const btBoxShape&>(*c.shape).getHalfExtentsWithMargin();
        for (int i = 0; i < 3; ++i) q[i] = std::clamp(local[i], -h[i], h[i]);
        break;
    }
    case ShapeType::Sphere: {
        const float r = static_cast<const btSphereShape&>(*c.shape).getRadius();
        // Only a point outside is normalized, so a point at the very centre never divides by a
        // zero length.
        if (local.length2() > r * r) q = local.normalized() * r;
        break;
    }
    case ShapeType::Capsule: {
        const auto& cap = static_cast<const btCapsuleShape&>(*c.shape);
        const float r = cap.getRadius(), h = cap.getHalfHeight();
        // h is half the straight part, caps left out. The nearest point of that segment acts as
        // the centre of a sphere of radius r. With r 0.5 and h 0.5, local (3, 4.5, 0) gives axis
        // (0, 0.5, 0) and off (3, 4, 0) of length 5, so q is (0.3, 0.9, 0).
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

// ---- Pose, mass and velocity ----------------------------------------------------------------

glm::vec3 World::position(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? toGlm(impl_->pose(*b).getOrigin()) : glm::vec3(0.0f);
}

glm::quat World::rotation(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? toGlm(impl_->pose(*b).getRotation()) : glm::quat(1, 0, 0, 0);
}

// How far a carried body may move before its broad-phase box is made again. A body carried from
// outside (an animated bone, a character, a collider on a walking soldier) moves a little every
// step; a box made to fit would be left, and its pairs searched again, at nearly every step. Half
// a metre lasts a walking soldier about a dozen steps.
constexpr float kCarriedBoxRoom = 0.5f;

// Called when a body is placed. DynamicsWorld::updateAabbs passes over static and carried objects
// whose flag is clear, so for them the box left here is the one the broad phase goes on using.
void WorldImpl::updateBox(btCollisionObject& object, const BodyRec& b, bool& unpadded) {
    if (b.movesByItself() || unpadded) {
        // Bullet's own update: a simulated body is boxed again at every step anyway, and a box
        // never updated yet gets its usual first padding.
        world->updateSingleAabb(&object);
        // Cleared so that updateAabbs does not box the object a second time, and the next move of
        // a carried body can take the roomy path below.
        unpadded = false;
        return;
    }
    btVector3 lo, hi;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
    // The shape's bounds grow by the distance at which Bullet still keeps contacts; without it a
    // pair just short of touching could be missed.
    const btVector3 reach(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    lo -= reach;
    hi += reach;
    const btBroadphaseProxy& proxy = *object.getBroadphaseHandle();
    // Say lo.x to hi.x was 0 to 1 when the box was made, so the proxy spans -0.5 to 1.5. A move of
    // 0.4 gives 0.4 to 1.4 and the box stays; a move of 0.6 gives 0.6 to 1.6, and it is made again
    // as 0.1 to 2.1.
    const bool inside = proxy.m_aabbMin.x() <= lo.x() && proxy.m_aabbMin.y() <= lo.y() &&
                        proxy.m_aabbMin.z() <= lo.z() && hi.x() <= proxy.m_aabbMax.x() &&
                        hi.y() <= proxy.m_aabbMax.y() && hi.z() <= proxy.m_aabbMax.z();
    if (inside) return;
    // Written as a negated "less than" so that a NaN corner lands here too: it fails every
    // comparison, the inside test included.
    if (!((hi - lo).length2() < btScalar(1e12))) {
        world->updateSingleAabb(&object);  // Bullet takes the body out of the step, and says so
        return;
    }
    const btVector3 room(kCarriedBoxRoom, kCarriedBoxRoom, kCarriedBoxRoom);
    broadphase->setAabb(object.getBroadphaseHandle(), lo - room, hi + room, dispatcher.get());
}

// The given pose is that of the body's origin; offset turns it into the transform the rigid body
// keeps. A dead id or a non-finite position changes nothing.
void World::setPose(BodyId id, glm::vec3 position, glm::quat rotation) {
    BodyRec* b = impl_->body(id);
    if (!b || !finite(position)) return;
    impl_->place(*b, toBt(position, glm::normalize(rotation)) * b->offset);
}

// Both transforms get the same value, so the velocity Bullet derives from their difference is zero
// for a carried body. A simulated body keeps the velocity it had.
void WorldImpl::place(BodyRec& b, const btTransform& t) {
    b.rb->setWorldTransform(t);
    b.rb->setInterpolationWorldTransform(t);
    // No step has length zero, so the next saveKinematicState cannot take its early way out and
    // derives the velocity afresh.
    b.kinematicStateStep = 0.0f;
    if (b.movesByItself()) b.rb->activate(true);
    if (b.inWorld) {
        updateBox(*b.rb, b, b.boxUnpadded);
    }
    // World::step syncs triggers only for bodies that move by themselves; those of a carried or
    // static body have to follow here.
    if (b.hasTriggers) syncTriggers(b);
}

void World::setPosition(BodyId id, glm::vec3 position) { setPose(id, position, rotation(id)); }

// The type the body was made with: a dynamic body switched by setKinematic still reads Dynamic.
// isKinematic gives the present state.
BodyType World::bodyType(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    return b ? b->type : BodyType::Static;
}

void World::setKinematic(BodyId id, bool kinematic) {
    BodyRec* b = impl_->body(id);
    if (!b || b->type != BodyType::Dynamic || b->kinematic == kinematic) return;
    // Must come before the zeroing below: a velocity still pending would otherwise be reported by
    // velocityOf, or written over the zeros by a later settleVelocity.
    impl_->settleVelocity(*b);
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
    // The negated test turns away NaN along with zero and negative masses.
    if (!b || !(mass > 0.0f)) return;
    b->mass = mass;
    impl_->rebuild(id.index);
}

void World::setUseGravity(BodyId id, bool useGravity) {
    BodyRec* b = impl_->body(id);
    if (!b || b->useGravity == useGravity) return;
    b->useGravity = useGravity;
    impl_->rebuild(id.index);
    // A sleeping body is not integrated, so without this it would hang where it rests after
    // gravity is turned on.
    b->rb->activate(true);
}

void World::setDrag(BodyId id, float drag, float angularDrag) {
    BodyRec* b = impl_->body(id);
    if (!b) return;
    b->drag = drag;
    b->angularDrag = angularDrag;
    // The record keeps the drag as given; the rigid body gets the damping made from it.
    b->rb->setDamping(dampingFor(drag), dampingFor(angularDrag));
}

glm::vec3 World::velocity(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    if (!b) return glm::vec3(0.0f);
    btVector3 linear, angular;
    // Goes through velocityOf because a carried body's velocity may still be pending; it is worked
    // out for the answer and not stored.
    impl_->velocityOf(*b, linear, angular);
    return toGlm(linear);
}

void World::setVelocity(BodyId id, glm::vec3 v) {
    BodyRec* b = impl_->body(id);
    if (!b || !b->movesByItself() || !finite(v)) return;
    b->rb->setLinearVelocity(toBt(v));
    b->rb->activate(true);
}

glm::vec3 World::angularVelocity(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    if (!b) return glm::vec3(0.0f);
    btVector3 linear, angular;
    impl_->velocityOf(*b, linear, angular);
    return toGlm(angular);
}

void World::setAngularVelocity(BodyId id, glm::vec3 w) {
    BodyRec* b = impl_->body(id);
    if (!b || !b->movesByItself() || !finite(w)) return;
    b->rb->setAngularVelocity(toBt(w));
    b->rb->activate(true);
}

bool World::isSleeping(BodyId id) const {
    const BodyRec* b = impl_->body(id);
    // A carried body reads as awake even though updateActivationState can put it in
    // ISLAND_SLEEPING. WANTS_DEACTIVATION does not count as sleep either.
    return b && b->movesByItself() && b->rb->getActivationState() == ISLAND_SLEEPING;
}

bool World::unmovedSinceLastLook(BodyId id) {
    BodyRec* b = impl_->body(id);
    if (!b) return false;
    // Compared as bits: a zero's sign would carry into the pose.
    auto same = [](const btVector3& a, const btVector3& c) {
        // Three components only: the fourth of a btVector3 is padding and takes no part in the
        // pose.
        return std::memcmp(&a[0], &c[0], 3 * sizeof(btScalar)) == 0;
    };
    const btTransform& t = b->rb->getWorldTransform();
    const btMatrix3x3& m = t.getBasis();
    const btMatrix3x3& l = b->lookedAt.getBasis();
    const bool unmoved = b->looked && same(t.getOrigin(), b->lookedAt.getOrigin()) && same(m[0], l[0]) &&
                         same(m[1], l[1]) && same(m[2], l[2]);
    // When nothing changed, lookedAt already holds these bits.
    if (!unmoved) b->lookedAt = t;
    b->looked = true;
    return unmoved;
}

void World::sleep(BodyId id) {
    BodyRec* b = impl_->body(id);
    if (!b || !b->movesByItself()) return;
    // Cleared so that the body does not take up its old motion when something wakes it.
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
    // Bullet divides by the mass again, which cancels it: 3 m/s² on a mass of 2 is applied as 6 N,
    // and 6 / 2 gives 3 back.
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
    // Bullet takes the arm from the centre of mass, in world axes. A push along the line through
    // that centre gives no spin.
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
    // Inverting the inverse tensor gives the inertia in world axes, which Bullet's own
    // multiplication then cancels. With inertia 4 about the axis, 0.5 rad/s² becomes a torque of
    // 2, and 2 / 4 is 0.5 again.
    case ForceMode::Acceleration: rb.applyTorque(rb.getInvInertiaTensorWorld().inverse() * t); break;
    case ForceMode::VelocityChange:
        rb.applyTorqueImpulse(rb.getInvInertiaTensorWorld().inverse() * t);
        break;
    }
    rb.activate(true);
}

// Finds the collider point nearest the blast, scales the force by its distance and applies it
// there, so an off-centre hit also spins the body. A body out of range is left asleep.
void World::addExplosionForce(BodyId id, float force, glm::vec3 position, float radius,
                              float upwardsModifier, ForceMode mode) {
    WorldImpl& w = *impl_;
    BodyRec* b = w.body(id);
    if (!b || !b->movesByItself() || !finite(position)) return;
    const btRigidBody& rb = *b->rb;
    const btVector3 p = toBt(position);
    // Stands as the answer for a body without colliders.
    glm::vec3 closest = toGlm(rb.getCenterOfMassPosition());
    float best = std::numeric_limits<float>::max();
    // Collider transforms are relative to the body's origin, so they are combined with its pose
    // and not with the rigid body's centre of mass transform.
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
    // At radius 4 and distance 1 the scale is 0.75, so a force of 200 acts as 150. The range check
    // above keeps the scale from going negative.
    const float scale = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
    // Lowering the centre tilts the direction but leaves the strength alone. With the blast at the
    // origin, a modifier of 1 and closest (1, 0, 0), dir is (1, 1, 0): 45 degrees upwards.
    const glm::vec3 centre = position - glm::vec3(0.0f, upwardsModifier, 0.0f);
    glm::vec3 dir = closest - centre;
    // From inside the body the surface gives no direction: push away from its centre instead.
    if (glm::dot(dir, dir) < 1e-10f) dir = toGlm(rb.getCenterOfMassPosition()) - centre;
    // The centre of mass may coincide with the blast centre as well; straight up then keeps
    // normalize from dividing by zero.
    if (glm::dot(dir, dir) < 1e-10f) dir = glm::vec3(0.0f, 1.0f, 0.0f);
    addForceAtPosition(id, glm::normalize(dir) * (force * scale), closest, mode);
}

}  // namespace rt::physics
