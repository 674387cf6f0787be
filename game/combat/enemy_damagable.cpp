/*
 * Turns a player bullet's hit on one bone into damage to the enemy that owns the bone. start()
 * finds that owner once, and OnBulletHit scales the damage and hands it to ApplyDamage, which
 * decides about blood and death.
 */
#include "game/combat/enemy_damagable.h"

#include "game/combat/enemy_behaviour.h"
#include "game/combat/player_bullet.h"
#include "runtime/core/game_object.h"
#include "runtime/core/layers.h"
#include "runtime/core/log.h"

struct EnemyDamagableFields {
    static void describe(rt::ComponentBuilder<EnemyDamagable>& t) {
        t.field("_damageMultiplier", &EnemyDamagable::_damageMultiplier)
            .stateField("_enemyScript", &EnemyDamagable::_enemyScript);
    }
};

RT_COMPONENT(EnemyDamagable) { EnemyDamagableFields::describe(t); }

void EnemyDamagable::start() {
    // The nearest carrier, not the root: levels group their enemies under folder objects.
    _enemyScript = getComponentInParent<EnemyBehaviour>(true);
    if (!_enemyScript) rt::log::error("EnemyDamagable: {} has no EnemyBehaviour among its parents.", gameObject().name);
    if (rt::Layers::layerToName(gameObject().layer) != "EnemyDamagable")
        rt::log::error("EnemyDamagable: GameObject has to be layered as EnemyDamagable.");
}

void EnemyDamagable::OnBulletHit(rt::Transform* bullet) {
    if (!bullet) return;
    const auto* playerBullet = bullet->gameObject().getComponent<PlayerBullet>();
    EnemyBehaviour* enemy = _enemyScript.get();
    // Objects without a PlayerBullet do nothing here, nor does a zone that found no owner.
    if (!playerBullet || !enemy) return;
    // A bullet of damage 20 on a zone with multiplier 2.5 takes 50 hit points.
    enemy->ApplyDamage(playerBullet->damage * _damageMultiplier, bullet->position());
}
