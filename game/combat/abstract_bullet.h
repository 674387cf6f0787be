#pragma once
// The bullet base shared by the player's and the enemies' bullets: straight flight at constant
// speed, computed from the moment of creation, a line test over each frame's segment, decals on
// the first hit, then the kind's own hit handling and the bullet's end.

#include "game/combat/bullet_decals.h"
#include "runtime/core/component.h"
#include "runtime/core/layers.h"
#include "runtime/math/math.h"
#include "runtime/physics/components.h"

class AbstractBullet : public rt::Component {
public:
    float speed = 100;  // metres per second
    float damage = 1;   // read by whatever the bullet hits
    float lifeTime = 0;  // seconds from creation to destruction, hit or not
    rt::LayerMask hitLayers = 0;
    rt::Ref<BulletDecals> decals;

    // Where the bullet should be now: from where it was created, along its forward axis, by the
    // game time since. Computed afresh each frame, so it neither drifts nor moves while paused.
    rt::Vector3 GetNextPosition() const;
    void InstantiateDecals(const rt::physics::HitInfo& hit) const;
    // Called once, with the first thing the flight hits.
    virtual void OnBulletCollision(const rt::physics::HitInfo& hit) = 0;

    void awake() override;
    void update() override;

protected:
    friend struct AbstractBulletFields;
    // Game time as a double: a float clock loses whole centimetres of flight per frame after a
    // few hours of play.
    double _startShootTime = 0;
    rt::Vector3 _startPosition{0};
    rt::Vector3 _startDirection{0, 0, 1};
    bool _hasHit = false;
};

// The rotation that turns the world's up axis onto `normal`.
rt::Quaternion UpToNormal(const rt::Vector3& normal);
