/*
 * Keeps the car's occupied flag, its motor sound and the message sent to enemies it runs into.
 * PlayerGetIn and PlayerGetOut set the flag and switch sound and brakes with it; the pitch routine
 * runs for as long as the flag is set. Pause and finish events silence the motor but leave the
 * flag alone, which is how a resume knows whether to start the sound again. The wheel drive and
 * the body these steps use are looked up in awake.
 */
#include "game/vehicles/vehicle.h"

#include "game/core/events.h"
#include "game/vehicles/wheel_drive.h"
#include "runtime/core/game_object.h"
#include "runtime/core/layers.h"
#include "runtime/core/log.h"
#include "runtime/math/math.h"

#include <algorithm>

using Kestrune::Callback;
using Kestrune::Events;

RT_COMPONENT(Vehicle) {
    t.field("_playerSit", &Vehicle::_playerSit)
        .field("_playerStand", &Vehicle::_playerStand)
        .field("_idleSound", &Vehicle::_idleSound)
        .field("_rigidbody", &Vehicle::_rigidbody)
        .field("_wheelDrive", &Vehicle::_wheelDrive)
        .field("IsPlayerIn", &Vehicle::_isPlayerIn)
        .method("PlayerGetIn", &Vehicle::PlayerGetIn)
        .method("PlayerGetOut", &Vehicle::PlayerGetOut)
        .method("IsPlayerIn", &Vehicle::IsPlayerIn);
}

// At 10 m/s this gives 1.5; from 20 m/s on the cap holds it at 2.
float Vehicle::MotorPitch(float speed) { return std::min(1.0f + 0.05f * speed, 2.0f); }

void Vehicle::awake() {
    // A wrong layer is reported and nothing more: the set-up below still runs.
    if (rt::Layers::layerToName(gameObject().layer) != "Vehicle")
        rt::log::error("Vehicle: gameObject has to be layered as Vehicle");
    _wheelDrive = getComponent<WheelDrive>();
    _rigidbody = getComponent<rt::physics::Rigidbody>();
    subscriptions.add(Events::GamePaused, Callback::bind(this, &Vehicle::OnGamePaused));
    subscriptions.add(Events::GameResumed, Callback::bind(this, &Vehicle::OnGameResumed));
    subscriptions.add(Events::GameFinished, Callback::bind(this, &Vehicle::OnGameFinished));
}

void Vehicle::StopMotor() {
    if (rt::audio::AudioSource* s = _idleSound.get()) s->stop();
}

void Vehicle::OnGamePaused() { StopMotor(); }
void Vehicle::OnGameResumed() {
    // An empty car was silent before the pause and has to stay so.
    if (!_isPlayerIn) return;
    if (rt::audio::AudioSource* s = _idleSound.get()) s->play();
}
void Vehicle::OnGameFinished() { StopMotor(); }

void Vehicle::PlayerGetIn() {
    _isPlayerIn = true;
    if (rt::audio::AudioSource* s = _idleSound.get()) s->play();
    if (WheelDrive* d = _wheelDrive.get()) d->DeactivateBrake();
    // Started after the flag is set, since the routine tests it first and would otherwise end at
    // once.
    startRoutine(MotorPitchRoutine());
}

void Vehicle::PlayerGetOut() {
    _isPlayerIn = false;
    StopMotor();
    if (WheelDrive* d = _wheelDrive.get()) d->Brake();
}

rt::Routine Vehicle::MotorPitchRoutine() {
    while (_isPlayerIn) {
        const rt::physics::Rigidbody* rb = _rigidbody.get();
        const float speed = rb ? rt::math::magnitude(rb->velocity()) : 0.0f;
        if (rt::audio::AudioSource* s = _idleSound.get()) s->pitch = MotorPitch(speed);
        co_await rt::nextFrame();
    }
}

// Combat is reached by the enemy component's registered name, not by its code.
void Vehicle::onCollisionEnter(const rt::physics::Collision& collision) {
    // The object hit may be a child of the enemy, so the search climbs through its parents; the
    // first match ends it, giving one message per collision.
    for (const rt::Transform* t = collision.gameObject ? &collision.gameObject->transform() : nullptr; t;
         t = t->parent()) {
        for (const auto& c : t->gameObject().components()) {
            if (c->type().name != "EnemyBehaviour") continue;
            c->callMethod("OnVehicleCollision");
            return;
        }
    }
}
