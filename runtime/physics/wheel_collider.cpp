/*
 * Connects a wheel component in the scene to the physics wheel on the rigid body above it. Each
 * fixedUpdate() first attaches or refreshes the physics wheel from the authored fields, then hands
 * it the sub-steps, torques and steering, which act when the world next steps. The queries read
 * the physics wheel back and fall back to resting values while there is none.
 */
#include "runtime/physics/wheel_collider.h"

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/physics/physics_system.h"

namespace rt::physics {

RT_RECORD(JointSpring) { r.field("spring", &JointSpring::spring).field("damper", &JointSpring::damper); }
RT_RECORD(WheelFrictionCurve) {
    using C = WheelFrictionCurve;
    r.field("extremumSlip", &C::extremumSlip)
        .field("extremumValue", &C::extremumValue)
        .field("asymptoteSlip", &C::asymptoteSlip)
        .field("asymptoteValue", &C::asymptoteValue)
        .field("stiffness", &C::stiffness);
}
RT_COMPONENT_NAMED(WheelCollider, "WheelCollider") {
    using W = WheelCollider;
    t.field("center", &W::center)
        .field("radius", &W::radius)
        .field("mass", &W::mass)
        .field("wheelDampingRate", &W::wheelDampingRate)
        .field("suspensionDistance", &W::suspensionDistance)
        .field("suspensionSpring", &W::suspensionSpring)
        .field("forwardFriction", &W::forwardFriction)
        .field("sidewaysFriction", &W::sidewaysFriction)
        .field("groundLayers", &W::groundLayers)
        .field("motorTorque", &W::motorTorque)
        .field("brakeTorque", &W::brakeTorque)
        .field("steerAngle", &W::steerAngle)
        .method("ConfigureVehicleSubsteps", &W::ConfigureVehicleSubsteps)
        .method("IsGrounded", &W::IsGrounded)
        .method("Rpm", &W::Rpm)
        .method("SuspensionCompression", &W::SuspensionCompression)
        .method("WorldPosition", &W::WorldPosition);
}

// Destroying the physics wheel also takes it off the world's list. A later fixedUpdate() makes a
// new one, with no spin and at full extension.
void WheelCollider::onDisable() { wheel_.reset(); }
void WheelCollider::onDestroy() { wheel_.reset(); }

// Brings the suspension top and axes from world space into the body's frame, without the body's
// scale. For an unturned body at (10, 0, 0), a centre at (11, 0, 2) becomes (1, 0, 2).
WheelDesc WheelCollider::desc(const Rigidbody& rb) const {
    const Transform& body = rb.transform();
    const Transform& self = transform();
    const Quaternion toBody = glm::inverse(body.rotation());
    WheelDesc d;
    d.position = toBody * (self.transformPoint(center) - body.position());
    d.rotation = toBody * self.rotation();
    d.radius = radius;
    d.mass = mass;
    d.suspensionDistance = suspensionDistance;
    d.spring = suspensionSpring.spring;
    d.damper = suspensionSpring.damper;
    d.dampingRate = wheelDampingRate;
    d.forwardFriction = forwardFriction;
    d.sidewaysFriction = sidewaysFriction;
    d.mask = groundLayers;
    return d;
}

void WheelCollider::attach() {
    Rigidbody* rb = getComponentInParent<Rigidbody>();
    PhysicsSystem* system = PhysicsSystem::current();
    // A kinematic body is not pushed by forces, so it gets no wheel.
    if (!rb || !system || rb->isKinematic) {
        wheel_.reset();
        return;
    }
    // The rigid body may not have its physics body yet; this asks for it now, and if there is
    // still none the next fixedUpdate() tries again.
    if (!rb->bodyId().valid()) system->syncPending();
    if (!rb->bodyId().valid()) return;
    // A body made anew has another id and needs a new wheel. Otherwise only the description is
    // replaced, which keeps the spin and suspension state.
    if (!wheel_ || wheel_->body() != rb->bodyId()) wheel_ = std::make_unique<Wheel>(system->world(), rb->bodyId(), desc(*rb));
    else wheel_->setDesc(desc(*rb));
}

// Attaching comes first, so the inputs reach the wheel of the current body. Passing unchanged
// values each step does not wake it.
void WheelCollider::fixedUpdate() {
    attach();
    if (!wheel_) return;
    wheel_->setSubsteps(substeps_);
    wheel_->setMotorTorque(motorTorque);
    wheel_->setBrakeTorque(brakeTorque);
    wheel_->setSteerAngle(steerAngle);
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold) {
    const WheelSubsteps s{speedThreshold, stepsBelowThreshold, stepsAboveThreshold};
    Rigidbody* rb = getComponentInParent<Rigidbody>();
    if (!rb) {
        substeps_ = s;
        return;
    }
    for (WheelCollider* w : rb->getComponentsInChildren<WheelCollider>(true)) {
        // A wheel under a nested rigid body belongs to that body and keeps its own sub-steps.
        if (w->getComponentInParent<Rigidbody>() != rb) continue;
        w->substeps_ = s;
        // Live wheels change at once; the others take the stored value when they attach.
        if (w->wheel_) w->wheel_->setSubsteps(s);
    }
}

bool WheelCollider::isGrounded() const { return wheel_ && wheel_->isGrounded(); }

// When there is no wheel or no contact, `out` stays untouched. On success the collider can still
// be null, if the handle does not lead to a Collider.
bool WheelCollider::GetGroundHit(WheelHitInfo& out) const {
    WheelHit hit;
    if (!wheel_ || !wheel_->groundHit(hit)) return false;
    out.point = hit.point;
    out.normal = hit.normal;
    out.forwardDir = hit.forwardDir;
    out.sidewaysDir = hit.sidewaysDir;
    out.force = hit.force;
    out.forwardSlip = hit.forwardSlip;
    out.sidewaysSlip = hit.sidewaysSlip;
    out.collider = dynamic_cast<Collider*>(PhysicsSystem::objectOf(hit.colliderHandle));
    return true;
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    if (wheel_) {
        wheel_->worldPose(position, rotation);
        return;
    }
    // Without a wheel there is no steering or spin to show. An upright object with its centre at
    // height 1 and a travel of 0.3 puts the hub at 0.7.
    const Transform& self = transform();
    rotation = self.rotation();
    position = self.transformPoint(center) - rotation * Vector3(0, suspensionDistance, 0);
}

Vector3 WheelCollider::WorldPosition() const {
    Vector3 p;
    Quaternion q;
    GetWorldPose(p, q);
    return p;
}

float WheelCollider::rpm() const { return wheel_ ? wheel_->rpm() : 0.0f; }
float WheelCollider::compression() const { return wheel_ ? wheel_->compression() : 0.0f; }

}  // namespace rt::physics
