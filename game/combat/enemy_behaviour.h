#pragma once
// One enemy soldier: its hit points, damage from its hit zones, death from bullets, grenades or
// the car the player drives, the fall as a ragdoll or the death animation, the items it drops and
// its removal; and its brain: it notices the player by noise, a vision cone and a sight ray, then
// patrols, searches the last known position, or stands or strafes while shooting. Every field is
// declared here in its authored order.
//
// States: Patrol -> (noticed) Attack or Search; Attack <-> Search; never back to Patrol once the
// player was noticed, except that every enemy patrols while the player is dead.
//
// Files: enemy_behaviour.cpp (registration · before the first frame · damage · death),
// enemy_perception.cpp (the frame · noticing · attack · upper body), enemy_movement.cpp (patrol ·
// move to a position · turning · strafing · gravity and root motion).

#include "game/combat/enemy_settings.h"
#include "game/core/events.h"
#include "runtime/anim/animator.h"
#include "runtime/core/component.h"
#include "runtime/nav/components.h"
#include "runtime/physics/components.h"
#include "runtime/render/particles.h"

class PlayerBehaviour;

class EnemyBehaviour : public rt::Component, public rt::anim::RootMotionReceiver {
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
    // Called by name before each shot is due: the aim point stops following the player.
    void CantLookAtPlayer();

    // Read-outs of the brain, for tests and tools.
    EnemyState State() const { return _state; }
    float ForwardValue() const { return _forward; }
    float StrafeValue() const { return _strafe; }
    rt::Vector3 LastKnownPlayerPosition() const { return _previousPlayerPosition; }
    rt::Vector3 AimPoint() const { return _previousFirePlayerPosition; }
    bool CanLookAtPlayer() const { return _canLookAtPlayer; }
    int WaypointIndex() const { return _waypointIndex; }

    void start() override;
    void update() override;
    void lateUpdate() override;
    // The walk and strafe clips' motion, through the character mover.
    void onAnimatorMove(const rt::Vector3& deltaPosition, const rt::Quaternion& deltaRotation) override;

private:
    // The agent's stopping distance when none is configured, metres.
    static constexpr float kDefaultStoppingDistance = 1.3f;

    // Every rigid body of the hierarchy, this object's included.
    void SetRagdollKinematic(bool kinematic);

    // ---- the brain (enemy_perception.cpp)
    void Notice(PlayerBehaviour& player);
    bool SightRay(const PlayerBehaviour& player);
    void AttackTest(const PlayerBehaviour& player, float distance);
    void Search();
    void ShootAtPlayer(const PlayerBehaviour& player);

    // ---- the body (enemy_movement.cpp)
    void Patrol();
    void MoveToPosition(const rt::Vector3& position);
    // Each takes the agent the caller already holds (or null), so a frame looks it up once.
    static bool Planned(const rt::nav::NavMeshAgent* agent);
    rt::Vector3 SteeringTarget(const rt::nav::NavMeshAgent* agent, const rt::Vector3& target) const;
    float RemainingDistance(const rt::nav::NavMeshAgent* agent, const rt::Vector3& target) const;
    void LookAtPosition(const rt::Vector3& position);
    void StrafeStep();
    void Gravity();
};
