/*
 * Collects the wheel colliders at start, gives them visible models and, while the player sits in
 * the car, turns input into wheel settings each update. Drive writes steering, hand brake and
 * motor torque by where a wheel lies along the car, then moves its model. Brake and
 * DeactivateBrake act on the whole wheel list instead, and Vehicle calls them as the player gets
 * out and in.
 */
#include "game/vehicles/wheel_drive.h"

#include "game/ui/input_controller.h"
#include "game/vehicles/vehicle.h"
#include "runtime/core/engine.h"
#include "runtime/core/transform.h"

using rt::physics::WheelCollider;

RT_ENUM(DriveType, {"RearWheelDrive", DriveType::RearWheelDrive}, {"FrontWheelDrive", DriveType::FrontWheelDrive},
        {"AllWheelDrive", DriveType::AllWheelDrive});

RT_COMPONENT(WheelDrive) {
    using W = WheelDrive;
    t.field("maxAngle", &W::maxAngle)
        .field("maxTorque", &W::maxTorque)
        .field("brakeTorque", &W::brakeTorque)
        .field("wheelShape", &W::wheelShape)
        .field("criticalSpeed", &W::criticalSpeed)
        .field("stepsBelow", &W::stepsBelow)
        .field("stepsAbove", &W::stepsAbove)
        .field("driveType", &W::driveType)
        .field("m_Wheels", &W::m_Wheels)
        .field("vehicleScirpt", &W::vehicleScirpt)
        .field("angle", &W::angle)
        .field("torque", &W::torque)
        .field("handBrake", &W::handBrake)
        .method("Brake", &W::Brake)
        .method("DeactivateBrake", &W::DeactivateBrake)
        .method("Drive", &W::Drive);
}

void WheelDrive::start() {
    m_Wheels.clear();
    for (WheelCollider* w : getComponentsInChildren<WheelCollider>(true)) m_Wheels.emplace_back(w);
    if (const rt::GameObject* shape = wheelShape.get()) {
        for (auto& ref : m_Wheels) {
            WheelCollider* w = ref.get();
            if (!w) continue;
            rt::GameObject* model = rt::instantiate(*shape);
            model->transform().setParent(&w->transform(), true);
            // Posed here as well, because Drive, which moves the models later, is not called by
            // update until somebody gets in.
            FollowWheel(*w);
        }
    }
    vehicleScirpt = getComponent<Vehicle>();
}

// The visible model is the wheel object's first child.
void WheelDrive::FollowWheel(WheelCollider& wheel) const {
    const auto& children = wheel.transform().children();
    if (children.empty()) return;
    rt::Vector3 p;
    rt::Quaternion q;
    wheel.GetWorldPose(p, q);
    children.front()->setPosition(p);
    children.front()->setRotation(q);
}

void WheelDrive::update() {
    const Vehicle* v = vehicleScirpt.get();
    // With no driver the wheels are left alone, so the brake torque set when the player got out is
    // not overwritten.
    if (!v || !v->IsPlayerIn()) return;
    Drive(InputController::HorizontalMovement(), InputController::VerticalMovement(), InputController::IsBrakePressed());
}

void WheelDrive::Drive(float steering, float throttle, bool handBrakePressed) {
    if (m_Wheels.empty()) return;
    if (WheelCollider* first = m_Wheels.front().get()) first->ConfigureVehicleSubsteps(criticalSpeed, stepsBelow, stepsAbove);

    angle = maxAngle * steering;
    torque = maxTorque * throttle;
    handBrake = handBrakePressed ? brakeTorque : 0;

    for (auto& ref : m_Wheels) {
        WheelCollider* w = ref.get();
        if (!w) continue;
        const float z = w->transform().localPosition().z;
        if (z > 0) w->steerAngle = angle;
        // Front wheels are not written here. They keep what Brake or DeactivateBrake last gave
        // them, so the brakes must be released on getting in or the front ones would go on holding
        // the car.
        if (z < 0) w->brakeTorque = handBrake;
        // With RearWheelDrive a wheel at z = -1.2 gets the torque and one at 1.3 does not;
        // AllWheelDrive passes one of these two tests for either wheel.
        if (z < 0 && driveType != DriveType::FrontWheelDrive) w->motorTorque = torque;
        if (z >= 0 && driveType != DriveType::RearWheelDrive) w->motorTorque = torque;
        // Without a wheel shape no model was made, and a wheel's first child could be something
        // else that must not be moved.
        if (wheelShape) FollowWheel(*w);
    }
}

void WheelDrive::Brake() {
    for (auto& ref : m_Wheels)
        if (WheelCollider* w = ref.get()) w->brakeTorque = brakeTorque;
}

void WheelDrive::DeactivateBrake() {
    for (auto& ref : m_Wheels)
        if (WheelCollider* w = ref.get()) w->brakeTorque = 0;
}
