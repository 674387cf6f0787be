#pragma once
// The plain records configured on an enemy: animation parameter names, eyes, patrol loop,
// weapon, death, movement style and upper-body aiming.

#include "runtime/core/layers.h"
#include "runtime/core/object.h"
#include "runtime/core/transform.h"
#include "runtime/math/math.h"

#include <string>
#include <vector>

class EnemyWeapon;

enum class EnemyState { Patrol = 0, Search = 1, Attack = 2 };
enum class AttackMotion { None = 0, Strafe = 1 };
enum class SearchSettings { None = 0, Search = 1 };

// Parameter names of the enemy's animation controller, used as strings.
struct EnemyAnimationParameters {
    std::string ForwardHash = "Forward";
    std::string StrafeHash = "Strafe";
    std::string DieHash = "Die";
};

struct EnemyVisionSettings {
    rt::Ref<rt::Transform> VisionPosition;  // at the eyes
    rt::LayerMask VisionLayers = 1;         // what the sight ray can hit
};

struct WaypointBase {
    rt::Ref<rt::Transform> Destination;
    float WaitTime = 0;
};

struct EnemyPatrollingSettings {
    std::vector<WaypointBase> Waypoints;
};

struct EnemyWeaponSettings {
    rt::Ref<EnemyWeapon> Weapon;
    // How long before each shot the aim point stops following the player.
    float TimeBeforeShot = 0.1f;
};

struct EnemyDeathSettings {
    bool IsRagdolled = false;
    float EnemyDieTime = 20;  // seconds until the body and the dropped items are removed
    // Dropped on death (the weapon, a helmet); each needs a rigid body.
    std::vector<rt::Ref<rt::Transform>> Items;
};

struct EnemyAIBehaviour {
    ::AttackMotion AttackMotion = ::AttackMotion::None;
    ::SearchSettings SearchSettings = ::SearchSettings::Search;
};

struct EnemySettingsIK {
    rt::Ref<rt::Transform> Spine;
    rt::Vector3 SpineRotation{0};  // added after the spine is aimed, to suit the rig
};
