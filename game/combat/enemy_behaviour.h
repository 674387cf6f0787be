#pragma once
// One enemy soldier. This part is its health: hit points, damage from its hit zones, death from
// bullets, grenades or the car the player drives, the fall as a ragdoll or the death animation,
// the items it drops and its removal. Perception, movement and shooting use the same fields and
// join the component later; every field is declared here in its authored order.
//
// Sections of enemy_behaviour.cpp: registration · before the first frame · damage · death.

#include "game/combat/enemy_settings.h"
#include "game/core/events.h"
#include "runtime/anim/animator.h"
#include "runtime/core/component.h"
#include "runtime/nav/components.h"
#include "runtime/physics/components.h"
#include "runtime/render/particles.h"

class PlayerBehaviour;

class EnemyBehaviour : public rt::Component {
public:
    // ---- configured, in the order the authored data has them
    EnemyAnimationParameters AnimatorParameters;
    EnemyVisionSettings VisionSettings;
    EnemyPatrollingSettings PatrollingSettings;
    EnemyWeaponSettings WeaponSettings;
    EnemyDeathSettings DeathSettings;
    EnemyAIBehaviour AI_Behaviour;
    EnemySettingsIK SettingsIK;
    float ShootRadius = 40;  // metres: attacks only a player closer than this
    rt::Ref<rt::render::ParticleSystem> BloodEffect;  // moved to each hit and replayed
    rt::Vector3 playerOffset{0, 1.5f, 0};
    rt::Vector3 playerOffsetCrouch{0, 0.5f, 0};

private:
    friend struct EnemyBehaviourFields;
    EnemyState _state = EnemyState::Patrol;
    rt::Ref<rt::physics::CapsuleCollider> _capsuleCollider;
    rt::Ref<rt::physics::CharacterController> _characterController;
    rt::Ref<rt::anim::Animator> _animator;
    rt::Ref<rt::nav::NavMeshAgent> _navmeshAgent;
    rt::Ref<PlayerBehaviour> _playerBehaviour;
    bool _isalive = true;
    float _HP = 100;
    float _forward = 0;
    float _strafe = 0;
    rt::Vector3 _previousPlayerPosition{0};

public:
    // Raised once, on death (the wave spawner, the radar marker).
    Shooter::Slot<> DiedEvent{"DiedEvent"};

private:
    int _waypointIndex = 0;
    float _currentWaitTime = 0;
    bool _canMoveLeft = true;
    float _shootingStrafeTime = 0;
    float _timeLeft = 0;
    rt::Vector3 _previousFirePlayerPosition{0};
    bool _canLookAtPlayer = true;
    float _vSpeed = 0;
    rt::Vector3 _moveDirection{0};
    float _gravity = 9.8f;
    float _fieldOfView = 80;  // half-angle of the vision cone, degrees

public:
    bool IsAlive() const { return _isalive; }
    float HP() const { return _HP; }

    // Called by a hit zone; `hitPosition` is where the blood shows.
    void ApplyDamage(float damage, rt::Vector3 hitPosition);
    // Called by damage, grenades and cars; ignored once dead.
    void EnemyDie();
    // Called by a car touching any collider of the enemy: kills only while the player drives.
    void OnVehicleCollision();

    void start() override;

private:
    // Every rigid body of the hierarchy, this object's included.
    void SetRagdollKinematic(bool kinematic);
};
