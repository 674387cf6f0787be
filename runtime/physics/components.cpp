/*
 * Connects scene components to the physics world that the current PhysicsSystem owns. Colliders
 * and rigid bodies don't build anything when enabled; they mark themselves dirty, and syncPending
 * later makes their bodies from shape() and the component's fields. Rigid body calls and queries
 * therefore run that sync before they touch the world, and give a zero, null, false or empty
 * result when there is no system. The character controller takes another path: it owns a mover,
 * gathers motion into it, and copies the mover's position back to the transform after a sweep.
 * World hits are turned back into components through the handle that their collider carries.
 */
#include "runtime/physics/components.h"

#include "runtime/core/game_object.h"
#include "runtime/core/time.h"
#include "runtime/physics/physics_system.h"

#include <cmath>

namespace rt::physics {

// The fields shared by the collider types; each concrete type below takes them in through
// inherit<Collider>() and adds its own.
RT_COMPONENT(Collider) {
    t.field("center", &Collider::center)
        .field("isTrigger", &Collider::isTrigger)
        .field("material", &Collider::material)
        .field("friction", &Collider::friction)
        .field("bounciness", &Collider::bounciness);
}
RT_COMPONENT_NAMED(BoxCollider, "BoxCollider") { t.inherit<Collider>().field("size", &BoxCollider::size); }
RT_COMPONENT_NAMED(SphereCollider, "SphereCollider") { t.inherit<Collider>().field("radius", &SphereCollider::radius); }
RT_COMPONENT_NAMED(CapsuleCollider, "CapsuleCollider") {
    t.inherit<Collider>().field("radius", &CapsuleCollider::radius).field("height", &CapsuleCollider::height);
}
RT_COMPONENT_NAMED(MeshCollider, "MeshCollider") {
    t.inherit<Collider>().field("vertices", &MeshCollider::vertices).field("indices", &MeshCollider::indices);
}
RT_COMPONENT_NAMED(TerrainCollider, "TerrainCollider") {
    t.inherit<Collider>()
        .field("size", &TerrainCollider::size)
        .field("columns", &TerrainCollider::columns)
        .field("rows", &TerrainCollider::rows)
        .field("heights", &TerrainCollider::heights);
}
RT_COMPONENT_NAMED(Rigidbody, "Rigidbody") {
    t.field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("useGravity", &Rigidbody::useGravity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .method("velocity", &Rigidbody::velocity);
}
RT_COMPONENT_NAMED(CharacterController, "CharacterController") {
    t.inherit<Collider>()
        .field("height", &CharacterController::height)
        .field("radius", &CharacterController::radius)
        .field("stepOffset", &CharacterController::stepOffset)
        .field("slopeLimit", &CharacterController::slopeLimit)
        .field("skinWidth", &CharacterController::skinWidth)
        .field("detectCollisions", &CharacterController::detectCollisions)
        .method("IsGrounded", &CharacterController::isGrounded);
}

namespace {

// Null while no physics system is current, so callers test the result before using it.
PhysicsSystem* system() { return PhysicsSystem::current(); }

float maxAbs(const Vector3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

}  // namespace

// ---- colliders ------------------------------------------------------------------------------

void Collider::onEnable() {
    if (auto* s = system()) s->markDirty(*this);
}
void Collider::onDisable() {
    if (auto* s = system()) s->removeCollider(*this);
}
void Collider::onDestroy() {
    if (auto* s = system()) s->removeCollider(*this);
}
// A disabled or inactive collider is skipped: onEnable marks it dirty anyway once it comes back.
void Collider::refresh() {
    if (auto* s = system(); s && isActiveAndEnabled()) s->markDirty(*this);
}

// The nearest rigid body up the hierarchy, as getComponentInParent finds it. A rigid body is
// known by its component type (the class is final), which is far cheaper than a cast of every
// component on the way; an object that has one is then asked as getComponent would be.
Rigidbody* Collider::attachedRigidbody() const {
    const ComponentType& rigidbody = componentType<Rigidbody>();
    for (const Transform* t = &transform(); t; t = t->parent()) {
        const GameObject& g = t->gameObject();
        // An inactive object is passed over, but the walk goes on to its parents, so a body
        // further up can still be found.
        if (!g.activeInHierarchy()) continue;
        for (const auto& c : g.components())
            if (&c->type() == &rigidbody) {
                if (Rigidbody* rb = g.getComponent<Rigidbody>()) return rb;
                // Leaves only the component loop: when getComponent declines the body on this
                // object, the search continues with the parent.
                break;
            }
    }
    return nullptr;
}

// The absolute value keeps a mirrored object's box positive: size (1, 2, 3) under scale (-2, 1, 1)
// gives (2, 2, 3).
ColliderDesc BoxCollider::shape() const {
    ColliderDesc d;
    d.type = ShapeType::Box;
    d.size = glm::abs(size * transform().lossyScale());
    return d;
}

// A sphere can't be stretched, so the largest axis of the scale counts: radius 0.5 under scale (1,
// -3, 2) gives 1.5.
ColliderDesc SphereCollider::shape() const {
    ColliderDesc d;
    d.type = ShapeType::Sphere;
    d.radius = std::fabs(radius) * maxAbs(transform().lossyScale());
    return d;
}

ColliderDesc CapsuleCollider::shape() const {
    ColliderDesc d;
    d.type = ShapeType::Capsule;
    Vector3 s = transform().lossyScale();
    d.radius = std::fabs(radius) * std::max(std::fabs(s.x), std::fabs(s.z));
    d.height = std::max(std::fabs(height * s.y), 2 * d.radius);
    return d;
}

// The scale is baked into the vertices here, so a change of scale reaches the shape only when it
// is built again.
ColliderDesc MeshCollider::shape() const {
    ColliderDesc d;
    d.type = ShapeType::Mesh;
    Vector3 s = transform().lossyScale();
    d.vertices.reserve(vertices.size());
    for (const Vector3& v : vertices) d.vertices.push_back(v * s);
    for (int i : indices)
        if (i >= 0 && size_t(i) < vertices.size()) d.indices.push_back(std::uint32_t(i));
    // Integer division cuts an incomplete last triangle: 7 indices become 7 / 3 * 3 = 6.
    d.indices.resize(d.indices.size() / 3 * 3);
    return d;
}

ColliderDesc TerrainCollider::shape() const {
    ColliderDesc d;
    d.type = ShapeType::HeightField;
    // Only the overall size takes the scale; the samples are handed over as they are, being
    // fractions of that size.
    d.size = size * transform().lossyScale();
    d.columns = columns;
    d.rows = rows;
    d.heights = heights;
    return d;
}

// ---- rigid body -----------------------------------------------------------------------------

void Rigidbody::onEnable() {
    if (auto* s = system()) s->markDirty(*this);
}
void Rigidbody::onDisable() {
    if (auto* s = system()) s->removeRigidbody(*this);
}
void Rigidbody::onDestroy() {
    if (auto* s = system()) s->removeRigidbody(*this);
}

namespace {
// The world with this body's pending bodies made, or null.
World* worldFor(const Rigidbody&) {
    // The sync can give the component its body, so callers must test body_ after this call and not
    // before it. It covers everything pending, not just the body passed in.
    auto* s = system();
    if (!s) return nullptr;
    s->syncPending();
    return &s->world();
}
}  // namespace

// Reads zero when there is no system or no valid body, which a caller can't tell from a body at
// rest.
Vector3 Rigidbody::velocity() const {
    World* w = worldFor(*this);
    return w && body_.valid() ? w->velocity(body_) : Vector3(0);
}
// Without a valid body the value is dropped, not kept for a body made later. The same goes for the
// angular velocity, forces and torques below.
void Rigidbody::setVelocity(const Vector3& v) {
    if (World* w = worldFor(*this); w && body_.valid()) w->setVelocity(body_, v);
}
Vector3 Rigidbody::angularVelocity() const {
    World* w = worldFor(*this);
    return w && body_.valid() ? w->angularVelocity(body_) : Vector3(0);
}
void Rigidbody::setAngularVelocity(const Vector3& v) {
    if (World* w = worldFor(*this); w && body_.valid()) w->setAngularVelocity(body_, v);
}
// The field is set before the sync, so a body made there, or made again below, is built from the
// new value.
void Rigidbody::setKinematic(bool k) {
    isKinematic = k;
    World* w = worldFor(*this);
    if (!w || !body_.valid()) return;
    if (!k && w->bodyType(body_) == BodyType::Kinematic) {
        // Made kinematic, it has no simulated side to switch to: make it again, simulated, where
        // it is now (a ragdoll bone let go when its owner dies).
        auto* s = system();
        // The order matters: the old body goes first, marking queues the component again, and the
        // sync makes the new body at once instead of at the next step. The switch at the end is
        // then not needed.
        s->removeRigidbody(*this);
        s->markDirty(*this);
        s->syncPending();
        return;
    }
    w->setKinematic(body_, k);
}
// The field keeps the mass even when there is no body to give it to.
void Rigidbody::setMass(float m) {
    mass = m;
    if (World* w = worldFor(*this); w && body_.valid()) w->setMass(body_, m);
}
void Rigidbody::addForce(const Vector3& f, ForceMode mode) {
    if (World* w = worldFor(*this); w && body_.valid()) w->addForce(body_, f, mode);
}
void Rigidbody::addForceAtPosition(const Vector3& f, const Vector3& p, ForceMode mode) {
    if (World* w = worldFor(*this); w && body_.valid()) w->addForceAtPosition(body_, f, p, mode);
}
void Rigidbody::addTorque(const Vector3& t, ForceMode mode) {
    if (World* w = worldFor(*this); w && body_.valid()) w->addTorque(body_, t, mode);
}
void Rigidbody::addExplosionForce(float force, const Vector3& position, float radius, float up, ForceMode mode) {
    if (World* w = worldFor(*this); w && body_.valid()) w->addExplosionForce(body_, force, position, radius, up, mode);
}
bool Rigidbody::isSleeping() const {
    World* w = worldFor(*this);
    return w && body_.valid() && w->isSleeping(body_);
}
void Rigidbody::wakeUp() {
    if (World* w = worldFor(*this); w && body_.valid()) w->wakeUp(body_);
}

// ---- character controller -------------------------------------------------------------------

ColliderDesc CharacterController::shape() const {
    ColliderDesc d;
    d.type = ShapeType::Capsule;
    d.radius = radius;
    d.height = height;
    return d;
}

// Makes the mover once and does nothing when it exists or no system is current; sweep calls it
// again, so a controller enabled too early gets its mover later. The fields are read only here,
// which is why later changes go through the setters.
void CharacterController::ensureMover() {
    auto* s = system();
    if (mover_ || !s) return;
    CharacterMoverDesc d;
    d.height = height;
    d.radius = radius;
    d.center = center;
    d.stepOffset = stepOffset;
    d.slopeLimit = slopeLimit;
    d.skinWidth = skinWidth;
    d.layer = gameObject().layer;
    // The handle lets a query hit on the capsule be traced back to this component.
    d.colliderHandle = PhysicsSystem::handleOf(*this);
    mover_ = std::make_unique<CharacterMover>(s->world(), d, transform().position());
    mover_->setDetectCollisions(detectCollisions);
    id_ = mover_->collider();
}

// Replaces the base version, so the controller isn't marked dirty as other colliders are. A mover
// kept from an earlier enable still stands at its old place and is moved to the transform.
void CharacterController::onEnable() {
    ensureMover();
    if (mover_) {
        mover_->setEnabled(true);
        mover_->setPosition(transform().position());
    }
}
void CharacterController::onDisable() {
    if (mover_) mover_->setEnabled(false);
    // Motion not yet swept is dropped, so it can't be played out when the controller is enabled
    // again.
    pendingMotion_ = Vector3(0);
    pending_ = false;
}
void CharacterController::onDestroy() {
    mover_.reset();
    id_ = {};
}

// Queues the controller only on the first addition; later ones just add up. Adding (0, 0, 1) and
// then (1, 0, 0) makes one queue entry and one sweep of (1, 0, 1). While disabled, motion is
// ignored.
void CharacterController::addMotion(const Vector3& motion) {
    auto* s = system();
    if (!s || !isActiveAndEnabled()) return;
    pendingMotion_ += motion;
    if (!pending_) {
        pending_ = true;
        s->queueMove(*this);
    }
}

unsigned CharacterController::flushMotion() {
    if (!pending_) return collisionFlags();
    // A zero request is enough, since sweep adds the pending motion to it.
    return move(Vector3(0));
}

unsigned CharacterController::move(const Vector3& requested) { return sweep(requested, nullptr); }

unsigned CharacterController::move(const Vector3& first, const Vector3& then) { return sweep(first, &then); }

// The path shared by both moves and flushMotion. Pending motion joins the first part only, so with
// a pending (0, 0, 1), a fall of (0, -1, 0) is swept as (0, -1, 1) before the walk. It is used up
// even when the controller turns out to be unable to move and 0 is returned.
unsigned CharacterController::sweep(const Vector3& requested, const Vector3* then) {
    Vector3 motion = requested;
    if (pending_) {
        motion += pendingMotion_;
        pendingMotion_ = Vector3(0);
        pending_ = false;
    }
    ensureMover();
    if (!mover_ || !isActiveAndEnabled()) return 0;
    auto* s = system();
    // Colliders added or changed since the last sync must be in the world before the capsule
    // sweeps against it.
    s->syncPending();
    // The transform may have been placed from outside (spawning, getting out of a car).
    Vector3 here = transform().position();
    // The limit is a squared distance, so it stands for 0.00001 m: an offset of 0.00002 teleports
    // the mover, while one of 0.000005 is taken as rounding and left alone.
    if (math::sqrMagnitude(here - mover_->position()) > 1e-10f) mover_->setPosition(here);
    // The layer is a plain field that announces no change, so it is compared before each move.
    if (gameObject().layer != mover_->settings().layer) mover_->setLayer(gameObject().layer);
    float dt = Time::deltaTime();
    // Keeps the time above zero for the mover's velocity when the frame time is zero.
    dt = dt > 0 ? dt : 1e-6f;
    const unsigned flags = then ? mover_->move(motion, *then, dt) : mover_->move(motion, dt);
    transform().setPosition(mover_->position());
    return flags;
}

// Tells the state after the mover's last move, and false while there is no mover.
bool CharacterController::isGrounded() const { return mover_ && mover_->isGrounded(); }
unsigned CharacterController::collisionFlags() const { return mover_ ? mover_->collisionFlags() : 0; }
Vector3 CharacterController::velocity() const { return mover_ ? mover_->velocity() : Vector3(0); }

// Sets both copies: assigning the field alone wouldn't reach a mover that already exists. The
// centre, radius and collision switch below work the same way.
void CharacterController::setHeight(float h) {
    height = h;
    if (mover_) mover_->setHeight(h);
}
void CharacterController::setCenter(const Vector3& c) {
    center = c;
    if (mover_) mover_->setCenter(c);
}
void CharacterController::setRadius(float r) {
    radius = r;
    if (mover_) mover_->setRadius(r);
}
void CharacterController::setDetectCollisions(bool on) {
    detectCollisions = on;
    if (mover_) mover_->setDetectCollisions(on);
}

// ---- queries --------------------------------------------------------------------------------

World* Physics::world() {
    // Running the sync here lets a query see colliders enabled earlier in the same frame.
    auto* s = system();
    if (!s) return nullptr;
    s->syncPending();
    return &s->world();
}

namespace {

// When the handle leads to no component, collider, rigidbody and transform are null while point,
// normal, distance and material still hold, so callers must test the pointers.
void fill(const RaycastHit& r, HitInfo& out) {
    out.point = r.point;
    out.normal = r.normal;
    out.distance = r.distance;
    out.collider = PhysicsSystem::colliderOf(r.collider, r.colliderHandle);
    out.rigidbody = out.collider ? out.collider->attachedRigidbody() : nullptr;
    out.transform = out.collider ? &out.collider->transform() : nullptr;
    out.material = std::string(r.material);
}

}  // namespace

// On a miss, `hit` is left untouched, so its contents mean something only when true is returned;
// linecast and sphereCast do the same.
bool Physics::raycast(const Vector3& origin, const Vector3& direction, float maxDistance, HitInfo* hit, LayerMask mask,
                      QueryTriggers triggers) {
    World* w = world();
    if (!w) return false;
    RaycastHit r;
    if (!w->raycast(origin, direction, maxDistance, &r, mask, triggers)) return false;
    if (hit) fill(r, *hit);
    return true;
}

std::vector<HitInfo> Physics::raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                         LayerMask mask, QueryTriggers triggers) {
    std::vector<HitInfo> out;
    World* w = world();
    if (!w) return out;
    std::vector<RaycastHit> hits;
    w->raycastAll(origin, direction, maxDistance, hits, mask, triggers);
    out.resize(hits.size());
    // Keeps the world's order and every hit, including those with a null collider.
    for (size_t i = 0; i < hits.size(); ++i) fill(hits[i], out[i]);
    return out;
}

bool Physics::linecast(const Vector3& from, const Vector3& to, HitInfo* hit, LayerMask mask, QueryTriggers triggers) {
    World* w = world();
    if (!w) return false;
    RaycastHit r;
    if (!w->linecast(from, to, &r, mask, triggers)) return false;
    if (hit) fill(r, *hit);
    return true;
}

bool Physics::sphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                         HitInfo* hit, LayerMask mask, QueryTriggers triggers) {
    World* w = world();
    if (!w) return false;
    RaycastHit r;
    if (!w->sphereCast(origin, radius, direction, maxDistance, &r, mask, triggers)) return false;
    if (hit) fill(r, *hit);
    return true;
}

std::vector<Collider*> Physics::overlapSphere(const Vector3& center, float radius, LayerMask mask,
                                              QueryTriggers triggers) {
    std::vector<Collider*> out;
    World* w = world();
    if (!w) return out;
    std::vector<OverlapHit> hits;
    w->overlapSphere(center, radius, hits, mask, triggers);
    // Unlike raycastAll, drops hits that lead to no component, so the returned pointers are not
    // null.
    for (const OverlapHit& h : hits)
        if (auto* c = PhysicsSystem::colliderOf(h.collider, h.colliderHandle)) out.push_back(c);
    return out;
}

void Physics::setLayerCollision(int a, int b, bool collide) { Layers::setCollision(a, b, collide); }

}  // namespace rt::physics
