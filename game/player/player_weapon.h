#pragma once
// A gun the player can carry: its magazine and reserve, its rate of fire, its sounds and muzzle
// flash, where the left hand holds it, and how it sits in the hands while scoped. The player
// component decides when to fire and reload; the gun does the shot itself.
//
// States: ready (_canShoot) -> shot -> between shots (CanShootNow pending) -> ready; any ->
// reloading (Reload) -> ready (ReloadFinished). A CanShootNow that arrives during a reload leaves
// the gun blocked.

#include "game/player/weapon_settings.h"
#include "runtime/audio/audio_source.h"
#include "runtime/core/component.h"
#include "runtime/core/routine.h"
#include "runtime/render/particles.h"

class PlayerWeapon : public rt::Component {
public:
    rt::Ref<rt::GameObject> BulletPrefab;
    rt::Ref<rt::Transform> BulletPosition;  // the muzzle: where bullets appear, facing the aim
    int MagCapacity = 30;
    int BulletsInMag = 30;
    int BulletsAmount = 30;  // reserve outside the magazine
    float ShootFrequency = 0.14f;  // seconds between two shots
    // The camera's kick per shot.
    float MinDeviationAlongY = 0.1f;
    float MaxDeviationAlongY = 0.3f;
    float DeviationAlongX = 0.1f;
    float CameraShakeForce = 3;
    rt::Ref<rt::audio::AudioSource> FireSound;
    rt::Ref<rt::audio::AudioSource> IdleSound;  // the dry-fire click
    rt::Ref<rt::render::ParticleSystem> FireParticleSystem;
    rt::Ref<rt::Transform> LeftHandIk;
    WeaponScopeSettings ScopeSettings;

    rt::Ref<rt::Transform> _startParent;
    rt::Vector3 _startLocalPosition{0};
    rt::Vector3 _startLocalRotation{0};
    bool _canShoot = true;
    bool _canReload = true;
    bool _isReloading = false;
    bool _isScoping = false;
    rt::Vector3 _emptyFireVector{-90, 0, 0};  // muzzle angles when the aim point is the origin
    float BackSpeed = 0.1f;  // share of the way back to the scoped pose per frame after a kick
    int _addBulletsCount = 0;

    bool CanShoot() const { return _canShoot && BulletsInMag > 0; }
    bool CanReload() const { return _canReload && BulletsInMag != MagCapacity && BulletsAmount > 0; }
    bool IsReloading() const { return _isReloading; }

    void Fire(rt::Vector3 positionWhereToFire);
    void CanShootNow();
    void Reload();
    void ReloadFinished();
    void ScopeActive();
    void ScopeDisactivate();
    void UpdateParent();
    rt::Vector3 GetCollisionPoint() const;

    // The deviation range must not be upside down; repaired with a log line.
    void OnValidate();

    void awake() override;
    void start() override;

private:
    rt::Routine ReturnAfterScopedShot();
    void playSfx(rt::audio::AudioSource* source) const;
};
