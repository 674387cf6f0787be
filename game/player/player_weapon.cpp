/*
 * Runs one gun: the shot, the pause after it, the refill and the move between hand and scope. Fire
 * closes _canShoot and schedules CanShootNow to open it again, while Reload closes both _canShoot
 * and _canReload until ReloadFinished moves the rounds. ScopeActive and ScopeDisactivate swap the
 * gun's parent and pose, relying on the rest pose that UpdateParent stored at start. While
 * _isScoping is set, a shot also kicks the gun, and ReturnAfterScopedShot eases it back over the
 * following frames.
 */
#include "game/player/player_weapon.h"

#include "game/meta/music_manager.h"
#include "game/player/player_behaviour.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"

#include <cmath>

RT_COMPONENT(PlayerWeapon) {
    using W = PlayerWeapon;
    // Fire hands the text "CanShootNow" to invoke, so renaming that method means changing the text
    // there as well as here.
    t.field("BulletPrefab", &W::BulletPrefab)
        .field("BulletPosition", &W::BulletPosition)
        .field("MagCapacity", &W::MagCapacity)
        .field("BulletsInMag", &W::BulletsInMag)
        .field("BulletsAmount", &W::BulletsAmount)
        .field("ShootFrequency", &W::ShootFrequency)
        .field("MinDeviationAlongY", &W::MinDeviationAlongY)
        .field("MaxDeviationAlongY", &W::MaxDeviationAlongY)
        .field("DeviationAlongX", &W::DeviationAlongX)
        .field("CameraShakeForce", &W::CameraShakeForce)
        .field("FireSound", &W::FireSound)
        .field("IdleSound", &W::IdleSound)
        .field("FireParticleSystem", &W::FireParticleSystem)
        .field("LeftHandIk", &W::LeftHandIk)
        .field("ScopeSettings", &W::ScopeSettings)
        .stateField("_startParent", &W::_startParent)
        .stateField("_startLocalPosition", &W::_startLocalPosition)
        .stateField("_startLocalRotation", &W::_startLocalRotation)
        .stateField("_canShoot", &W::_canShoot)
        .stateField("_canReload", &W::_canReload)
        .stateField("_isReloading", &W::_isReloading)
        .stateField("_isScoping", &W::_isScoping)
        .field("_emptyFireVector", &W::_emptyFireVector)
        .field("BackSpeed", &W::BackSpeed)
        .stateField("_addBulletsCount", &W::_addBulletsCount)
        .method("CanShoot", &W::CanShoot)
        .method("CanReload", &W::CanReload)
        .method("IsReloading", &W::IsReloading)
        .method("Fire", &W::Fire)
        .method("CanShootNow", &W::CanShootNow)
        .method("Reload", &W::Reload)
        .method("ReloadFinished", &W::ReloadFinished)
        .method("ScopeActive", &W::ScopeActive)
        .method("ScopeDisactivate", &W::ScopeDisactivate)
        .method("UpdateParent", &W::UpdateParent)
        .method("GetCollisionPoint", &W::GetCollisionPoint)
        .method("OnValidate", &W::OnValidate);
}

namespace {
// The dry-fire click holds the trigger this long before the gun may try again.
constexpr float kDryFirePause = 0.4f;
// Close enough to the scoped pose to snap onto it, degrees about x.
constexpr float kBackTolerance = 0.005f;
}  // namespace

void PlayerWeapon::awake() { OnValidate(); }

void PlayerWeapon::start() {
    // Replaces the default of true, so a gun set up with an empty magazine starts blocked.
    _canShoot = BulletsInMag > 0;
    // Only ScopeDisactivate reads the stored rest pose, and it does nothing for a gun without a
    // scope.
    if (ScopeSettings.IsScopeAvailable) UpdateParent();
}

void PlayerWeapon::OnValidate() {
    if (MinDeviationAlongY > MaxDeviationAlongY) {
        // The maximum is raised and the minimum kept: 0.5 to 0.3 becomes 0.5 to 0.5.
        MaxDeviationAlongY = MinDeviationAlongY;
        rt::log::error("MinDeviationAlongY has to be less than maxDeviationAlongY");
    }
}

void PlayerWeapon::playSfx(rt::audio::AudioSource* source) const {
    if (!source || !MusicManager::IsSfx()) return;
    source->stop();
    source->play();
}

