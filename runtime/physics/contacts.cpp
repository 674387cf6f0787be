// Stepping, and the contact and trigger events of each step: which pairs touch, and whether
// they began, stayed or ended.

#include "runtime/physics/bullet_world.h"

#include <algorithm>
#include <cmath>

namespace rt::physics {

// ---- Stepping and events --------------------------------------------------------------------

void DynamicsWorld::updateAabbs() {
    // In Bullet's order, so that the broad phase finds new pairs in the same order as before.
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        const int body = o->getUserIndex(), collider = o->getUserIndex2();
        if (!o->isStaticOrKinematicObject() || body < 0) {
            updateSingleAabb(o);
            continue;
        }
        bool& unpadded = collider >= 0 ? w.colliders[std::size_t(collider)].triggerBoxUnpadded
                                       : w.bodies[std::size_t(body)].boxUnpadded;
        if (unpadded) {
            updateSingleAabb(o);
            unpadded = false;
        }
    }
}

void DynamicsWorld::computeOverlappingPairs() {
    // The broad phase sends boxes left alone for a step to its resting tree at the stage change
    // it makes here; staying at one stage keeps them all where an update would have kept them.
    const int stage = broadphase.m_stageCurrent;
    btDiscreteDynamicsWorld::computeOverlappingPairs();
    broadphase.m_stageCurrent = stage;
}

void DynamicsWorld::saveKinematicState(btScalar dt) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* rb = m_nonStaticRigidBodies[i];
        if (!rb->isKinematicObject() || rb->getActivationState() == ISLAND_SLEEPING) continue;
        const int index = rb->getUserIndex();
        if (index < 0) {
            rb->saveKinematicState(dt);
            continue;
        }
        BodyRec& b = w.bodies[std::size_t(index)];
        if (b.kinematicStateStep == dt) continue;
        b.kinematicStateStep = dt;
        // A body that may fall asleep has its velocity read by Bullet's sleep test at every step.
        if (rb->getActivationState() != DISABLE_DEACTIVATION) {
            w.settleVelocity(b);
            rb->saveKinematicState(dt);
            continue;
        }
        // Kept in the other slot: the current one may be what this step's events read as the
        // velocity before it.
        b.move ^= 1;
        BodyRec::KinematicMove& m = b.moves[std::size_t(b.move)];
        m.from = rb->getInterpolationWorldTransform();
        m.to = rb->getWorldTransform();
        m.step = dt;
        b.velocityPending = true;
        rb->setInterpolationWorldTransform(m.to);  // as Bullet's derivation leaves it
    }
}

void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
    // The solver reads the velocity of every body in a manifold or a constraint it is given: a
    // carried body meeting a simulated one has its velocity derived first. Settling more bodies
    // than the solver reads changes nothing.
    auto settle = [this](const btCollisionObject& o) {
        if (const int index = o.getUserIndex(); index >= 0) w.settleVelocity(w.bodies[std::size_t(index)]);
    };
    for (int i = 0; i < m_dispatcher1->getNumManifolds(); ++i) {
        const btPersistentManifold* m = m_dispatcher1->getManifoldByIndexInternal(i);
        settle(*m->getBody0());
        settle(*m->getBody1());
    }
    for (int i = 0; i < m_constraints.size(); ++i) {
        settle(m_constraints[i]->getRigidBodyA());
        settle(m_constraints[i]->getRigidBodyB());
    }
    btDiscreteDynamicsWorld::solveConstraints(info);
}

void DynamicsWorld::updateActivationState(btScalar dt) {
    // Bullet's own pass, less the bodies with deactivation off, on which each of its steps is a
    // no-op: their timer does not run, they never want to sleep and their state stays.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getActivationState() == DISABLE_DEACTIVATION) continue;
        body->updateDeactivation(dt);
        if (body->wantsSleeping()) {
            if (body->isStaticOrKinematicObject()) {
                body->setActivationState(ISLAND_SLEEPING);
            } else {
                if (body->getActivationState() == ACTIVE_TAG) body->setActivationState(WANTS_DEACTIVATION);
                if (body->getActivationState() == ISLAND_SLEEPING) {
                    body->setAngularVelocity(btVector3(0, 0, 0));
                    body->setLinearVelocity(btVector3(0, 0, 0));
                }
            }
        } else {
            body->setActivationState(ACTIVE_TAG);
        }
    }
}

void WorldImpl::deriveVelocity(const BodyRec::KinematicMove& m, btVector3& linear, btVector3& angular) const {
    deriver->setInterpolationWorldTransform(m.from);
    deriver->setWorldTransform(m.to);
    deriver->saveKinematicState(m.step);
    linear = deriver->getLinearVelocity();
    angular = deriver->getAngularVelocity();
}

void WorldImpl::velocityOf(const BodyRec& b, btVector3& linear, btVector3& angular) const {
    if (b.velocityPending) {
        deriveVelocity(b.moves[std::size_t(b.move)], linear, angular);
    } else {
        linear = b.rb->getLinearVelocity();
        angular = b.rb->getAngularVelocity();
    }
}

