#pragma once
// A hit zone: a collider on a bone of an enemy that passes player bullets on to the enemy,
// multiplied (a head zone hurts more than an arm).

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/core/transform.h"

class EnemyBehaviour;

class EnemyDamagable : public rt::Component {
public:
    float _damageMultiplier = 1;

    // `bullet` is the transform of a player bullet; its position at the start of this frame's
    // flight is where the blood shows.
    void OnBulletHit(rt::Transform* bullet);

    void start() override;

private:
    friend struct EnemyDamagableFields;
    rt::Ref<EnemyBehaviour> _enemyScript;
};
