#pragma once
// What the steering commands of ardentfall-sim (walkto, face, engage) read of the running game:
// a player's eyes on the world. They only read here; everything they do goes through the
// player's own keys and mouse, as a player with quick reflexes would.

#include "runtime/input/input.h"
#include "runtime/math/math.h"

#include <optional>

namespace rt {
class Transform;
}

namespace sim::steer {

// Where the live player stands; none once it is dead or gone.
std::optional<rt::Vector3> playerPosition();

struct Sight {
    const rt::Transform* soldier;
    rt::Vector3 aimPoint;  // where the muzzle's clear line to the head enters the soldier
};

// The nearest living soldier whose head the view from `eye` and the muzzle of the player's gun
// both reach, past no wall and no other soldier; none when nobody is in sight.
std::optional<Sight> nearestInSight(const rt::Vector3& eye);

// Whether the view's ray from `eye` along `look`, the one the guns fire along, rests on one of
// the soldier's hit zones now.
bool onTarget(const rt::Transform& soldier, const rt::Vector3& eye, const rt::Vector3& look);

// The key a player presses to reload, or none: when the gun is empty (it reloads itself after its
// last shot, but not when that reload was refused, during a change of gun or a grenade throw),
// and when it is less than half full and nobody is in sight.
std::optional<rt::input::Key> reloadKeyWanted(bool inSight);

}  // namespace sim::steer
