/*
 * Drives four combat panels from game events and the shared PlayerBehaviour::instance. Each
 * Subscribe binds events to Show, Hide or a refresh, so the health bar, the ammunition text and
 * the hit markers change when an event arrives, while the crosshair reads the player's state and
 * aim target again in update. The crosshair and hit-marker panels keep a reference to the player
 * and look it up again when it is empty; the other two fetch the player on every call. An image,
 * text or prefab that is not set is skipped.
 */
#include "game/ui/hud.h"

#include "game/combat/enemy_behaviour.h"
#include "game/combat/enemy_bullet.h"
#include "game/player/player_behaviour.h"
#include "game/player/player_weapon.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/ui/image.h"
#include "runtime/ui/text.h"

#include <cmath>
#include <numbers>
#include <string>

using Kestrune::Callback;
using Kestrune::Events;

RT_COMPONENT(PlayerCrosshair) {
    using C = PlayerCrosshair;
    describeCanvasElement(t);
    t.field("peacefulCrosshair", &C::peacefulCrosshair)
        .field("enemyCrosshair", &C::enemyCrosshair)
        .field("showCrosshairWhileRunning", &C::showCrosshairWhileRunning)
        .method("UpdateAim", &C::UpdateAim);
}

RT_COMPONENT(PlayerHitMarker) {
    describeCanvasElement(t);
    t.field("hitMarkerPrefab", &PlayerHitMarker::hitMarkerPrefab);
}

RT_COMPONENT(PlayerHP) {
    describeCanvasElement(t);
    t.field("healthBar", &PlayerHP::healthBar).method("OnPlayerChangedHP", &PlayerHP::OnPlayerChangedHP);
}

RT_COMPONENT(PlayerBulletsCount) {
    using C = PlayerBulletsCount;
    describeCanvasElement(t);
    t.field("bulletsCountText", &C::bulletsCountText)
        .method("TryShow", &C::TryShow)
        .method("UpdateWeaponCountText", &C::UpdateWeaponCountText);
}

namespace {
// A null reference is ignored, so a panel works with either crosshair image left unassigned.
void enableImage(const rt::Ref<rt::ui::Image>& image, bool on) {
    if (rt::ui::Image* i = image.get()) i->setEnabled(on);
}
}  // namespace

// ---- crosshair ----------------------------------------------------------------------------------

void PlayerCrosshair::Subscribe() {
    on(Events::SceneLoaded, &PlayerCrosshair::Show);
    on(Events::GamePaused, &PlayerCrosshair::Hide);
    on(Events::GameResumed, &PlayerCrosshair::Show);
    on(Events::PlayerDied, &PlayerCrosshair::Hide);
}

void PlayerCrosshair::start() { _player = PlayerBehaviour::instance; }

// Every condition can veto the crosshair. With showWhileRunning false, a running player gets none;
// with it true, running no longer matters, but driving, throwing a grenade or unarmed mode still
// hides it. HideAim counts only while aiming, and the weapon test guards the read when no weapon
// is held.
bool PlayerCrosshair::Wanted(const PlayerBehaviour& p, bool showWhileRunning) {
    const PlayerWeapon* weapon = p.weaponSettings.CurrentWeapon.get();
    const bool scopeHides = p.IsAiming && weapon && weapon->ScopeSettings.HideAim;
    return (showWhileRunning || !p.IsRunning) && !p.IsUnarmedMode && !p.IsThrowingGrenade && !p.IsDrivingVehicle &&
           !scopeHides;
}

void PlayerCrosshair::UpdateAim() {
    // A player spawned after this panel first ran is taken up late rather than never.
    if (!_player) _player = PlayerBehaviour::instance;
    PlayerBehaviour* p = _player.get();
    // A dead or absent player leaves both images as they were; the PlayerDied binding hides the
    // panel itself.
    if (!p || !p->Isalive) return;
    if (!Wanted(*p, showCrosshairWhileRunning)) {
        // Both go off here because the code further down always enables one of the two.
        enableImage(enemyCrosshair, false);
        enableImage(peacefulCrosshair, false);
        return;
    }
    rt::Transform* hit = p->FireHitObject.get();
    // The search climbs the parents, so hitting a child part of an enemy counts as hitting the
    // enemy. No hit at all gives the peaceful crosshair.
    const bool overEnemy = hit && hit->gameObject().getComponentInParent<EnemyBehaviour>(true);
    enableImage(enemyCrosshair, overEnemy);
    enableImage(peacefulCrosshair, !overEnemy);
}

void PlayerCrosshair::update() { UpdateAim(); }

// ---- hit markers --------------------------------------------------------------------------------

void PlayerHitMarker::Subscribe() {
    on(Events::SceneLoaded, &PlayerHitMarker::Show);
    on(Events::GamePaused, &PlayerHitMarker::Hide);
    on(Events::GameResumed, &PlayerHitMarker::Show);
    on(Events::PlayerDied, &PlayerHitMarker::Hide);
    subscriptions.add(Events::PlayerBulletHit, Callback::bind(this, &PlayerHitMarker::OnPlayerBulletHit));
}

