/*
 * Registers the player's settings records field by field and plays the player's sound effects.
 * Each registration pairs a text name with a member pointer, so the text does not follow when a
 * member is renamed. PlaySound is the only behaviour here: PlayerBehaviour hands it a clip from
 * its own sounds record, and the clip must pass the sound-effects switch and the null check before
 * it reaches the source.
 */
#include "game/player/player_settings.h"

#include "game/meta/music_manager.h"
#include "runtime/core/log.h"

RT_RECORD(PlayerMovementSettings) {
    r.field("AirSpeed", &PlayerMovementSettings::AirSpeed)
        .field("JumpSpeed", &PlayerMovementSettings::JumpSpeed)
        .field("JumpTime", &PlayerMovementSettings::JumpTime)
        .field("ApplyRootMotion", &PlayerMovementSettings::ApplyRootMotion)
        .field("ForwardSpeed", &PlayerMovementSettings::ForwardSpeed)
        .field("StrafeSpeed", &PlayerMovementSettings::StrafeSpeed)
        .field("SprintSpeed", &PlayerMovementSettings::SprintSpeed)
        .field("CrouchForwardSpeed", &PlayerMovementSettings::CrouchForwardSpeed)
        .field("CrouchStrafeSpeed", &PlayerMovementSettings::CrouchStrafeSpeed);
}

RT_RECORD(PlayerCrouchSettings) {
    // The two defaults belong together: a height of 1.2 around a centre at 0.6 puts the capsule's
    // bottom at 0. Changing one alone lifts the feet or sinks them.
    r.field("CharacterHeightCrouching", &PlayerCrouchSettings::CharacterHeightCrouching)
        .field("CharacterCenterCrouching", &PlayerCrouchSettings::CharacterCenterCrouching);
}

RT_RECORD(PlayerSettingsIK) {
    r.field("LookAt", &PlayerSettingsIK::LookAt)
        .field("Spine", &PlayerSettingsIK::Spine)
        .field("SpineRotation", &PlayerSettingsIK::SpineRotation);
}

RT_RECORD(PlayerAnimationParameters) {
    using P = PlayerAnimationParameters;
    // The values of these fields are themselves names, passed to the animator by PlayerBehaviour.
    // A change of gun, for example, sets the changeWeaponTrigger parameter and writes -1 to
    // weaponInt for empty hands or 0 for a gun.
    r.field("verticalMovementFloat", &P::verticalMovementFloat)
        .field("horizontalMovementFloat", &P::horizontalMovementFloat)
        .field("runBool", &P::runBool)
        .field("weaponInt", &P::weaponInt)
        .field("changeWeaponTrigger", &P::changeWeaponTrigger)
        .field("aimingBool", &P::aimingBool)
        .field("reloadTrigger", &P::reloadTrigger)
        .field("jumpBool", &P::jumpBool)
        .field("groundedBool", &P::groundedBool)
        .field("crouchBool", &P::crouchBool)
        .field("standGrenadeTrigger", &P::standGrenadeTrigger)
        .field("standThrowGrenadeTrigger", &P::standThrowGrenadeTrigger)
        .field("vehicleBool", &P::vehicleBool)
        .field("dieTrigger", &P::dieTrigger);
}

RT_RECORD(PlayerSounds) {
    r.field("AudioSource", &PlayerSounds::AudioSource)
        .field("JumpSound", &PlayerSounds::JumpSound)
        .field("LandSound", &PlayerSounds::LandSound)
        .field("ZoomInSound", &PlayerSounds::ZoomInSound)
        .field("ZoomOutSound", &PlayerSounds::ZoomOutSound)
        .field("ChangeWeaponSound", &PlayerSounds::ChangeWeaponSound)
        .field("HitSound", &PlayerSounds::HitSound);
}

RT_RECORD(PlayerWeaponSettings) {}

void PlayerSounds::PlaySound(rt::audio::AudioClip* clip) const {
    // Tested before the clip, so a missing clip is not logged while effects are off.
    if (!MusicManager::IsSfx()) return;
    if (!clip) {
        rt::log::error("PlayerBehaviour: AudioClip is not settuped.");
        return;
    }
    // A player without a source stays silent rather than failing in the middle of a frame.
    if (rt::audio::AudioSource* source = AudioSource.get()) source->playClip(clip);
}
