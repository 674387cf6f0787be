#pragma once
// Turns the driver's input into steering, motor torque and hand brake on the car's wheels, and
// keeps the visible wheel models on the wheel colliders. A wheel ahead of the car's centre
// (local z > 0) steers; one behind it (z < 0) takes the hand brake; which ones the motor drives
// follows the drive type, a wheel exactly at z = 0 counting as a front one for drive.

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/object.h"
#include "runtime/physics/wheel_collider.h"

#include <vector>

class Vehicle;

enum class DriveType { RearWheelDrive = 0, FrontWheelDrive = 1, AllWheelDrive = 2 };

class WheelDrive : public rt::Component {
public:
    float maxAngle = 30;
    float maxTorque = 500;
    float brakeTorque = 30000;
    rt::Ref<rt::GameObject> wheelShape;
    float criticalSpeed = 5;
    int stepsBelow = 5;
    int stepsAbove = 1;
    DriveType driveType = DriveType::RearWheelDrive;
    std::vector<rt::Ref<rt::physics::WheelCollider>> m_Wheels;
    rt::Ref<Vehicle> vehicleScirpt;
    float angle = 0;
    float torque = 0;
    float handBrake = 0;

    void Brake();
    void DeactivateBrake();

    // One driving update with these inputs (steering and throttle -1..1), whoever sits in the car.
    void Drive(float steering, float throttle, bool handBrakePressed);

    void start() override;
    void update() override;

private:
    void FollowWheel(rt::physics::WheelCollider& wheel) const;
};
