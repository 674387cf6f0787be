#pragma once
// The plain records configured on the player component: movement, crouch shape, spine aiming,
// the animation controller's parameter names, the player's sounds, and the weapon set-up.

#include "runtime/audio/audio_clip.h"
#include "game/player/weapon_settings.h"
#include "runtime/audio/audio_source.h"
#include "runtime/core/object.h"
#include "runtime/core/transform.h"
#include "runtime/math/math.h"

#include <string>

struct PlayerMovementSettings {
    float AirSpeed = 5;
    float JumpSpeed = 8;
    float JumpTime = 0.25f;
    bool ApplyRootMotion = false;
    float ForwardSpeed = 4;
    float StrafeSpeed = 4;
    float SprintSpeed = 7;
    float CrouchForwardSpeed = 2.5f;
    float CrouchStrafeSpeed = 2.5f;
};

// The capsule while crouched; the standing shape is taken from the capsule itself.
struct PlayerCrouchSettings {
    float CharacterHeightCrouching = 1.2f;
    rt::Vector3 CharacterCenterCrouching{0, 0.6f, 0};
};

struct PlayerSettingsIK {
    // What the upper body aims at; also the aim point when the aim ray hits nothing.
    rt::Ref<rt::Transform> LookAt;
    rt::Ref<rt::Transform> Spine;
    // Euler angles added to the spine after it is turned, when not aiming through a scope.
    rt::Vector3 SpineRotation{0};
};

// The controller's parameter names. The authored controllers use exactly these.
struct PlayerAnimationParameters {
    std::string verticalMovementFloat = "Forward";
    std::string horizontalMovementFloat = "Strafe";
    std::string runBool = "IsRun";
    std::string weaponInt = "WeaponMode";
    std::string changeWeaponTrigger = "ChangeWeapon";
    std::string aimingBool = "IsAiming";
    std::string reloadTrigger = "Reload";
    std::string jumpBool = "IsJumping";
    std::string groundedBool = "IsGrounded";
    std::string crouchBool = "IsCrouch";
    std::string standGrenadeTrigger = "StandGrenade";
    std::string standThrowGrenadeTrigger = "ThrowGrenade";
    std::string vehicleBool = "InVehicle";
    std::string dieTrigger = "Died";
};

struct PlayerSounds {
    rt::Ref<rt::audio::AudioSource> AudioSource;
    rt::Ref<rt::audio::AudioClip> JumpSound;
    rt::Ref<rt::audio::AudioClip> LandSound;
    rt::Ref<rt::audio::AudioClip> ZoomInSound;
    rt::Ref<rt::audio::AudioClip> ZoomOutSound;
    rt::Ref<rt::audio::AudioClip> ChangeWeaponSound;
    rt::Ref<rt::audio::AudioClip> HitSound;

    // Puts the clip on the source and starts it, cutting off what played. Silent while sound
    // effects are switched off; a missing clip is a wiring fault worth a log line.
    void PlaySound(rt::audio::AudioClip* clip) const;
};
