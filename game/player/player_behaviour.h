#pragma once
// The player character: moves its capsule from the input values, applies its own gravity,
// jumps, crouches and stands, drives its animation controller, turns its spine towards what it
// aims at, keeps its hit points, dies, and tells enemies how loud it is. The weapons, the
// aiming through scopes, the grenades and the cars join this component later; the places where
// they hook in are marked below.
//
// Sections of player_behaviour.cpp: creation · the frame · locomotion steps · jump and crouch ·
// spine aiming · noise · hit points and death · seams for weapons, aiming and grenades.

#include "game/core/base.h"
#include "game/player/player_settings.h"
#include "runtime/anim/animator.h"
#include "runtime/core/object.h"
#include "runtime/physics/components.h"

class EnemyBullet;

class PlayerBehaviour : public Base, public rt::anim::RootMotionReceiver {
public:
    // ---- configured records, in the order the authored data has them
    bool IsAiming = false;
    PlayerAnimationParameters animationsParameters;
    PlayerWeaponSettings weaponSettings;
    PlayerSounds sounds;
    PlayerSettingsIK IkSettings;
    PlayerCrouchSettings crouchSettings;
    PlayerMovementSettings movementSettings;

private:
    rt::Ref<rt::physics::CharacterController> _characterController;
    rt::Ref<rt::anim::Animator> _animator;

public:
    // The live player; reads as none once that player is gone.
    static inline rt::Ref<PlayerBehaviour> instance;

    bool Isalive = true;
    bool IsThrowingGrenade = false;

private:
    rt::Ref<rt::GameObject> _currentGrenade;

public:
    static constexpr float MaxHP = 100;
    float hp = 100;
    bool IsRunning = false;
    bool IsCrouching = false;
    bool IsJumping = false;
    bool IsGrounded = false;

private:
    float _characterControllerInitialHeight = 0;
    rt::Vector3 _characterControllerInitialCenter{0};
    float _forward = 0;
    float _strafe = 0;
    float _movementLerpSpeed = 15;
    bool _resetGravity = false;
    float _gravity = 0;
    float _gravityModifier = 9.81f;
    float _baseGravity = 50;
    float _resetGravityValue = 1.2f;
    bool _jumpingTriggered = false;

public:
    bool IsDrivingVehicle = false;
    bool IsFire = false;
    bool IsReloading = false;
    bool IsSwapingWeapon = false;
    bool IsUnarmedMode = false;
    rt::Vector3 FirePoint{0};
    rt::Ref<rt::Transform> FireHitObject;
    int CurrentWeaponIndex = 0;
    int maxWeaponCount = 4;

private:
    bool _hideFirstTime = false;

public:
    static PlayerBehaviour* GetInstance() { return instance.get(); }

    // How far away enemies hear the player, metres.
    float Noise() const;
    float GetNoise() const { return Noise(); }

    float GetMaxHP() const { return MaxHP; }
    float GetCurrentHP() const { return hp; }
    void AddDeltaHP(float deltaHP);
    void DecreaseHP(float hp);
    void IncreaseHP(float deltaHP);
    void OnBulletHit(EnemyBullet* bullet);
    void Die();

    void OnJumpRequested();
    void OnCrouchRequested();
    void Crouch();
    void Stand();

    // Called by the jump clips' events.
    void StartJumping();
    void FinishedJumping();
    void LandSound();

    void awake() override;
    void update() override;
    void lateUpdate() override;
    void onDestroy() override;
    void onAnimatorMove(const rt::Vector3& deltaPosition, const rt::Quaternion& deltaRotation) override;

private:
    friend struct PlayerBehaviourFields;

    void GroundCheck();
    void WalkInputSmoothing();
    void RunDecision();
    void Gravity();
    void HorizontalMovement();
    void SpineAiming();
    rt::Routine JumpPush(float seconds);

    // ---- seams for the weapons, the aiming and the grenades
    void InitWeapons();
    void UpdateAimPoint();
    void DeactivateAiming();
    bool currentWeaponIsNoisy() const;
    rt::Vector3 scopedSpineRotation() const;

    void subscribe();
    void unsubscribe();
    bool _subscribed = false;
};
