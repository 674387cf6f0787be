#include "game/combat/enemy_weapon.h"

struct EnemyWeaponFields {
    static void describe(rt::ComponentBuilder<EnemyWeapon>& t) {
        using W = EnemyWeapon;
        t.field("BulletPrefab", &W::BulletPrefab)
            .field("BulletPosition", &W::BulletPosition)
            .field("ShootFrequency", &W::ShootFrequency)
            .field("FireSound", &W::FireSound)
            .field("FireParticleSystem", &W::FireParticleSystem)
            .field("_canShoot", &W::_canShoot)
            .method("CanShoot", &W::CanShoot);
    }
};

RT_COMPONENT(EnemyWeapon) { EnemyWeaponFields::describe(t); }
