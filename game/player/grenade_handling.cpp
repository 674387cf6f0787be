// The grenade side of the player component: taking a live grenade into the hand, the throw clip
// and its two events, and the velocity the grenade leaves with.
//
// Sections: requests · in the hand · leaving the hand.

#include "game/core/events.h"
#include "game/player/player_behaviour.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/physics/components.h"
#include "runtime/render/components.h"

using Kestrune::Callback;
using Kestrune::Events;

namespace {
// How hard the grenade is thrown along the view, and the lift added to it, metres per second.
constexpr float kThrowSpeed = 10;
constexpr rt::Vector3 kThrowLift{0, 7, 0};
}  // namespace

// ---- requests -------------------------------------------------------------------------------

void PlayerBehaviour::subscribeGrenadeRequests() {
    subscriptions.add(Events::GrenadeStartThrowRequest, Callback::bind(this, &PlayerBehaviour::OnGrenadeStartThrowRequest));
    subscriptions.add(Events::GrenadeFinishThrowRequest, Callback::bind(this, &PlayerBehaviour::OnGrenadeFinishThrowRequest));
}

void PlayerBehaviour::OnGrenadeStartThrowRequest() {
    if (!weaponSettings.GrenadePrefab || IsThrowingGrenade || IsReloading) return;
    GrenadeStartThrow();
}

void PlayerBehaviour::OnGrenadeFinishThrowRequest() {
    if (IsThrowingGrenade) GrenadeFinishThrow();
}

// ---- in the hand ----------------------------------------------------------------------------

void PlayerBehaviour::GrenadeStartThrow() {
    if (IsAiming) DeactivateAiming();
    if (rt::anim::Animator* a = _animator.get()) a->SetTrigger(animationsParameters.standGrenadeTrigger);
    IsThrowingGrenade = true;

    const rt::GameObject* prefab = weaponSettings.GrenadePrefab.get();
    if (!prefab) return;
    rt::GameObject* grenade = rt::instantiate(*prefab, weaponSettings.GrenadeArmParent.get());
    _currentGrenade = grenade;
    if (const rt::Transform* hold = weaponSettings.GrenadePosition.get()) grenade->transform().setPosition(hold->position());
    // It rides on the hand bone until the clip lets it go.
    if (auto* body = grenade->getComponent<rt::physics::Rigidbody>()) body->setKinematic(true);

    Events::PlayerStartGrenadeThrow.Call();
}

void PlayerBehaviour::GrenadeFinishThrow() {
    if (rt::anim::Animator* a = _animator.get()) a->SetTrigger(animationsParameters.standThrowGrenadeTrigger);
}

// ---- leaving the hand -----------------------------------------------------------------------

void PlayerBehaviour::GrenadeStartFlying() {
    // Gone already when it was held until it blew up.
    rt::GameObject* grenade = _currentGrenade.get();
    if (!grenade) return;
    grenade->transform().setParent(nullptr, true);
    if (auto* body = grenade->getComponent<rt::physics::Rigidbody>()) {
        body->setKinematic(false);
        body->setVelocity(GetGreandeVelocity());
    }
    Events::PlayerFinishGreandeThrow.Call();
}

void PlayerBehaviour::GrenadeThrown() { IsThrowingGrenade = false; }

rt::Vector3 PlayerBehaviour::GetGreandeVelocity() const {
    const rt::render::Camera* camera = rt::render::Camera::main();
    // Without a camera to look through, the throw goes where the body faces.
    const rt::Vector3 forward = camera ? camera->transform().forward() : transform().forward();
    return forward * kThrowSpeed + kThrowLift;
}
