#pragma once
// Wheels for cars: a wheel model of our own on Bullet ray casts rather than Bullet's raycast
// vehicle. The raycast vehicle has no spinning wheel (its rotation is only derived from ground
// speed, so motor and brake torques become plain forces), one friction slip value instead of
// friction curves, a hard sideways constraint, and no notion of sub-steps; a car driven by torques
// with grip that peaks and falls off needs all of those. So each wheel casts one ray down its
// suspension axis every physics step, pushes the body with a spring and damper, and then, in
// sub-steps, spins its own wheel from the motor torque, the brake torque and the road, and lets
// the tyre push the body along and across by friction curves of the slip. Each friction impulse
// is capped at what would stop the slip within its sub-step, so the stiff part of the curves
// cannot overshoot and a parked car does not creep or jitter.
//
// A wheel belongs to a dynamic body; it runs inside the world's step, once per step, before
// Bullet moves the bodies, as gravity does.

#include "runtime/physics/physics.h"

#include <memory>

namespace rt::physics {

// The tyre's grip as a function of slip: rising linearly from (0, 0) to the extremum, falling
// linearly to the asymptote and flat after it; `stiffness` scales the whole curve (a wet road).
struct WheelFrictionCurve {
    float extremumSlip = 0.2f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.6f;
    float stiffness = 1.0f;

    // The friction coefficient at a slip of either sign (always >= 0).
    float evaluate(float slip) const;
};

// Forward slip is the slip ratio, (wheel surface speed - road speed) / road speed; sideways slip
// is the tangent of the slip angle, sideways speed / forward speed. Both divide by at least
// kSlipSpeedFloor, so that they stay finite when the car stands.
inline constexpr float kSlipSpeedFloor = 1.0f;

inline WheelFrictionCurve defaultSidewaysFriction() { return {0.15f, 1.0f, 0.5f, 0.75f, 1.0f}; }

struct WheelDesc {
    // Top of the suspension in the body's space, and the wheel's frame there: its up axis is the
    // suspension's, its forward axis the rolling direction before steering.
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float radius = 0.5f;
    float mass = 20.0f;             // of the wheel alone: its spin inertia is mass * radius^2 / 2
    float suspensionDistance = 0.3f;  // travel from full extension to full compression
    float spring = 35000.0f;        // newtons per metre of compression from full extension
    float damper = 4500.0f;         // newtons per metre per second of compression speed
    float dampingRate = 0.25f;      // newton metres per radian per second against the spin
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction = defaultSidewaysFriction();
    LayerMask mask = kDefaultRaycastLayers;
};

// The wheel physics of a body runs more sub-steps while the body is slow, where the slip
// quotients are largest; speed in metres per second.
struct WheelSubsteps {
    float criticalSpeed = 5.0f;
    int stepsBelow = 5;
    int stepsAbove = 1;
};

struct WheelHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 forwardDir{0.0f};   // along the road, the way the wheel rolls
    glm::vec3 sidewaysDir{0.0f};  // along the road, to the wheel's right
    float force = 0.0f;           // suspension load, newtons
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    ColliderId collider;
    std::uint64_t colliderHandle = 0;
};

class Wheel {
public:
    Wheel(World& world, BodyId body, const WheelDesc& desc);
    ~Wheel();
    Wheel(const Wheel&) = delete;
    Wheel& operator=(const Wheel&) = delete;

    BodyId body() const;
    const WheelDesc& desc() const;
    void setDesc(const WheelDesc& desc);

    // Setting a different value wakes the body, so a parked car that sleeps drives off.
    float motorTorque() const;
    void setMotorTorque(float newtonMetres);
    float brakeTorque() const;  // always >= 0
    void setBrakeTorque(float newtonMetres);
    float steerAngle() const;  // degrees about the suspension axis; positive turns right
    void setSteerAngle(float degrees);

    const WheelSubsteps& substeps() const;
    void setSubsteps(const WheelSubsteps& s);

    bool isGrounded() const;
    bool groundHit(WheelHit& hit) const;  // false, and hit untouched, when in the air
    float angularVelocity() const;        // radians per second, positive rolling forwards
    float rpm() const;
    float compression() const;  // metres, 0 at full extension
    // Where the visible wheel goes: the hub on the suspension, steered and spun.
    void worldPose(glm::vec3& position, glm::quat& rotation) const;

    // One step of the wheel's physics, called from inside the world's step: begin() casts the
    // ray, pushes the suspension and returns the number of sub-steps (0 in the air or asleep),
    // substep() spins the wheel and applies the grip, end() records the hit.
    void step(float dt);
    int begin(float dt);
    void substep(float h);
    void end(float dt);
    int stepsThisTick() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace rt::physics
