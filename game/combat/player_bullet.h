#pragma once
// The player's bullet: pushes what it hits and hurts enemies through their hit zones.

#include "game/combat/abstract_bullet.h"

class PlayerBullet : public AbstractBullet {
public:
    // Newtons along the bullet's forward axis, acting for one physics step.
    static constexpr float kHitForce = 1800;

    void OnBulletCollision(const rt::physics::HitInfo& hit) override;
};
