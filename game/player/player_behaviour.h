#pragma once
// The player character: moves its capsule from the input values, applies its own gravity,
// jumps, crouches and stands, drives its animation controller, turns its spine towards what it
// aims at, keeps its hit points, dies, and tells enemies how loud it is. It also fires, reloads,
// swaps, drops and picks up its guns and aims through their scopes (weapon_handling.cpp), and
// puts its guns away and its capsule out of the way while it sits in a car. It takes grenades
// into the hand and throws them (grenade_handling.cpp).
//
// Sections of player_behaviour.cpp: creation · the frame · locomotion steps · jump and crouch ·
// spine aiming · noise · hit points and death.

#include "game/core/base.h"
#include "game/core/events.h"
#include "game/player/player_settings.h"
#include "runtime/anim/animator.h"
#include "runtime/core/object.h"
#include "runtime/physics/components.h"

class EnemyBullet;

class PlayerWeapon;

class PlayerBehaviour : public Base, public rt::anim::RootMotionReceiver, public rt::anim::IKReceiver {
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
    // From the start of a change of gun until its clip's end event.
    bool IsSwapingWeapon = false;
    bool IsUnarmedMode = false;
    rt::Vector3 FirePoint{0};
    rt::Ref<rt::Transform> FireHitObject;
    int CurrentWeaponIndex = 0;
    int maxWeaponCount = 4;

private:
    bool _hideFirstTime = false;
    // Whether the change of gun under way has put the chosen gun in the hands yet.
    bool _changeGunTaken = false;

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

    // ---- cars (the vehicle ability seats the player and raises these)
    void GetInVehicle();
    void GetOutVehicle();
    void Crouch();
    void Stand();

    // Called by the jump clips' events.
    void StartJumping();
    void FinishedJumping();
    void LandSound();

    // ---- firing and reloading (weapon_handling.cpp)
    void OnFireRequested();
    void Fire();
    void OnReloadRequested();
    void Reload();
    // Called by the reload clip's event at its end.
    void FinishedReloading();
    void OnBulletsRewarded();

    // ---- weapon handling and aiming (weapon_handling.cpp)
    void OnAimActivateRequested();
    void ActivateAiming();
    void DeactivateAiming();
    void OnSwapWeaponRequested(int weaponIndex);
    void OnDropWeaponRequested(int weaponIndex);
    void SetCurrentWeapon(int weaponIndex);
    void ChangeWeaponUtility(bool hideWeapon);
    // Called by the change-weapon clip's events, in this order.
    void StartChangingWeapon();
    void UnequipEvent();
    void FinishChangingWeapon();
    // Puts the chosen gun in the hands (none when holstering), without announcing it.
    void TakeChosenGun();
    void DropWeapon(int dropWeaponIndex);
    bool CanPickUpWeapon() const;
    void PickUpWeapon(PlayerWeapon* newWeapon);
    void HideCurrentWeapon();
    void SetCurrentWeaponUtiliy(int weaponIndex);

    // ---- grenades (grenade_handling.cpp)
    void OnGrenadeStartThrowRequest();
    void GrenadeStartThrow();
    void OnGrenadeFinishThrowRequest();
    void GrenadeFinishThrow();
    // Called by the throw clip's events: at the release moment, and at its end.
    void GrenadeStartFlying();
    void GrenadeThrown();
    // Along the main camera's view, metres per second.
    rt::Vector3 GetGreandeVelocity() const;
    // The grenade in the hand, or the last one thrown while it lasts.
    rt::GameObject* CurrentGrenade() const { return _currentGrenade.get(); }

    void awake() override;
    void update() override;
    void lateUpdate() override;
    void onAnimatorMove(const rt::Vector3& deltaPosition, const rt::Quaternion& deltaRotation) override;
    // The left hand on the gun's grip.
    void onAnimatorIK(int layerIndex) override;

private:
    friend struct PlayerBehaviourFields;

    void GroundCheck();
    void WalkInputSmoothing();
    void RunDecision();
    // This frame's fall (or jump push) and walk, in metres.
    rt::Vector3 Gravity();
    rt::Vector3 HorizontalMovement();
    void SpineAiming();
    rt::Routine JumpPush(float seconds);

    // ---- the weapon side (weapon_handling.cpp)
    void InitWeapons();
    void subscribeWeapons();
    void subscribeWeaponRequests();
    void UpdateAimPoint();
    rt::Routine FireFlag();
    void CancelReload();
    PlayerWeapon* slot(int index) const;
    bool currentWeaponIsNoisy() const;
    rt::Vector3 scopedSpineRotation() const;

    void subscribeGrenadeRequests();

    void subscribe();
    Kestrune::EventSubscriptions subscriptions{this};
};
