// The weapon side of the player component: the aim point, firing and reloading, choosing,
// swapping, dropping and picking up guns through the change-weapon clip, aiming through scopes,
// and the left hand on the gun in the inverse-kinematics pass.
//
// Sections: start-up · aim point · firing · reloading · slots and changes · dropping and picking
// up · aiming · left hand · what the rest of the player asks about the gun.

#include "game/combat/weapon_pick_up.h"
#include "game/core/events.h"
#include "game/meta/pref_keys.h"
#include "game/player/player_behaviour.h"
#include "game/player/player_weapon.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "runtime/physics/components.h"
#include "runtime/render/components.h"
#include "runtime/render/screen.h"
#include "runtime/store/settings.h"

#include <limits>

using Kestrune::Callback;
using Kestrune::Events;

// ---- start-up -------------------------------------------------------------------------------

void PlayerBehaviour::InitWeapons() {
    std::vector<rt::Ref<PlayerWeapon>>& slots = weaponSettings.AllWeapons;
    int index = -1;
    if (rt::SceneManager::activeScene().buildIndex >= 1) {
        index = rt::store::Settings::getInt(PrefKeys::WEAPON_KEY, 0);
        rt::log::info("Weapons init in gameplay with index = {}", index);
    } else {
        // The home scene shows the gun of the configured kind, whichever slot holds it.
        if (PlayerWeapon* configured = weaponSettings.CurrentWeapon.get()) {
            for (size_t i = 0; i < slots.size(); ++i) {
                PlayerWeapon* w = slots[i].get();
                if (!w) continue;
                w->gameObject().setActive(false);
                if (w->gameObject().tag == configured->gameObject().tag) index = int(i);
            }
        }
        if (maxWeaponCount > int(slots.size())) slots.resize(size_t(maxWeaponCount));
        else maxWeaponCount = int(slots.size());
    }
    SetCurrentWeapon(index);
    // Holstering for an unusable slot is for the start only: a later request for an empty slot
    // leaves the gun in the hands.
    _hideFirstTime = true;
}

void PlayerBehaviour::subscribeWeapons() {
    Shooter::Events::onBulletsRewarded = Callback::bind(this, &PlayerBehaviour::OnBulletsRewarded);
}

void PlayerBehaviour::subscribeWeaponRequests() {
    subscriptions.add(Events::FireRequested, Callback::bind(this, &PlayerBehaviour::OnFireRequested));
    subscriptions.add(Events::ReloadRequested, Callback::bind(this, &PlayerBehaviour::OnReloadRequested));
    subscriptions.add(Events::SwapWeaponRequested, Callback::bind(this, &PlayerBehaviour::OnSwapWeaponRequested));
    subscriptions.add(Events::DropWeaponRequested, Callback::bind(this, &PlayerBehaviour::OnDropWeaponRequested));
    subscriptions.add(Events::AimActivateRequested, Callback::bind(this, &PlayerBehaviour::OnAimActivateRequested));
}

// ---- aim point ------------------------------------------------------------------------------

void PlayerBehaviour::UpdateAimPoint() {
    if (rt::render::Camera* camera = rt::render::Camera::main()) {
        const rt::Vector2 centre(float(rt::render::Screen::width() / 2), float(rt::render::Screen::height() / 2));
        const rt::render::Ray ray = camera->screenPointToRay(centre);
        rt::physics::HitInfo hit;
        if (rt::physics::Physics::raycast(ray.origin, ray.direction, std::numeric_limits<float>::infinity(), &hit,
                                          weaponSettings.shootingLayers)) {
            FirePoint = hit.point;
            FireHitObject = hit.transform;
            return;
        }
    }
    // Nothing under the crosshair (or no camera to look through): aim where the body aims.
    if (rt::Transform* lookAt = IkSettings.LookAt.get()) FirePoint = lookAt->position();
    FireHitObject = nullptr;
}

// ---- firing ---------------------------------------------------------------------------------

void PlayerBehaviour::OnFireRequested() {
    if (!Isalive) return;
    startRoutine(FireFlag());
    PlayerWeapon* w = weaponSettings.CurrentWeapon.get();
    if (!w || IsThrowingGrenade) return;
    if (w->_canShoot && w->BulletsInMag > 0) {
        Fire();
        return;
    }
    if (w->BulletsInMag > 0) return;  // between shots or reloading
    // Empty: with a reserve the reload the last shot asked for refills it; without one the
    // level flow may offer ammunition.
    if (w->BulletsAmount > 0) return;
    Shooter::Events::onBulletsEmpty.Invoke();
}

rt::Routine PlayerBehaviour::FireFlag() {
    IsFire = true;
    co_await rt::endOfFrame();
    IsFire = false;
}

