#pragma once
// The plain records of the guns: how a gun sits in the hands while scoped, and the player's
// weapon slots with the grenade set-up.

#include "runtime/core/game_object.h"
#include "runtime/core/layers.h"
#include "runtime/core/object.h"
#include "runtime/core/transform.h"
#include "runtime/math/math.h"

#include <vector>

class PlayerWeapon;

struct WeaponScopeSettings {
    bool IsScopeAvailable = false;
    float FieldOfView = 50;  // the camera's while scoped
    rt::Vector3 PlayerSpineRotation{0};
    // Added to the scoped pose by every shot; the gun eases back afterwards.
    rt::Vector3 WeaponRotationShooting{-3, 0, 0};
    bool HideAim = true;
    rt::Ref<rt::Transform> CameraPosition;
    // With custom hands the gun moves into separate scope hands while scoped.
    bool UseCustomHands = false;
    rt::Ref<rt::GameObject> Hands;
    rt::Ref<rt::Transform> WeaponParent;
    // Its local pose is the gun's scoped pose under WeaponParent.
    rt::Ref<rt::Transform> WeaponLocalPositionRotation;
    rt::Ref<rt::Transform> LeftHandIk;
};

struct PlayerWeaponSettings {
    rt::LayerMask shootingLayers = rt::Layers::kDefaultRaycastLayers;  // what the aim ray can hit
    // The slots; an empty one holds no gun.
    std::vector<rt::Ref<PlayerWeapon>> AllWeapons;
    rt::Ref<PlayerWeapon> CurrentWeapon;
    rt::Ref<rt::GameObject> GrenadePrefab;
    rt::Ref<rt::Transform> GrenadePosition;
    rt::Ref<rt::Transform> GrenadeArmParent;
};