void WorldImpl::settleVelocity(BodyRec& b) {
    if (!b.velocityPending) return;
    b.velocityPending = false;
    btVector3 linear, angular;
    deriveVelocity(b.moves[std::size_t(b.move)], linear, angular);
    btRigidBody& rb = *b.rb;
    rb.setLinearVelocity(linear);
    rb.setAngularVelocity(angular);
    rb.setInterpolationLinearVelocity(linear);
    rb.setInterpolationAngularVelocity(angular);
}

void World::step(float dt) {
    WorldImpl& w = *impl_;
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    // Contacts report the velocity of the impact, from before the solver resolved it.
    for (BodyRec& b : w.bodies) {
        if (!b.alive || b.isStatic()) continue;  // a static body keeps its zero velocities
        if (b.velocityPending) {
            b.beforeStepMove = b.move;
            continue;
        }
        b.beforeStepMove = -1;
        b.linearBeforeStep = b.rb->getLinearVelocity();
        b.angularBeforeStep = b.rb->getAngularVelocity();
    }
    w.dispatcher->nearTouches.clear();
    w.world->stepSimulation(dt, 0, dt);
    for (BodyRec& b : w.bodies)
        if (b.alive && b.hasTriggers && b.movesByItself()) w.syncTriggers(b);
    w.collectEvents();
}

const std::vector<ContactEvent>& World::contactEvents() const { return impl_->contactEvents; }
const std::vector<ContactEvent>& World::triggerEvents() const { return impl_->triggerEvents; }
int World::pairCount() const { return impl_->broadphase->getOverlappingPairCache()->getNumOverlappingPairs(); }

float WorldImpl::touchingDistance(std::uint32_t body0, std::uint32_t body1) const {
    return std::max({kTouchingDistance, bodies[body0].touchReach, bodies[body1].touchReach});
}

void WorldImpl::collectEvents() {
    pairs.clear();
    // The pair of two objects touching at `cp` (A on o0), found as the `order`-th of the step.
    auto consider = [this](const btCollisionObject* o0, const btCollisionObject* o1, const btManifoldPoint& cp,
                           int order) {
        const int b0 = o0->getUserIndex(), b1 = o1->getUserIndex();
        if (b0 < 0 || b1 < 0 || b0 == b1) return;
        const BodyRec& body0 = bodies[b0];
        const BodyRec& body1 = bodies[b1];
        const bool t0 = o0->getUserIndex2() >= 0, t1 = o1->getUserIndex2() >= 0;
        const bool trigger = t0 || t1;
        if (trigger ? (body0.isStatic() && body1.isStatic())
                    : !(body0.movesByItself() || body1.movesByItself()))
            return;

        // For triggers, side a is the trigger.
        const bool swap = trigger && !t0;
        const btCollisionObject* oa = swap ? o1 : o0;
        const btCollisionObject* ob = swap ? o0 : o1;
        std::uint32_t ca, cb;
        if (!colliderFor(oa, swap ? cp.m_index1 : cp.m_index0, ca) ||
            !colliderFor(ob, swap ? cp.m_index0 : cp.m_index1, cb))
            return;

        PairRecord rec;
        rec.first = std::min(o0, o1);
        rec.second = std::max(o0, o1);
        rec.trigger = trigger;
        rec.order = order;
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
            if (b.beforeStepMove < 0) return b.linearBeforeStep + b.angularBeforeStep.cross(r);
            btVector3 linear, angular;
            deriveVelocity(b.moves[std::size_t(b.beforeStepMove)], linear, angular);
            return linear + angular.cross(r);
        };
        e.relativeVelocity = toGlm(velocityAt(bodies[colliders[ca].body]) - velocityAt(bodies[colliders[cb].body]));

        pairs.push_back(rec);
    };

    const int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const int b0 = o0->getUserIndex(), b1 = o1->getUserIndex();
        if (b0 < 0 || b1 < 0 || b0 == b1) continue;
        const bool trigger = o0->getUserIndex2() >= 0 || o1->getUserIndex2() >= 0;

        // A point still apart counts once the solver pushed on it: that is the impact step.
        // Triggers keep the usual distance: a mover's skin is about solid things.
        const float touching = trigger ? kTouchingDistance : touchingDistance(std::uint32_t(b0), std::uint32_t(b1));
        int deepest = -1;
        for (int k = 0; k < n; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (p.getDistance() > touching && p.getAppliedImpulse() <= 0) continue;
            if (deepest < 0 || p.getDistance() < m->getContactPoint(deepest).getDistance()) deepest = k;
        }
        if (deepest >= 0) consider(o0, o1, m->getContactPoint(deepest), i);
    }
    // Points within a mover's skin that Bullet did not keep in a manifold. They come after every
    // manifold, so a pair that has both keeps its manifold's point.
    for (std::size_t k = 0; k < dispatcher->nearTouches.size(); ++k) {
        const NearTouch& t = dispatcher->nearTouches[k];
        consider(t.body0, t.body1, t.point, manifolds + int(k));
    }
    // Several manifolds can join the same two objects (compound children): keep one.
    // Sorted in place (a stable sort would take a buffer every step); the manifold order breaks
    // ties, so the first manifold of a key is the one kept, as before.
    std::sort(pairs.begin(), pairs.end(), [](const PairRecord& a, const PairRecord& b) { return a.before(b); });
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
