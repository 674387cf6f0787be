#pragma once
// The gun an enemy holds. The enemy decides when and where to shoot; the gun keeps the rate of
// fire, plays the shot's sound and flash, and stamps each bullet with its own transform so that
// the player's hit marker can point back at it.
//
// States: ready (_canShoot) -> Fire -> cooling down for ShootFrequency seconds of game time ->
// ready.

#include "runtime/audio/audio_source.h"
#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"
#include "runtime/core/transform.h"
#include "runtime/render/particles.h"

class EnemyWeapon : public rt::Component {
public:
    rt::Ref<rt::GameObject> BulletPrefab;  // must carry an EnemyBullet
    rt::Ref<rt::Transform> BulletPosition;  // the muzzle, turned towards the target on each shot
    float ShootFrequency = 0.14f;          // seconds between two shots at the least
    rt::Ref<rt::audio::AudioSource> FireSound;
    rt::Ref<rt::render::ParticleSystem> FireParticleSystem;

    bool CanShoot() const { return _canShoot; }
    // Fires one bullet at `positionWhereToFire`; the enemy calls it only while CanShoot.
    void Fire(rt::Vector3 positionWhereToFire);

private:
    friend struct EnemyWeaponFields;
    rt::Routine CoolDown();

    bool _canShoot = true;
};
