#pragma once
// A live grenade: it counts down from its first frame (in the hand or in the air) and then
// explodes: the blast and the bang are let go to play out on their own, every rigid body in the
// radius is pushed, the derived grenade deals with what it caught, and the grenade is gone.

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"

#include <vector>

namespace rt::physics {
class Collider;
}

class AbstractGrenade : public rt::Component {
public:
    float Delay() const { return _delay; }
    float ExplosionRadius() const { return _explosionRadius; }

    void Explode();
    void CollidersImpact(const std::vector<rt::physics::Collider*>& colliders);
    // What the blast does to what it caught, beyond the push.
    virtual void AbstractImpact(const std::vector<rt::physics::Collider*>& nearbyColliders) = 0;

    // Clears an effect object that lacks its effect, with the fixed sentence.
    void OnValidate();

    void awake() override;
    void start() override;

    // ---- configured, in the order the authored data has them; public for the field registry
    float _delay = 5;  // seconds left; read it through Delay()
    float _explosionRadius = 5;
    float _explosionForce = 10;
    rt::Ref<rt::GameObject> _explosionParticle;
    rt::Ref<rt::GameObject> _explosionSound;

private:
    rt::Routine Countdown();
    bool _exploded = false;
};
