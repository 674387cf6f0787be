#pragma once
// A gun that can lie in the level: a trigger volume that joins the player's arsenal when the
// player walks into it with a free slot, and that becomes a pick-up again when dropped.

#include "game/core/events.h"
#include "runtime/core/component.h"
#include "runtime/physics/components.h"

#include <vector>

class PlayerBehaviour;
class PlayerWeapon;

class WeaponPickUp : public rt::Component, public rt::physics::ContactListener {
public:
    // The bone that holds the gun once picked up. None: the picking player's right hand.
    rt::Ref<rt::Transform> parentBone;
    rt::Vector3 localPosition{0};
    rt::Vector3 localEulerAngles{0};

    // Parameterless callbacks, raised after a pick-up and after a drop.
    std::vector<Kestrune::Handler<>> OnWeaponPickedUpEvent;
    std::vector<Kestrune::Handler<>> OnWeaponDroppedEvent;

    void PickUpWeapon(PlayerBehaviour* playerBehaviour);
    void DropWeapon();

    void awake() override;
    void onTriggerEnter(rt::physics::Collider& other) override;

private:
    friend struct WeaponPickUpFields;
    rt::Ref<rt::physics::Collider> _collider;
    rt::Ref<PlayerWeapon> _playerWeapon;
};
