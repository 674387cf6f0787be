/*
 * Fires one bullet and then holds the gun back for a while. Fire clears _canShoot and starts
 * CoolDown, which sets it again; in between, CanShoot tells the caller to wait. Fire does not test
 * the flag itself, so keeping to the rate of fire is up to the caller.
 */
#include "game/combat/enemy_weapon.h"

#include "game/combat/enemy_bullet.h"
#include "game/meta/music_manager.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"

struct EnemyWeaponFields {
    static void describe(rt::ComponentBuilder<EnemyWeapon>& t) {
        using W = EnemyWeapon;
        t.field("BulletPrefab", &W::BulletPrefab)
            .field("BulletPosition", &W::BulletPosition)
            .field("ShootFrequency", &W::ShootFrequency)
            .field("FireSound", &W::FireSound)
            .field("FireParticleSystem", &W::FireParticleSystem)
            .stateField("_canShoot", &W::_canShoot)
            .method("CanShoot", &W::CanShoot)
            .method("Fire", &W::Fire);
    }
};

RT_COMPONENT(EnemyWeapon) { EnemyWeaponFields::describe(t); }

void EnemyWeapon::Fire(rt::Vector3 positionWhereToFire) {
    // Cleared before the checks below, so a shot that fails for want of a muzzle or prefab still
    // costs a full cooldown.
    _canShoot = false;
    startRoutine(CoolDown());

    if (MusicManager::IsSfx()) {
        if (rt::audio::AudioSource* sound = FireSound.get()) {
            sound->stop();
            sound->play();
        }
    }
    // The flash is not a sound effect: it shows whatever the sound setting.
    if (rt::render::ParticleSystem* flash = FireParticleSystem.get()) {
        flash->stop();
        flash->play();
    }

    rt::Transform* muzzle = BulletPosition.get();
    if (!muzzle) {
        rt::log::error("EnemyWeapon: BulletPosition is not set on {}.", gameObject().name);
        return;
    }
    // Turned before the bullet is made, because the bullet takes the muzzle's rotation as its own.
    muzzle->lookAt(positionWhereToFire);

    const rt::GameObject* prefab = BulletPrefab.get();
    if (!prefab) {
        rt::log::error("EnemyWeapon: BulletPrefab is not set on {}.", gameObject().name);
        return;
    }
    rt::GameObject* bullet = rt::instantiate(*prefab, muzzle->position(), muzzle->rotation());
    if (EnemyBullet* b = bullet->getComponent<EnemyBullet>()) b->MasterOfBullet = &transform();
}

rt::Routine EnemyWeapon::CoolDown() {
    co_await rt::waitSeconds(ShootFrequency);
    _canShoot = true;
}
