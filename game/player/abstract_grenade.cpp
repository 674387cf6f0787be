/*
 * Runs a grenade from its fuse to its removal. Once awake has checked the effect objects, start
 * launches the Countdown routine, which spends _delay frame by frame and then calls Explode; a
 * call by name can get there earlier. Explode detaches and plays the effects, gathers the
 * colliders around the grenade once, gives that same list first to CollidersImpact and then to the
 * derived AbstractImpact, and destroys the grenade last.
 */
#include "game/player/abstract_grenade.h"

#include "runtime/audio/audio_clip.h"
#include "runtime/audio/audio_source.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/time.h"
#include "runtime/physics/components.h"
#include "runtime/render/particles.h"

RT_COMPONENT(AbstractGrenade) {
    using G = AbstractGrenade;
    t.field("_delay", &G::_delay)
        .field("_explosionRadius", &G::_explosionRadius)
        .field("_explosionForce", &G::_explosionForce)
        .field("_explosionParticle", &G::_explosionParticle)
        .field("_explosionSound", &G::_explosionSound)
        .method("Delay", &G::Delay)
        .method("Explode", &G::Explode)
        .method("OnValidate", &G::OnValidate);
}

void AbstractGrenade::awake() { OnValidate(); }

void AbstractGrenade::OnValidate() {
    // An unset effect is accepted silently; one that is set but lacks its component is logged and
    // dropped, so Explode skips it.
    if (rt::GameObject* p = _explosionParticle.get(); p && !p->getComponent<rt::render::ParticleSystem>()) {
        rt::log::error("Grenade: ExplosionEffect GameObject has to have ParticleSystem component.");
        _explosionParticle = nullptr;
    }
    if (rt::GameObject* s = _explosionSound.get(); s && !s->getComponent<rt::audio::AudioSource>()) {
        rt::log::error("Grenade: ExplosionSound GameObject has to have AudioSource component.");
        _explosionSound = nullptr;
    }
}

// start() comes just before the first update, so the first frame's time already counts.
void AbstractGrenade::start() { startRoutine(Countdown()); }

rt::Routine AbstractGrenade::Countdown() {
    while (_delay > 0) {
        // The field itself is used up, so Delay() gives the time left. With 0.02 left, a frame of
        // 0.03 ends the loop at -0.01.
        _delay -= rt::Time::deltaTime();
        co_await rt::nextFrame();
    }
    Explode();
}

void AbstractGrenade::Explode() {
    // Called by name too: a grenade blows up once.
    if (_exploded) return;
    // Set before the effects and impacts, so that a nested call returns at once.
    _exploded = true;

    if (rt::GameObject* blast = _explosionParticle.get()) {
        // Unparented so that it outlives the grenade destroyed below.
        blast->transform().setParent(nullptr, true);
        if (auto* particles = blast->getComponent<rt::render::ParticleSystem>()) {
            particles->play();
            rt::destroy(blast, particles->duration);
        }
    }
    if (rt::GameObject* bang = _explosionSound.get()) {
        bang->transform().setParent(nullptr, true);
        if (auto* source = bang->getComponent<rt::audio::AudioSource>()) {
            // Heard whatever the sound-effects switch says.
            source->play();
            const rt::audio::AudioClip* clip = source->clip.get();
            rt::destroy(bang, clip ? float(clip->clip.length()) : 0.0f);
        }
    }

    const rt::Vector3 centre = transform().position();
    const std::vector<rt::physics::Collider*> nearby =
        rt::physics::Physics::overlapSphere(centre, _explosionRadius, rt::physics::kAllLayers);
    CollidersImpact(nearby);
    AbstractImpact(nearby);
    rt::destroy(&gameObject());
}

void AbstractGrenade::CollidersImpact(const std::vector<rt::physics::Collider*>& colliders) {
    for (rt::physics::Collider* c : colliders) {
        if (!c) continue;
        if (auto* body = c->gameObject().getComponent<rt::physics::Rigidbody>())
            body->addExplosionForce(_explosionForce, transform().position(), _explosionRadius);
    }
}