void PlayerHitMarker::start() { player = PlayerBehaviour::instance; }

// Going through the player's local space removes its heading from the result, and the local height
// is dropped. A local offset of (1, 0, 1) gives atan2(1, 1), or 45 degrees; passing x before z is
// what puts zero straight ahead.
float PlayerHitMarker::AttackerAngle(const rt::Transform& p, const rt::Vector3& enemyPos) {
    const rt::Vector3 local = p.inverseTransformPoint(enemyPos);
    return std::atan2(local.x, local.z) * 180.0f / std::numbers::pi_v<float>;
}

void PlayerHitMarker::OnPlayerBulletHit(EnemyBullet* bullet) {
    if (!bullet) return;
    rt::Transform* master = bullet->MasterOfBullet.get();
    // The direction comes from the shooter, not from the bullet, so without a shooter no marker
    // appears.
    if (!master) return;
    CreateHitMarkerObject(master->position());
}

rt::GameObject* PlayerHitMarker::CreateHitMarkerObject(const rt::Vector3& enemyPos) {
    if (!player) player = PlayerBehaviour::instance;
    PlayerBehaviour* p = player.get();
    rt::GameObject* prefab = hitMarkerPrefab.get();
    if (!p || !prefab) return nullptr;
    const float angle = AttackerAngle(p->transform(), enemyPos);
    rt::GameObject* marker = rt::instantiate(*prefab, &transform());
    // The sign flips because a positive turn about z is counter-clockwise, while AttackerAngle
    // grows to the right: an attacker at 90 gives a marker at -90. The angle is taken once, so the
    // marker does not follow later turns of the player.
    marker->transform().setLocalEulerAngles({0.0f, 0.0f, -angle});
    rt::destroy(marker, 1.0f);
    return marker;
}

// ---- health -------------------------------------------------------------------------------------

void PlayerHP::Subscribe() {
    on(Events::SceneLoaded, &PlayerHP::Show);
    on(Events::GamePaused, &PlayerHP::Hide);
    on(Events::GameResumed, &PlayerHP::Show);
    on(Events::PlayerDied, &PlayerHP::Hide);
    on(Events::PlayerChangedHP, &PlayerHP::OnPlayerChangedHP);
}

void PlayerHP::OnPlayerChangedHP() {
    PlayerBehaviour* p = PlayerBehaviour::instance.get();
    rt::ui::Image* bar = healthBar.get();
    if (p && bar) bar->setFillAmount(p->hp / PlayerBehaviour::MaxHP);
}

// ---- ammunition ---------------------------------------------------------------------------------

void PlayerBulletsCount::Subscribe() {
    // There is no SceneLoaded binding here, unlike the other panels: the counter waits for a shown
    // weapon, or for TryShow to find one.
    on(Events::GamePaused, &PlayerBulletsCount::Hide);
    on(Events::PlayerDied, &PlayerBulletsCount::Hide);
    on(Events::PlayerGetInVehicle, &PlayerBulletsCount::Hide);
    on(Events::PlayerHideWeapon, &PlayerBulletsCount::Hide);
    on(Events::PlayerShowWeapon, &PlayerBulletsCount::Show);
    subscriptions.add(Events::PlayerDropWeapon, Callback::bind(this, &PlayerBulletsCount::PlayerDropWeapon));
    on(Events::PlayerGetOutVehicle, &PlayerBulletsCount::TryShow);
    on(Events::GameResumed, &PlayerBulletsCount::TryShow);
    on(Events::PlayerReloaded, &PlayerBulletsCount::UpdateWeaponCountText);
    on(Events::PlayerFire, &PlayerBulletsCount::UpdateWeaponCountText);
}

// Resuming or leaving a car does not prove there is a weapon to count, so the player's state
// decides. TryShow relies on IsDrivingVehicle being cleared before PlayerGetOutVehicle is raised,
// as PlayerVehicleAbility::GetOut does.
void PlayerBulletsCount::TryShow() {
    PlayerBehaviour* p = PlayerBehaviour::instance.get();
    if (p && !p->IsDrivingVehicle && p->weaponSettings.CurrentWeapon) Show();
    else Hide();
}

void PlayerBulletsCount::UpdateWeaponCountText() {
    PlayerBehaviour* p = PlayerBehaviour::instance.get();
    PlayerWeapon* w = p ? p->weaponSettings.CurrentWeapon.get() : nullptr;
    rt::ui::Text* text = bulletsCountText.get();
    if (!w || !text) return;
    // BulletsAmount comes first: 90 with BulletsInMag at 30 reads "90/30". With no weapon the old
    // text stays.
    text->setText(std::to_string(w->BulletsAmount) + "/" + std::to_string(w->BulletsInMag));
}

void PlayerBulletsCount::PlayerDropWeapon(PlayerWeapon*) { Hide(); }

// Among the bound events only reloading and firing rewrite the text directly, so this refresh
// covers a weapon that changed in between.
void PlayerBulletsCount::OnStartShowing() { UpdateWeaponCountText(); }
