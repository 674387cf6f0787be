#pragma once
// A car as the rest of the game sees it: where the driver sits and where the player is put on
// getting out, the motor sound whose pitch rises with speed, getting in and out, and soldiers
// run over. Driving itself is WheelDrive's; blowing up is VehicleHP's.

#include "game/core/events.h"
#include "runtime/audio/audio_source.h"
#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"
#include "runtime/core/transform.h"
#include "runtime/physics/components.h"

class WheelDrive;

class Vehicle : public rt::Component, public rt::physics::ContactListener {
public:
    rt::Ref<rt::Transform> _playerSit;
    rt::Ref<rt::Transform> _playerStand;
    rt::Ref<rt::audio::AudioSource> _idleSound;
    rt::Ref<rt::physics::Rigidbody> _rigidbody;
    rt::Ref<WheelDrive> _wheelDrive;

    rt::Transform* PlayerSit() const { return _playerSit.get(); }
    rt::Transform* PlayerStand() const { return _playerStand.get(); }
    rt::audio::AudioSource* IdleSound() const { return _idleSound.get(); }
    bool IsPlayerIn() const { return _isPlayerIn; }

    void PlayerGetIn();
    void PlayerGetOut();

    // Motor pitch for a speed in metres per second: 1 standing, rising to at most 2.
    static float MotorPitch(float speed);

    void awake() override;
    void onCollisionEnter(const rt::physics::Collision& collision) override;

private:
    void OnGamePaused();
    void OnGameResumed();
    void OnGameFinished();
    void StopMotor();
    rt::Routine MotorPitchRoutine();

    Kestrune::EventSubscriptions subscriptions{this};

public:
    // Public only for the field registry; read it through IsPlayerIn().
    bool _isPlayerIn = false;
};