void PlayerBehaviour::Fire() {
    PlayerWeapon* w = weaponSettings.CurrentWeapon.get();
    if (!w) return;
    w->Fire(FirePoint);
    Events::PlayerFire.Call();
    if (w->BulletsInMag == 0) Events::ReloadRequested.Call();
}

// ---- reloading ------------------------------------------------------------------------------

void PlayerBehaviour::OnReloadRequested() {
    PlayerWeapon* w = weaponSettings.CurrentWeapon.get();
    // During a change the gun in the hands is on its way out, and the reload clip would only
    // play after the change, ending on the gun that came in.
    if (!w || IsReloading || IsThrowingGrenade || IsSwapingWeapon) return;
    if (w->CanReload()) Reload();
}

void PlayerBehaviour::Reload() {
    PlayerWeapon* w = weaponSettings.CurrentWeapon.get();
    if (!w) return;
    IsReloading = true;
    if (rt::anim::Animator* a = _animator.get()) a->SetTrigger(animationsParameters.reloadTrigger);
    w->Reload();
    if (IsAiming) DeactivateAiming();
}

void PlayerBehaviour::FinishedReloading() {
    if (PlayerWeapon* w = weaponSettings.CurrentWeapon.get()) w->ReloadFinished();
    IsReloading = false;
    Events::PlayerReloaded.Call();
}

// A change of gun plays over the reload clip, whose end would never come: the reload is called
// off and the gun that was reloading may fire again, its magazine as it was.
void PlayerBehaviour::CancelReload() {
    if (!IsReloading) return;
    if (PlayerWeapon* w = weaponSettings.CurrentWeapon.get(); w && w->IsReloading()) {
        w->_isReloading = false;
        w->_canReload = true;
        w->_canShoot = w->BulletsInMag > 0;
    }
    IsReloading = false;
}

void PlayerBehaviour::OnBulletsRewarded() {
    rt::log::info("Bullets Rewarded");
    PlayerWeapon* w = weaponSettings.CurrentWeapon.get();
    if (!w) return;  // the reward is only offered with a gun in the hands
    w->BulletsAmount = 100;
    w->_canReload = true;
    Events::ReloadRequested.Call();
}

// ---- slots and changes ----------------------------------------------------------------------

PlayerWeapon* PlayerBehaviour::slot(int index) const {
    const auto& slots = weaponSettings.AllWeapons;
    if (index < 0 || index >= int(slots.size())) return nullptr;
    return slots[size_t(index)].get();
}

void PlayerBehaviour::OnSwapWeaponRequested(int weaponIndex) {
    if (IsSwapingWeapon || IsReloading || IsThrowingGrenade) return;
    SetCurrentWeapon(weaponIndex);
}

void PlayerBehaviour::SetCurrentWeapon(int weaponIndex) {
    if (slot(weaponIndex)) {
        ChangeWeaponUtility(false);
        CurrentWeaponIndex = weaponIndex;
        return;
    }
    // Only the first invalid choice holsters (a start with no usable slot); later ones are ignored.
    if (!_hideFirstTime) {
        _hideFirstTime = true;
        ChangeWeaponUtility(true);
    }
}

void PlayerBehaviour::ChangeWeaponUtility(bool hideWeapon) {
    if (IsAiming) DeactivateAiming();
    CancelReload();
    _changeGunTaken = false;
    sounds.PlaySound(sounds.ChangeWeaponSound.get());
    IsUnarmedMode = hideWeapon;
    if (rt::anim::Animator* a = _animator.get()) {
        a->SetTrigger(animationsParameters.changeWeaponTrigger);
        a->SetInteger(animationsParameters.weaponInt, hideWeapon ? -1 : 0);
        // The change runs from now, not from the clip's first event at the next animation pass:
        // requests in between would otherwise see the old gun and the new slot as one.
        IsSwapingWeapon = true;
    }
}

void PlayerBehaviour::HideCurrentWeapon() { ChangeWeaponUtility(true); }

void PlayerBehaviour::SetCurrentWeaponUtiliy(int weaponIndex) {
    ChangeWeaponUtility(false);
    CurrentWeaponIndex = weaponIndex;
}

void PlayerBehaviour::UnequipEvent() {
    // Once per change: a change finished early (getting into a car) may still hear its clip.
    if (_changeGunTaken) return;
    TakeChosenGun();
    if (IsUnarmedMode) Events::PlayerHideWeapon.Call();
    else Events::PlayerShowWeapon.Call();
}

void PlayerBehaviour::TakeChosenGun() {
    _changeGunTaken = true;
    if (PlayerWeapon* w = weaponSettings.CurrentWeapon.get()) w->gameObject().setActive(false);
    if (IsUnarmedMode) {
        CurrentWeaponIndex = -1;
        weaponSettings.CurrentWeapon = nullptr;
        return;
    }
    PlayerWeapon* next = slot(CurrentWeaponIndex);
    weaponSettings.CurrentWeapon = next;
    if (next) next->gameObject().setActive(true);
}

