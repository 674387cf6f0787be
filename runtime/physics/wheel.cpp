#include "runtime/physics/wheel.h"

#include "runtime/physics/bullet_world.h"

#include <BulletDynamics/Dynamics/btActionInterface.h>

#include <algorithm>
#include <cmath>

namespace rt::physics {

float WheelFrictionCurve::evaluate(float slip) const {
    const float s = std::fabs(slip);
    float value;
    if (s <= extremumSlip) {
        value = extremumSlip > 0.0f ? extremumValue * s / extremumSlip : extremumValue;
    } else if (s < asymptoteSlip) {
        const float t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
        value = extremumValue + (asymptoteValue - extremumValue) * t;
    } else {
        value = asymptoteValue;
    }
    return std::max(0.0f, value * stiffness);
}

namespace {

constexpr float kPi = 3.14159265358979f;

// Bullet calls actions once per internal step, after it moved the bodies.
class WheelAction final : public btActionInterface {
public:
    explicit WheelAction(Wheel& wheel) : wheel_(wheel) {}
    void updateAction(btCollisionWorld*, btScalar dt) override { wheel_.step(float(dt)); }
    void debugDraw(btIDebugDraw*) override {}

private:
    Wheel& wheel_;
};

float signOf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

struct Wheel::State {
    World& world;
    BodyId body;
    WheelDesc desc;
    WheelSubsteps substeps;
    float motor = 0.0f, brake = 0.0f, steer = 0.0f;
    float omega = 0.0f;  // spin, radians per second
    float spin = 0.0f;   // accumulated spin angle for the visible wheel, radians
    float extension = 0.0f;
    bool grounded = false;
    WheelHit hit;
    WheelAction action;
    bool added = false;

    State(World& w, BodyId b, const WheelDesc& d, Wheel& owner)
        : world(w), body(b), desc(d), extension(d.suspensionDistance), action(owner) {}

