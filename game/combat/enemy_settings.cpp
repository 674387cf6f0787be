/*
 * Registers the enemy's enums and settings records for reflection, so that the configured fields
 * of EnemyBehaviour can be described by name down to their nested values.
 */
#include "game/combat/enemy_settings.h"

#include "game/combat/enemy_weapon.h"
#include "runtime/reflect/type.h"

RT_ENUM(EnemyState, {"Patrol", EnemyState::Patrol}, {"Search", EnemyState::Search}, {"Attack", EnemyState::Attack});
RT_ENUM(AttackMotion, {"None", AttackMotion::None}, {"Strafe", AttackMotion::Strafe});
RT_ENUM(SearchSettings, {"None", SearchSettings::None}, {"Search", SearchSettings::Search});

RT_RECORD(EnemyAnimationParameters) {
    r.field("ForwardHash", &EnemyAnimationParameters::ForwardHash)
        .field("StrafeHash", &EnemyAnimationParameters::StrafeHash)
        .field("DieHash", &EnemyAnimationParameters::DieHash);
}

RT_RECORD(EnemyVisionSettings) {
    r.field("VisionPosition", &EnemyVisionSettings::VisionPosition)
        .field("VisionLayers", &EnemyVisionSettings::VisionLayers);
}

// WaitTime is loaded into the countdown while the enemy is still out of the waypoint's reach and
// runs down once it is within it.
RT_RECORD(WaypointBase) { r.field("Destination", &WaypointBase::Destination).field("WaitTime", &WaypointBase::WaitTime); }

RT_RECORD(EnemyPatrollingSettings) { r.field("Waypoints", &EnemyPatrollingSettings::Waypoints); }

// TimeBeforeShot is how long before the gun is ready again the aim stops following the player.
RT_RECORD(EnemyWeaponSettings) {
    r.field("Weapon", &EnemyWeaponSettings::Weapon).field("TimeBeforeShot", &EnemyWeaponSettings::TimeBeforeShot);
}

// EnemyDieTime delays the removal of both the body and the dropped items.
RT_RECORD(EnemyDeathSettings) {
    r.field("IsRagdolled", &EnemyDeathSettings::IsRagdolled)
        .field("EnemyDieTime", &EnemyDeathSettings::EnemyDieTime)
        .field("Items", &EnemyDeathSettings::Items);
}

RT_RECORD(EnemyAIBehaviour) {
    r.field("AttackMotion", &EnemyAIBehaviour::AttackMotion).field("SearchSettings", &EnemyAIBehaviour::SearchSettings);
}

// SpineRotation is applied in the spine's own space after it has been turned to the aim point.
RT_RECORD(EnemySettingsIK) {
    r.field("Spine", &EnemySettingsIK::Spine).field("SpineRotation", &EnemySettingsIK::SpineRotation);
}
