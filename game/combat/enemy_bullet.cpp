/*
 * Passes a hit on to the player when the struck object itself carries a PlayerBehaviour; a hit
 * without a transform is ignored.
 */
#include "game/combat/enemy_bullet.h"

#include "game/player/player_behaviour.h"
#include "runtime/core/game_object.h"

RT_COMPONENT(EnemyBullet) { t.inherit<AbstractBullet>().field("MasterOfBullet", &EnemyBullet::MasterOfBullet); }

void EnemyBullet::OnBulletCollision(const rt::physics::HitInfo& hit) {
    if (!hit.transform) return;
    if (auto* player = hit.transform->gameObject().getComponent<PlayerBehaviour>()) player->OnBulletHit(this);
}
