// The enemy's frame: noticing the player by noise, vision cone and sight ray, the attack test,
// shooting with the aim lag, and turning the upper body towards the aim point. Moving, turning
// and gravity are in enemy_movement.cpp; hit points and death in enemy_behaviour.cpp.
//
// Sections: the frame · noticing · attack · upper body.

#include "game/combat/enemy_behaviour.h"
#include "game/combat/enemy_weapon.h"
#include "game/player/player_behaviour.h"
#include "runtime/core/game_object.h"
#include "runtime/core/time.h"

#include <limits>

namespace {

// Where the sight ray aims: above the player's feet.
constexpr float kSightRayRise = 1.0f;

// A car is any object carrying the vehicles' component, found by its registered name so that
// combat does not reach into the vehicles' code.
bool BelongsToCar(const rt::Transform& hit) {
    for (const rt::Transform* t = &hit; t; t = t->parent()) {
        for (const auto& c : t->gameObject().components())
            if (c->type().name == "Vehicle") return true;
    }
    return false;
}

}  // namespace

// ---- the frame ------------------------------------------------------------------------------

void EnemyBehaviour::update() {
    if (!_isalive) return;

    // The player may be cloned after the enemies; take it once it exists.
    PlayerBehaviour* player = _playerBehaviour.get();
    if (!player) {
        _playerBehaviour = PlayerBehaviour::instance.get();
        player = _playerBehaviour.get();
    }

    if (!player || !player->Isalive) {
        // The state is kept: once the player is back, the enemy goes on from where it was.
        Patrol();
    } else {
        Notice(*player);
    }

    if (rt::anim::Animator* a = _animator.get()) {
        a->SetFloat(AnimatorParameters.ForwardHash, _forward);
        a->SetFloat(AnimatorParameters.StrafeHash, _strafe);
    }
    Gravity();
}

// ---- noticing -------------------------------------------------------------------------------

void EnemyBehaviour::Notice(PlayerBehaviour& player) {
    const rt::Vector3 playerPosition = player.transform().position();
    const rt::Vector3 toPlayer = playerPosition - transform().position();
    const float distance = rt::math::magnitude(toPlayer);

    if (player.Noise() > distance) {
        _previousPlayerPosition = playerPosition;
        if (SightRay(player)) {
            AttackTest(player, distance);
        } else {
            _state = EnemyState::Search;
            Search();
        }
        return;
    }
    // The ray is cast only when the cone lets the player through.
    if (rt::math::angle(transform().forward(), toPlayer) <= _fieldOfView && SightRay(player)) {
        _previousPlayerPosition = playerPosition;
        AttackTest(player, distance);
        return;
    }
    // Lost, or never noticed: an enemy that once noticed the player never patrols again.
    if (_state == EnemyState::Attack) _state = EnemyState::Search;
    if (_state == EnemyState::Search) Search();
    else Patrol();
}

bool EnemyBehaviour::SightRay(const PlayerBehaviour& player) {
    rt::Transform* eyes = VisionSettings.VisionPosition.get();
    if (!eyes) return false;  // reported at start; an enemy without eyes sees nothing
    eyes->lookAt(player.transform().position() + rt::Vector3(0, kSightRayRise, 0));

    rt::physics::HitInfo hit;
    if (!rt::physics::Physics::raycast(eyes->position(), eyes->forward(), std::numeric_limits<float>::infinity(),
                                       &hit, VisionSettings.VisionLayers))
        return false;
    if (!hit.transform) return false;
    if (hit.transform->gameObject().tag == player.gameObject().tag) return true;
    return player.IsDrivingVehicle && BelongsToCar(*hit.transform);
}

// ---- attack ---------------------------------------------------------------------------------

void EnemyBehaviour::AttackTest(const PlayerBehaviour& player, float distance) {
    if (distance < ShootRadius) {
        _state = EnemyState::Attack;
        if (AI_Behaviour.AttackMotion == AttackMotion::Strafe) {
            StrafeStep();
        } else {
            _forward = 0;
            _strafe = 0;
        }
        ShootAtPlayer(player);
    } else {
        _state = EnemyState::Search;
        Search();
    }
}

void EnemyBehaviour::Search() {
    if (AI_Behaviour.SearchSettings == SearchSettings::Search) {
        MoveToPosition(_previousPlayerPosition);
    } else {
        _forward = 0;
        _strafe = 0;
    }
}

void EnemyBehaviour::ShootAtPlayer(const PlayerBehaviour& player) {
    const rt::Vector3 playerPosition = player.transform().position();
    if (_canLookAtPlayer)
        _previousFirePlayerPosition = playerPosition + (player.IsCrouching ? playerOffsetCrouch : playerOffset);

    EnemyWeapon* weapon = WeaponSettings.Weapon.get();
    if (weapon && weapon->CanShoot()) {
        // The aim freezes TimeBeforeShot seconds before the gun is ready again, so the next shot
        // goes where the player was then: the player can step out of it.
        invoke("CantLookAtPlayer", weapon->ShootFrequency - WeaponSettings.TimeBeforeShot);
        _canLookAtPlayer = true;
        weapon->Fire(_previousFirePlayerPosition);
    }
    LookAtPosition(playerPosition);
}

void EnemyBehaviour::CantLookAtPlayer() { _canLookAtPlayer = false; }

// ---- upper body -----------------------------------------------------------------------------

void EnemyBehaviour::lateUpdate() {
    // After the animation has posed the bones, so the aim wins over the clip.
    if (_state != EnemyState::Attack || !_isalive) return;
    rt::Transform* spine = SettingsIK.Spine.get();
    if (!spine) return;
    spine->lookAt(_previousFirePlayerPosition);
    spine->rotate(SettingsIK.SpineRotation, rt::Space::Self);
}