void PlayerWeapon::Fire(rt::Vector3 positionWhereToFire) {
    // A closed _canShoot is enough to land here, so a call between two shots or during a reload
    // does too, even with rounds left.
    if (!_canShoot || BulletsInMag < 1) {
        // Dry fire: the click, and a pause before the trigger answers again.
        _canShoot = false;
        invoke("CanShootNow", kDryFirePause);
        playSfx(IdleSound.get());
        return;
    }

    if (_isScoping) {
        if (rt::Transform* pose = ScopeSettings.WeaponLocalPositionRotation.get()) {
            // The kick is measured from the scoped pose, not from where the gun is now, so quick
            // shots do not add up and carry it away.
            transform().setLocalEulerAngles(pose->localEulerAngles() + ScopeSettings.WeaponRotationShooting);
            startRoutine(ReturnAfterScopedShot());
        }
    }

    // The round and the pause are charged before the muzzle and prefab are checked: a gun missing
    // either still uses up ammunition at its normal rate.
    _canShoot = false;
    invoke("CanShootNow", ShootFrequency);
    BulletsInMag -= 1;

    playSfx(FireSound.get());
    if (rt::render::ParticleSystem* flash = FireParticleSystem.get()) {
        // Particles left from the previous shot are cleared, so each flash starts from nothing.
        flash->stop();
        flash->clear();
        flash->play();
    }

    rt::Transform* muzzle = BulletPosition.get();
    if (!muzzle) {
        rt::log::error("PlayerWeapon: BulletPosition is not set on {}.", gameObject().name);
        return;
    }
    // A squared length under 1e-10 means the aim point is within 0.00001 of the world origin. That
    // is taken as no aim point, and the muzzle gets fixed angles instead.
    if (rt::math::dot(positionWhereToFire, positionWhereToFire) < 1e-10f)
        muzzle->setRotation(rt::math::euler(_emptyFireVector));
    else
        muzzle->lookAt(positionWhereToFire);

    if (const rt::GameObject* bullet = BulletPrefab.get())
        rt::instantiate(*bullet, muzzle->position(), muzzle->rotation());
    else
        rt::log::error("PlayerWeapon: BulletPrefab is not set on {}.", gameObject().name);
}

rt::Routine PlayerWeapon::ReturnAfterScopedShot() {
    while (_isScoping) {
        rt::Transform* pose = ScopeSettings.WeaponLocalPositionRotation.get();
        if (!pose) co_return;
        // Compared the short way round: the angles wrap at 360, and a kick below 0 reads as 357.
        const float off = rt::math::deltaAngle(transform().localEulerAngles().x, pose->localEulerAngles().x);
        if (std::abs(off) <= kBackTolerance) {
            transform().setLocalEulerAngles(pose->localEulerAngles());
            co_return;
        }
        // Each frame covers the share BackSpeed of what is left, so the gun nears the pose without
        // quite reaching it; the tolerance above ends the chase. At 0.1, a kick of 3 degrees about
        // x shrinks to 2.7, then 2.43, and falls within 0.005 after 61 frames.
        transform().setLocalRotation(rt::math::slerp(transform().localRotation(), pose->localRotation(), BackSpeed));
        co_await rt::nextFrame();
    }
}

void PlayerWeapon::CanShootNow() {
    // _canReload doubles as the mark of a reload under way, so a pause that runs out during one
    // cannot open the gun early. The magazine is not looked at here; CanShoot tests the count as
    // well.
    if (_canReload) _canShoot = true;
}

void PlayerWeapon::Reload() {
    // Only the flags change here. No rounds move until ReloadFinished, which is why
    // PlayerBehaviour::CancelReload can call a reload off by resetting flags alone.
    _canShoot = false;
    _canReload = false;
    _isReloading = true;
}

void PlayerWeapon::ReloadFinished() {
    _canShoot = true;
    _canReload = true;
    // Takes what the magazine lacks or what the reserve holds, whichever is less. With 12 of 30
    // loaded and 10 in reserve, 10 move, leaving 22 and 0; with 50 in reserve, 18 move, leaving 30
    // and 32.
    const int n = std::min(MagCapacity - BulletsInMag, BulletsAmount);
    _addBulletsCount = n;
    BulletsInMag += n;
    BulletsAmount -= n;
    _isReloading = false;
}

void PlayerWeapon::ScopeActive() {
    // A gun without custom hands stays where it is and never sets _isScoping, so its shots get no
    // kick from Fire.
    if (!ScopeSettings.IsScopeAvailable || !ScopeSettings.UseCustomHands) return;
    rt::Transform* pose = ScopeSettings.WeaponLocalPositionRotation.get();
    // The parent changes first, because the pose applied next is local to it.
    transform().setParent(ScopeSettings.WeaponParent.get(), false);
    if (pose) {
        transform().setLocalPosition(pose->localPosition());
        transform().setLocalRotation(pose->localRotation());
    }
    if (rt::GameObject* hands = ScopeSettings.Hands.get()) hands->setActive(true);
    _isScoping = true;
}

void PlayerWeapon::ScopeDisactivate() {
    if (!ScopeSettings.IsScopeAvailable || !ScopeSettings.UseCustomHands) return;
    transform().setParent(_startParent.get(), false);
    transform().setLocalPosition(_startLocalPosition);
    transform().setLocalEulerAngles(_startLocalRotation);
    if (rt::GameObject* hands = ScopeSettings.Hands.get()) hands->setActive(false);
    // Also ends a running ReturnAfterScopedShot at its next check, which would otherwise pull the
    // gun from its rest pose towards the scoped one.
    _isScoping = false;
}

void PlayerWeapon::UpdateParent() {
    // Call this only while the gun sits in its unscoped place: whatever is stored here is what
    // ScopeDisactivate restores.
    _startParent = transform().parent();
    _startLocalPosition = transform().localPosition();
    _startLocalRotation = transform().localEulerAngles();
}

rt::Vector3 PlayerWeapon::GetCollisionPoint() const {
    if (PlayerBehaviour* p = PlayerBehaviour::GetInstance()) return p->FirePoint;
    // Without a player the result is the origin, which Fire treats as having no aim point.
    return rt::Vector3(0);
}
