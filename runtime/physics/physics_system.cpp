#include "runtime/physics/physics_system.h"

#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/layers.h"

#include <algorithm>
#include <optional>

namespace rt::physics {

namespace {

PhysicsSystem* g_current = nullptr;

SubsystemRegistrar registrar{"physics", 100, [] { return std::unique_ptr<Subsystem>(new PhysicsSystem); }};

// The system's lists hold only ids of components of the list's type, and an id names one object
// for good, so what is found under one is of that type.
template <class T> T* live(ObjectId id) { return static_cast<T*>(Object::find(id)); }

// Whether two world poses make the same matrix: the position, and the turn (a rotation and its
// negation are the same turn).
bool samePose(const Vector3& p, const Quaternion& q, const Vector3& lastP, const Quaternion& lastQ) {
    if (p != lastP) return false;
    return q == lastQ || glm::mat3_cast(q) == glm::mat3_cast(lastQ);
}

void forget(std::vector<ObjectId>& list, ObjectId id) { std::erase(list, id); }

}  // namespace

PhysicsSystem::PhysicsSystem() { g_current = this; }

PhysicsSystem::~PhysicsSystem() {
    if (g_current == this) g_current = nullptr;
}

PhysicsSystem* PhysicsSystem::current() { return g_current; }

std::uint64_t PhysicsSystem::handleOf(const Object& o) {
    return (std::uint64_t(o.id().index) << 32) | o.id().generation;
}

Object* PhysicsSystem::objectOf(std::uint64_t handle) {
    return Object::find(ObjectId{std::uint32_t(handle >> 32), std::uint32_t(handle & 0xffffffffu)});
}

Collider* PhysicsSystem::colliderOf(ColliderId collider, std::uint64_t handle) {
    Object* o = objectOf(handle);
    PhysicsSystem* s = g_current;
    if (!o || !s || !collider.valid()) return dynamic_cast<Collider*>(o);
    if (collider.index >= s->colliderKinds_.size()) s->colliderKinds_.resize(collider.index + 1);
    ColliderKind& kind = s->colliderKinds_[collider.index];
    if (!(kind.id == collider) || kind.handle != handle) kind = {collider, handle, dynamic_cast<Collider*>(o) != nullptr};
    return kind.isCollider ? static_cast<Collider*>(o) : nullptr;
}

void PhysicsSystem::markDirty(Collider& c) {
    if (std::find(dirtyColliders_.begin(), dirtyColliders_.end(), static_cast<const Object&>(c).id()) == dirtyColliders_.end())
        dirtyColliders_.push_back(static_cast<const Object&>(c).id());
}

void PhysicsSystem::markDirty(Rigidbody& rb) {
    ObjectId id = static_cast<const Object&>(rb).id();
    if (std::find(dirtyBodies_.begin(), dirtyBodies_.end(), id) == dirtyBodies_.end()) dirtyBodies_.push_back(id);
}

void PhysicsSystem::removeCollider(Collider& c) {
    if (c.id_.valid()) world_.removeCollider(c.id_);
    if (c.staticBody_.valid()) world_.destroyBody(c.staticBody_);
    c.id_ = {};
    c.staticBody_ = {};
    c.owner_ = nullptr;
    forget(colliders_, static_cast<const Object&>(c).id());
    forget(dirtyColliders_, static_cast<const Object&>(c).id());
}

void PhysicsSystem::removeRigidbody(Rigidbody& rb) {
    ObjectId id = static_cast<const Object&>(rb).id();
    forget(bodies_, id);
    forget(dirtyBodies_, id);
    if (!rb.body_.valid()) return;
    // Its colliders go back to being static ones.
    for (ObjectId cid : std::vector<ObjectId>(colliders_)) {
        Collider* c = live<Collider>(cid);
        if (c && c->owner_ == &rb) {
            removeCollider(*c);
            if (c->isActiveAndEnabled()) markDirty(*c);
        }
    }
    world_.destroyBody(rb.body_);
    rb.body_ = {};
}

void PhysicsSystem::createBody(Rigidbody& rb) {
    if (rb.body_.valid() || !rb.isActiveAndEnabled()) return;
    BodyDesc d;
    d.type = rb.isKinematic ? BodyType::Kinematic : BodyType::Dynamic;
    d.position = rb.transform().position();
    d.rotation = rb.transform().rotation();
    d.mass = rb.mass;
    d.drag = rb.drag;
    d.angularDrag = rb.angularDrag;
    d.useGravity = rb.useGravity;
    d.userHandle = handleOf(rb);
    rb.body_ = world_.createBody(d);
    rb.lastPosition_ = rb.transform().position();
    rb.lastRotation_ = rb.transform().rotation();
    rb.lastPoseVersion_ = rb.transform().poseVersion();
    bodies_.push_back(static_cast<const Object&>(rb).id());
    // Colliders already attached statically below it join it now.
    for (ObjectId cid : std::vector<ObjectId>(colliders_)) {
        Collider* c = live<Collider>(cid);
        if (c && !c->owner_ && c->transform().isChildOf(rb.transform()) && c->attachedRigidbody() == &rb) {
            removeCollider(*c);
            markDirty(*c);
        }
    }
}

void PhysicsSystem::attach(Collider& c) {
    if (c.id_.valid()) removeCollider(c);
    // A character controller brings its own body: the capsule mover.
    if (!c.isActiveAndEnabled() || dynamic_cast<CharacterController*>(&c)) return;
    ColliderDesc d = c.shape();
    d.center += c.center * c.transform().lossyScale();
    d.isTrigger = c.isTrigger;
    d.layer = c.gameObject().layer;
    d.material = PhysicMaterial{c.material, c.friction, c.bounciness};
    d.userHandle = handleOf(c);
    Rigidbody* rb = c.attachedRigidbody();
    if (rb) createBody(*rb);
    if (rb && rb->body_.valid()) {
        // Place the collider in the body's space.
        Transform& bt = rb->transform();
        glm::quat inv = glm::inverse(bt.rotation());
        d.center = inv * (c.transform().position() + c.transform().rotation() * d.center - bt.position());
        d.rotation = inv * c.transform().rotation() * d.rotation;
        c.id_ = world_.addCollider(rb->body_, d);
        c.owner_ = rb;
    } else {
        BodyDesc b;
        b.type = BodyType::Static;
        b.position = c.transform().position();
        b.rotation = c.transform().rotation();
        b.userHandle = 0;
        c.staticBody_ = world_.createBody(b);
        c.id_ = world_.addCollider(c.staticBody_, d);
    }
    c.lastPosition_ = c.transform().position();
    c.lastRotation_ = c.transform().rotation();
    c.lastPoseVersion_ = c.transform().poseVersion();
    c.lastLayer_ = c.gameObject().layer;
    colliders_.push_back(static_cast<const Object&>(c).id());
}

void PhysicsSystem::followLayerCollisions() {
    if (layerCollisionVersion_ == Layers::collisionVersion()) return;
    layerCollisionVersion_ = Layers::collisionVersion();
    for (int a = 0; a < Layers::kCount; ++a)
        for (int b = a; b < Layers::kCount; ++b) world_.setLayerCollision(a, b, Layers::collide(a, b));
}

void PhysicsSystem::syncPending() {
    followLayerCollisions();
    if (dirtyBodies_.empty() && dirtyColliders_.empty()) return;
    std::vector<ObjectId> bodies;
    bodies.swap(dirtyBodies_);
    for (ObjectId id : bodies)
        if (Rigidbody* rb = live<Rigidbody>(id)) createBody(*rb);
    std::vector<ObjectId> colliders;
    colliders.swap(dirtyColliders_);
    for (ObjectId id : colliders)
        if (Collider* c = live<Collider>(id)) attach(*c);
}

// Only transforms whose pose may have changed since the last look are read: level geometry and
// bodies at rest cost nothing here.
void PhysicsSystem::syncPoses() {
    for (ObjectId id : colliders_) {
        Collider* c = live<Collider>(id);
        if (!c) continue;
        const GameObject& g = c->gameObject();
        if (g.layer != c->lastLayer_) {
            world_.setColliderLayer(c->id_, g.layer);
            c->lastLayer_ = g.layer;
        }
        if (!c->staticBody_.valid()) continue;
        const Transform& t = g.transform();  // inline: most colliders are level geometry at rest
        if (t.poseVersion() == c->lastPoseVersion_) continue;
        const Vector3 position = t.position();
        const Quaternion rotation = t.rotation();
        c->lastPoseVersion_ = t.poseVersion();
        if (!samePose(position, rotation, c->lastPosition_, c->lastRotation_)) {
            world_.setPose(c->staticBody_, position, rotation);
            c->lastPosition_ = position;
            c->lastRotation_ = rotation;
        }
    }
    for (ObjectId id : bodies_) {
        Rigidbody* rb = live<Rigidbody>(id);
        if (!rb || !rb->body_.valid()) continue;
        // Moved from outside since the last step (a kinematic body, or a teleport).
        const Transform& t = rb->transform();
        if (t.poseVersion() == rb->lastPoseVersion_) continue;
        const Vector3 position = t.position();
        const Quaternion rotation = t.rotation();
        rb->lastPoseVersion_ = t.poseVersion();
        if (!samePose(position, rotation, rb->lastPosition_, rb->lastRotation_)) {
            world_.setPose(rb->body_, position, rotation);
            rb->lastPosition_ = position;
            rb->lastRotation_ = rotation;
        }
    }
}

void PhysicsSystem::writeBack() {
    for (ObjectId id : bodies_) {
        Rigidbody* rb = live<Rigidbody>(id);
        if (!rb || !rb->body_.valid() || rb->isKinematic) continue;
        // A body that has not moved since the last write, its transform untouched since, would be
        // given the very pose it holds: a parked car and its wheels' transforms are left alone.
        const bool unmoved = world_.unmovedSinceLastLook(rb->body_);
        if (unmoved && rb->transform().poseVersion() == rb->writtenPoseVersion_) continue;
        rb->transform().setPosition(world_.position(rb->body_));
        rb->transform().setRotation(world_.rotation(rb->body_));
        rb->lastPosition_ = rb->transform().position();
        rb->lastRotation_ = rb->transform().rotation();
        rb->lastPoseVersion_ = rb->transform().poseVersion();
        rb->writtenPoseVersion_ = rb->lastPoseVersion_;
    }
}

bool PhysicsSystem::listens(const Component& c) {
    auto [it, added] = listenerTypes_.try_emplace(&c.type(), false);
    if (added) it->second = dynamic_cast<const ContactListener*>(&c) != nullptr;
    return it->second;
}

// The components that hear about a collider's contacts: those on its object, and those on its
// rigid body's object when that is another one.
template <class Fn> void PhysicsSystem::toListeners(Collider& c, Fn&& fn) {
    auto visit = [&](GameObject& g) {
        for (size_t i = 0; i < g.components().size(); ++i) {
            Component& component = *g.components()[i];
            if (listens(component) && component.isActiveAndEnabled())
                fn(*dynamic_cast<ContactListener*>(&component));
        }
    };
    visit(c.gameObject());
    if (Rigidbody* rb = c.attachedRigidbody(); rb && &rb->gameObject() != &c.gameObject()) visit(rb->gameObject());
}

void PhysicsSystem::dispatch() {
    // Copies: listeners may add or remove colliders, which changes the world's lists. Destruction
    // waits for the end of the frame, so both colliders of a pair live through their calls. The
    // copies keep their storage from step to step.
    contactsCopy_.assign(world_.contactEvents().begin(), world_.contactEvents().end());
    for (const ContactEvent& e : contactsCopy_) {
        Collider* a = colliderOf(e.colliderA, e.colliderHandleA);
        Collider* b = colliderOf(e.colliderB, e.colliderHandleB);
        if (!a || !b) continue;
        auto deliver = [&](Collider& self, Collider& other, Vector3 normal, Vector3 rel) {
            // Made for the first listener: most contacts have none.
            std::optional<Collision> col;
            toListeners(self, [&](ContactListener& l) {
                if (!col) col = Collision{&other, other.attachedRigidbody(), &other.gameObject(), e.point, normal, rel};
                switch (e.phase) {
                    case EventPhase::Begin: l.onCollisionEnter(*col); break;
                    case EventPhase::Stay: l.onCollisionStay(*col); break;
                    case EventPhase::End: l.onCollisionExit(*col); break;
                }
            });
        };
        deliver(*a, *b, e.normal, e.relativeVelocity);
        deliver(*b, *a, -e.normal, -e.relativeVelocity);
    }
    triggersCopy_.assign(world_.triggerEvents().begin(), world_.triggerEvents().end());
    for (const ContactEvent& e : triggersCopy_) {
        Collider* a = colliderOf(e.colliderA, e.colliderHandleA);
        Collider* b = colliderOf(e.colliderB, e.colliderHandleB);
        if (!a || !b) continue;
        auto deliver = [&](Collider& self, Collider& other) {
            toListeners(self, [&](ContactListener& l) {
                switch (e.phase) {
                    case EventPhase::Begin: l.onTriggerEnter(other); break;
                    case EventPhase::Stay: l.onTriggerStay(other); break;
                    case EventPhase::End: l.onTriggerExit(other); break;
                }
            });
        };
        deliver(*a, *b);
        deliver(*b, *a);
    }
}

void PhysicsSystem::queueMove(CharacterController& c) { pendingMoves_.push_back(static_cast<const Object&>(c).id()); }

void PhysicsSystem::flushMoves() {
    if (pendingMoves_.empty()) return;
    movesScratch_.swap(pendingMoves_);
    for (ObjectId id : movesScratch_)
        if (auto* c = live<CharacterController>(id)) c->flushMotion();
    movesScratch_.clear();
}

// After every animation pass, so root motion and the moves made in the frame's updates go
// through one sweep, and before the inverse kinematics reads where the characters stand.
void PhysicsSystem::inverseKinematics() { flushMoves(); }

void PhysicsSystem::fixedStep(float dt) {
    flushMoves();
    syncPending();
    syncPoses();
    world_.step(dt);
    writeBack();
    dispatch();
}

}  // namespace rt::physics
