/*
 * Registers the fields of two plain weapon records under string names. There is no logic here:
 * starting values come from the initialisers in the header, and these chains only pair each name
 * with its member.
 */
#include "game/player/weapon_settings.h"

#include "game/player/player_weapon.h"

RT_RECORD(WeaponScopeSettings) {
    using S = WeaponScopeSettings;
    // The string and the member pointer are independent: renaming the member in C++ leaves the
    // registered name as it was.
    r.field("IsScopeAvailable", &S::IsScopeAvailable)
        .field("FieldOfView", &S::FieldOfView)
        .field("PlayerSpineRotation", &S::PlayerSpineRotation)
        .field("WeaponRotationShooting", &S::WeaponRotationShooting)
        .field("HideAim", &S::HideAim)
        .field("CameraPosition", &S::CameraPosition)
        .field("UseCustomHands", &S::UseCustomHands)
        .field("Hands", &S::Hands)
        .field("WeaponParent", &S::WeaponParent)
        .field("WeaponLocalPositionRotation", &S::WeaponLocalPositionRotation)
        .field("LeftHandIk", &S::LeftHandIk);
}

RT_RECORD(PlayerWeaponSettings) {
    using S = PlayerWeaponSettings;
    r.field("shootingLayers", &S::shootingLayers)
        .field("AllWeapons", &S::AllWeapons)
        .field("CurrentWeapon", &S::CurrentWeapon)
        .field("GrenadePrefab", &S::GrenadePrefab)
        .field("GrenadePosition", &S::GrenadePosition)
        .field("GrenadeArmParent", &S::GrenadeArmParent);
}
