#include "game/combat/player_bullet.h"

#include "game/combat/enemy_damagable.h"
#include "runtime/core/game_object.h"

RT_COMPONENT(PlayerBullet) { t.inherit<AbstractBullet>(); }

void PlayerBullet::OnBulletCollision(const rt::physics::HitInfo& hit) {
    // A force over one step, not an impulse of the same size: the push is 1800 times the step.
    // Kinematic bodies (a living enemy's bones) do not move.
    if (hit.rigidbody) hit.rigidbody->addForceAtPosition(_startDirection * kHitForce, hit.point);
    if (!hit.transform) return;
    if (auto* zone = hit.transform->gameObject().getComponent<EnemyDamagable>()) zone->OnBulletHit(&transform());
}
