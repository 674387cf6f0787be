/*
 * Turns a grenade's blast into kills and explosions by walking the colliders handed to
 * AbstractImpact and acting on the components of each owner.
 */
#include "game/player/player_grenade.h"

#include "game/combat/enemy_behaviour.h"
#include "game/vehicles/vehicle_hp.h"
#include "runtime/core/game_object.h"
#include "runtime/physics/components.h"

RT_COMPONENT(PlayerGrenade) { t.inherit<AbstractGrenade>(); }

void PlayerGrenade::AbstractImpact(const std::vector<rt::physics::Collider*>& nearbyColliders) {
    for (rt::physics::Collider* c : nearbyColliders) {
        if (!c) continue;
        rt::GameObject& owner = c->gameObject();
        // An enemy caught by several colliders dies once: EnemyDie ignores the dead.
        if (auto* enemy = owner.getComponent<EnemyBehaviour>()) enemy->EnemyDie();
        // Tested apart from the enemy, so an owner with both components gets both calls.
        if (auto* car = owner.getComponent<VehicleHP>()) car->Explode();
    }
}
