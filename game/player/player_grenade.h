#pragma once
// The player's grenade: kills every enemy and blows up every car that has a collider in the
// blast, whatever the distance inside the radius. The player is never harmed by it.

#include "game/player/abstract_grenade.h"

class PlayerGrenade final : public AbstractGrenade {
public:
    void AbstractImpact(const std::vector<rt::physics::Collider*>& nearbyColliders) override;
};
