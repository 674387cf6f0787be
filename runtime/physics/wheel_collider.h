#pragma once
// A wheel as a scene component: put it on an object below a rigid body, where the top of the
// wheel's suspension is; the wheel hangs down the object's up axis and rolls along its forward
// axis. The wheel joins the body at the first physics step after both exist, and follows it when
// the body is made anew.

#include "runtime/core/component.h"
#include "runtime/core/layers.h"
#include "runtime/physics/components.h"
#include "runtime/physics/wheel.h"

#include <memory>

namespace rt::physics {

struct JointSpring {
    float spring = 35000.0f;
    float damper = 4500.0f;
};

struct WheelHitInfo {
    Vector3 point{0};
    Vector3 normal{0};
    Vector3 forwardDir{0};
    Vector3 sidewaysDir{0};
    float force = 0;
    float forwardSlip = 0;
    float sidewaysSlip = 0;
    Collider* collider = nullptr;
};

class WheelCollider final : public Component {
public:
    // ---- authored
    Vector3 center{0};  // top of the suspension, in the object's space
    float radius = 0.5f;
    float mass = 20.0f;
    float wheelDampingRate = 0.25f;
    float suspensionDistance = 0.3f;
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction = defaultSidewaysFriction();
    LayerMask groundLayers = Layers::kDefaultRaycastLayers;

    // ---- driven each frame; they act from the next physics step
    float motorTorque = 0;  // newton metres, positive drives forwards
    float brakeTorque = 0;  // newton metres
    float steerAngle = 0;   // degrees, positive turns right

    void onDisable() override;
    void onDestroy() override;
    void fixedUpdate() override;

    // The body's sub-steps, set through any one of its wheels for all of them.
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);
    const WheelSubsteps& substeps() const { return substeps_; }

    bool isGrounded() const;
    bool GetGroundHit(WheelHitInfo& hit) const;
    // The hub's pose for the visible wheel; before the first physics step, the rest pose at full
    // extension.
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;
    float rpm() const;
    float compression() const;
    float SuspensionCompression() const { return compression(); }
    float Rpm() const { return rpm(); }
    bool IsGrounded() const { return isGrounded(); }
    Vector3 WorldPosition() const;

    // The physics wheel, once attached (null before the first step or without a rigid body).
    Wheel* wheel() const { return wheel_.get(); }

private:
    void attach();
    WheelDesc desc(const Rigidbody& rb) const;

    WheelSubsteps substeps_;
    std::unique_ptr<Wheel> wheel_;
};

}  // namespace rt::physics
