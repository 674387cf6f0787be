#pragma once
// An enemy's bullet: hurts the player when it hits the player; anything else only gets decals.

#include "game/combat/abstract_bullet.h"
#include "runtime/core/transform.h"

class EnemyBullet : public AbstractBullet {
public:
    // The weapon that fired it, set right after cloning; the hit marker points back at it.
    rt::Ref<rt::Transform> MasterOfBullet;

    void OnBulletCollision(const rt::physics::HitInfo& hit) override;
};