    btRigidBody* rigidBody() {
        BodyRec* rec = world.impl().body(body);
        return rec && rec->movesByItself() && rec->inWorld ? rec->rb.get() : nullptr;
    }
    void wake() {
        if (btRigidBody* rb = rigidBody()) rb->activate();
    }
    float inertia() const { return std::max(0.5f * desc.mass * desc.radius * desc.radius, 1e-4f); }
};

Wheel::Wheel(World& world, BodyId body, const WheelDesc& desc)
    : s_(std::make_unique<State>(world, body, desc, *this)) {
    world.impl().world->addAction(&s_->action);
    s_->added = true;
}

Wheel::~Wheel() {
    if (s_->added) s_->world.impl().world->removeAction(&s_->action);
}

BodyId Wheel::body() const { return s_->body; }
const WheelDesc& Wheel::desc() const { return s_->desc; }
void Wheel::setDesc(const WheelDesc& desc) { s_->desc = desc; }

float Wheel::motorTorque() const { return s_->motor; }
void Wheel::setMotorTorque(float t) {
    if (t == s_->motor) return;
    s_->motor = t;
    s_->wake();
}
float Wheel::brakeTorque() const { return s_->brake; }
void Wheel::setBrakeTorque(float t) {
    t = std::max(0.0f, t);
    if (t == s_->brake) return;
    s_->brake = t;
    s_->wake();
}
float Wheel::steerAngle() const { return s_->steer; }
void Wheel::setSteerAngle(float degrees) {
    if (degrees == s_->steer) return;
    s_->steer = degrees;
    s_->wake();
}

const WheelSubsteps& Wheel::substeps() const { return s_->substeps; }
void Wheel::setSubsteps(const WheelSubsteps& s) { s_->substeps = s; }

bool Wheel::isGrounded() const { return s_->grounded; }
bool Wheel::groundHit(WheelHit& hit) const {
    if (!s_->grounded) return false;
    hit = s_->hit;
    return true;
}
float Wheel::angularVelocity() const { return s_->omega; }
float Wheel::rpm() const { return s_->omega * 60.0f / (2.0f * kPi); }
float Wheel::compression() const { return s_->desc.suspensionDistance - s_->extension; }

void Wheel::worldPose(glm::vec3& position, glm::quat& rotation) const {
    const State& s = *s_;
    const World& w = s.world;
    const glm::vec3 bodyPos = w.position(s.body);
    const glm::quat bodyRot = w.rotation(s.body);
    const glm::quat frame = bodyRot * s.desc.rotation;
    const glm::vec3 up = frame * glm::vec3(0, 1, 0);
    position = bodyPos + bodyRot * s.desc.position - up * s.extension;
    rotation = frame * glm::angleAxis(glm::radians(s.steer), glm::vec3(0, 1, 0)) *
               glm::angleAxis(s.spin, glm::vec3(1, 0, 0));
}

void Wheel::step(float dt) {
    State& s = *s_;
    WorldImpl& w = s.world.impl();
    BodyRec* rec = w.body(s.body);
    btRigidBody* rb = s.rigidBody();
    if (!rb || !(dt > 0.0f)) return;
    const WheelDesc& d = s.desc;

    // A sleeping car stays as it is until a new torque or angle wakes it.
    if (!rb->isActive()) {
        s.omega = 0.0f;
        return;
    }

    const btTransform pose = w.pose(*rec);
    const btQuaternion frame = pose.getRotation() * toBt(d.rotation);
    const btVector3 up = quatRotate(frame, btVector3(0, 1, 0));
    const btQuaternion steered = frame * btQuaternion(btVector3(0, 1, 0), glm::radians(s.steer));
    const btVector3 rolling = quatRotate(steered, btVector3(0, 0, 1));
    const btVector3 top = pose * toBt(d.position);
    const float reach = d.suspensionDistance + d.radius;
    const btVector3 bottom = top - up * reach;

    float fraction = 1.0f;
    btVector3 normal(0, 1, 0);
    std::uint32_t collider = 0;
    s.grounded = w.ray(top, bottom, d.mask, false, std::int64_t(s.body.index), fraction, normal, collider);
    if (!s.grounded) {
        s.extension = d.suspensionDistance;
        // In the air only the motor, the brake and the bearing act on the spin.
        s.omega += (s.motor - d.dampingRate * s.omega) * dt / s.inertia();
        const float brakeStep = s.brake * dt / s.inertia();
        s.omega = std::fabs(s.omega) <= brakeStep ? 0.0f : s.omega - signOf(s.omega) * brakeStep;
        s.spin = std::fmod(s.spin + s.omega * dt, 2.0f * kPi);
        return;
    }

    const float distance = fraction * reach;
    s.extension = std::clamp(distance - d.radius, 0.0f, d.suspensionDistance);
    const btVector3 point = top + (bottom - top) * fraction;
    const btVector3 com = rb->getCenterOfMassPosition();
    const btVector3 rel = point - com;

    // The ground body, when it is simulated too, takes the opposite push.
    btRigidBody* ground = nullptr;
    if (const ColliderRec& c = w.colliders[collider]; c.alive) {
        BodyRec& g = w.bodies[c.body];
        if (g.alive && g.movesByItself() && g.inWorld) ground = g.rb.get();
    }
    auto pointVelocity = [&]() {
        btVector3 v = rb->getVelocityInLocalPoint(rel);
        if (ground) v -= ground->getVelocityInLocalPoint(point - ground->getCenterOfMassPosition());
        return v;
    };
    auto push = [&](const btVector3& impulse) {
        rb->applyImpulse(impulse, rel);
        if (ground) {
            ground->activate();
            ground->applyImpulse(-impulse, point - ground->getCenterOfMassPosition());
        }
    };

    // Suspension: a spring from full extension and a damper on the compression speed, once per
    // step (the body does not move between the sub-steps).
    const float compression = d.suspensionDistance - s.extension;
    const float compressionSpeed = -float(pointVelocity().dot(up));
    const float load = std::max(0.0f, d.spring * compression + d.damper * compressionSpeed);
    push(normal * (load * dt));

    // Directions along the road.
    btVector3 forward = rolling - normal * rolling.dot(normal);
    if (forward.length2() < 1e-8f) forward = quatRotate(steered, btVector3(0, 0, 1));
    forward.normalize();
    const btVector3 side = normal.cross(forward).normalized();

    const float invInertia = 1.0f / s.inertia();
    const float r = d.radius;
    const float forwardDenominator = rb->computeImpulseDenominator(point, forward) +
                                     (ground ? ground->computeImpulseDenominator(point, forward) : 0.0f);
    const float sideDenominator = rb->computeImpulseDenominator(point, side) +
                                  (ground ? ground->computeImpulseDenominator(point, side) : 0.0f);
    const float peak = std::max(d.forwardFriction.extremumValue * d.forwardFriction.stiffness,
                                d.sidewaysFriction.extremumValue * d.sidewaysFriction.stiffness);

    const float speed = float(rb->getLinearVelocity().length());
    const int steps = std::max(1, speed < s.substeps.criticalSpeed ? s.substeps.stepsBelow : s.substeps.stepsAbove);
    const float h = dt / float(steps);
    float forwardSlip = 0.0f, sideSlip = 0.0f;
    for (int i = 0; i < steps; ++i) {
        s.omega += (s.motor - d.dampingRate * s.omega) * h * invInertia;

        const btVector3 v = pointVelocity();
        const float along = float(v.dot(forward));
        // A brake strong enough to stop the wheel whatever the road does holds it: the road then
        // meets a locked wheel, not a free one.
        const float brakeStep = s.brake * h * invInertia;
        const bool locks = brakeStep > std::fabs(s.omega) + std::fabs(along) / r;
        if (locks) s.omega = 0.0f;
        const float across = float(v.dot(side));
        const float surface = s.omega * r;
        const float slipSpeed = surface - along;
        forwardSlip = slipSpeed / std::max(std::fabs(along), kSlipSpeedFloor);
        sideSlip = across / std::max(std::fabs(along), kSlipSpeedFloor);

        float fx = signOf(slipSpeed) * d.forwardFriction.evaluate(forwardSlip) * load;
        float fy = -signOf(across) * d.sidewaysFriction.evaluate(sideSlip) * load;
        const float total = std::hypot(fx, fy);
        if (total > peak * load && total > 0.0f) {
            fx *= peak * load / total;
            fy *= peak * load / total;
        }

        const float wheelShare = locks ? 0.0f : r * r * invInertia;
        const float stopForward = std::fabs(slipSpeed) / (forwardDenominator + wheelShare);
        const float stopSide = std::fabs(across) / sideDenominator;
        const float jx = std::clamp(fx * h, -stopForward, stopForward);
        const float jy = std::clamp(fy * h, -stopSide, stopSide);
        push(forward * jx + side * jy);

        if (!locks) {
            s.omega -= jx * r * invInertia;
            s.omega = std::fabs(s.omega) <= brakeStep ? 0.0f : s.omega - signOf(s.omega) * brakeStep;
        }
    }
    s.spin = std::fmod(s.spin + s.omega * dt, 2.0f * kPi);

    s.hit.point = toGlm(point);
    s.hit.normal = toGlm(normal);
    s.hit.forwardDir = toGlm(forward);
    s.hit.sidewaysDir = toGlm(side);
    s.hit.force = load;
    s.hit.forwardSlip = forwardSlip;
    s.hit.sidewaysSlip = sideSlip;
    s.hit.collider = w.colliderId(collider);
    s.hit.colliderHandle = w.colliders[collider].userHandle;
}

}  // namespace rt::physics