void PlayerBehaviour::StartChangingWeapon() { IsSwapingWeapon = true; }
void PlayerBehaviour::FinishChangingWeapon() { IsSwapingWeapon = false; }

// ---- dropping and picking up ----------------------------------------------------------------

void PlayerBehaviour::OnDropWeaponRequested(int weaponIndex) {
    // During a change CurrentWeaponIndex already names the coming gun while the old one is still
    // in the hands: either drop would leave one of them astray.
    if (IsUnarmedMode || IsSwapingWeapon) return;
    DropWeapon(weaponIndex);
}

void PlayerBehaviour::DropWeapon(int dropWeaponIndex) {
    PlayerWeapon* w = slot(dropWeaponIndex);
    if (!w) return;
    WeaponPickUp* pickUp = w->getComponent<WeaponPickUp>();
    if (!pickUp) return;

    if (IsAiming) DeactivateAiming();
    sounds.PlaySound(sounds.ChangeWeaponSound.get());
    if (dropWeaponIndex == CurrentWeaponIndex) {
        CancelReload();
        IsUnarmedMode = true;
        if (rt::anim::Animator* a = _animator.get()) a->SetInteger(animationsParameters.weaponInt, -1);
        weaponSettings.CurrentWeapon = nullptr;
        CurrentWeaponIndex = -1;
    }
    w->gameObject().setActive(true);
    pickUp->DropWeapon();
    weaponSettings.AllWeapons[size_t(dropWeaponIndex)] = nullptr;
    Events::PlayerDropWeapon.Call(w);
}

bool PlayerBehaviour::CanPickUpWeapon() const {
    for (const rt::Ref<PlayerWeapon>& w : weaponSettings.AllWeapons)
        if (!w.get()) return true;
    return false;
}

void PlayerBehaviour::PickUpWeapon(PlayerWeapon* newWeapon) {
    if (!newWeapon) return;
    auto& slots = weaponSettings.AllWeapons;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].get()) continue;
        slots[i] = newWeapon;
        SetCurrentWeapon(int(i));
        Events::PlayerPickedUpWeapon.Call(newWeapon);
        return;
    }
}

// ---- aiming ---------------------------------------------------------------------------------

void PlayerBehaviour::OnAimActivateRequested() {
    PlayerWeapon* w = weaponSettings.CurrentWeapon.get();
    // A change leaves aiming; aiming that started during one would outlive it on the wrong gun.
    if (!w || !w->ScopeSettings.IsScopeAvailable || IsReloading || IsSwapingWeapon) return;
    if (IsAiming) DeactivateAiming();
    else ActivateAiming();
}

void PlayerBehaviour::ActivateAiming() {
    IsAiming = true;
    if (PlayerWeapon* w = weaponSettings.CurrentWeapon.get()) w->ScopeActive();
    sounds.PlaySound(sounds.ZoomInSound.get());
    Events::PlayerAimActivated.Call();
}

void PlayerBehaviour::DeactivateAiming() {
    IsAiming = false;
    if (PlayerWeapon* w = weaponSettings.CurrentWeapon.get()) w->ScopeDisactivate();
    sounds.PlaySound(sounds.ZoomOutSound.get());
    Events::PlayerAimDeactivated.Call();
}

// ---- left hand ------------------------------------------------------------------------------

void PlayerBehaviour::onAnimatorIK(int /*layerIndex*/) {
    rt::anim::Animator* a = _animator.get();
    if (!a || !Isalive) return;
    PlayerWeapon* w = weaponSettings.CurrentWeapon.get();
    rt::Transform* goal = nullptr;
    if (IsAiming && w && w->ScopeSettings.UseCustomHands) goal = w->ScopeSettings.LeftHandIk.get();
    else if (w && !IsReloading && !IsThrowingGrenade && !IsUnarmedMode && !IsSwapingWeapon) goal = w->LeftHandIk.get();

    const float weight = goal ? 1.0f : 0.0f;
    a->SetIKPositionWeight(rt::anim::IKGoal::LeftHand, weight);
    a->SetIKRotationWeight(rt::anim::IKGoal::LeftHand, weight);
    if (goal) {
        a->SetIKPosition(rt::anim::IKGoal::LeftHand, goal->position());
        a->SetIKRotation(rt::anim::IKGoal::LeftHand, goal->rotation());
    }
}

// ---- what the rest of the player asks about the gun -----------------------------------------

bool PlayerBehaviour::currentWeaponIsNoisy() const {
    const PlayerWeapon* w = weaponSettings.CurrentWeapon.get();
    return w && !w->CanShoot();
}

rt::Vector3 PlayerBehaviour::scopedSpineRotation() const {
    const PlayerWeapon* w = weaponSettings.CurrentWeapon.get();
    return w ? w->ScopeSettings.PlayerSpineRotation : rt::Vector3(0);
}
