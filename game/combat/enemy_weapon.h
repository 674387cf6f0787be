#pragma once
// The gun an enemy holds, as configured. Only its fields are here so far: the enemy's settings
// and the authored templates refer to it; firing comes with the enemy's shooting.

#include "runtime/audio/audio_source.h"
#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/object.h"
#include "runtime/core/transform.h"
#include "runtime/render/particles.h"

class EnemyWeapon : public rt::Component {
public:
    rt::Ref<rt::GameObject> BulletPrefab;  // must carry an EnemyBullet
    rt::Ref<rt::Transform> BulletPosition;  // the muzzle
    float ShootFrequency = 0.14f;          // seconds between two shots at the least
    rt::Ref<rt::audio::AudioSource> FireSound;
    rt::Ref<rt::render::ParticleSystem> FireParticleSystem;

    bool CanShoot() const { return _canShoot; }

private:
    friend struct EnemyWeaponFields;
    bool _canShoot = true;
};
