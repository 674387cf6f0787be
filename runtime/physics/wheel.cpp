/*
 * Simulates the wheels of cars as ray casts with their own spin, suspension and tyre grip. Wheels
 * register themselves per Bullet world, and one pre-tick callback drives them all: begin() finds
 * the ground and pushes the suspension, substep() trades impulses between road, body and wheel
 * spin, and end() turns the visible wheel and publishes the hit. The three calls share the contact
 * held in State, so they must run in that order within a tick. Setters only store values for the
 * next begin(), and a changed torque or angle also wakes the body.
 */
#include "runtime/physics/wheel.h"

#include "runtime/physics/bullet_world.h"


#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace rt::physics {

// With the default forward curve a slip of 0.5 lies halfway between 0.2 and 0.8, so the result is
// halfway from 1.0 to 0.6, which is 0.8.
float WheelFrictionCurve::evaluate(float slip) const {
    const float s = std::fabs(slip);
    float value;
    if (s <= extremumSlip) {
        // A zero extremum slip would divide by zero; the curve then starts at its peak.
        value = extremumSlip > 0.0f ? extremumValue * s / extremumSlip : extremumValue;
    } else if (s < asymptoteSlip) {
        // The divisor is positive here, as s lies strictly between the two slips.
        const float t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
        value = extremumValue + (asymptoteValue - extremumValue) * t;
    } else {
        value = asymptoteValue;
    }
    return std::max(0.0f, value * stiffness);
}

namespace {

constexpr float kPi = 3.14159265358979f;

// The wheels of each world, stepped by Bullet's pre-tick callback: before the step integrates,
// so that the support and grip act in the same step as gravity and a car at rest reads as at
// rest between steps (and can fall asleep).
std::unordered_map<btDynamicsWorld*, std::vector<Wheel*>>& wheelsByWorld() {
    static std::unordered_map<btDynamicsWorld*, std::vector<Wheel*>> map;
    return map;
}

// Every begin() comes before the first sub-step, so all suspension pushes are in the body's
// velocity when the tyres first measure their slip.
void preTick(btDynamicsWorld* world, btScalar dt) {
    auto& map = wheelsByWorld();
    auto it = map.find(world);
    if (it == map.end()) return;
    // All wheels take their sub-steps together, in an order that turns round each time, so that
    // no wheel of a car always acts first and pulls the car to its side.
    std::vector<Wheel*>& wheels = it->second;
    int most = 0;
    for (Wheel* w : wheels) most = std::max(most, w->begin(float(dt)));
    static unsigned tick = 0;
    ++tick;
    for (int k = 0; k < most; ++k) {
        // The tick has to take part as well as k: at one sub-step per tick, k is always 0 and the
        // order would never turn.
        const bool reverse = ((unsigned(k) + tick) & 1u) != 0;
        for (size_t i = 0; i < wheels.size(); ++i) {
            Wheel* w = wheels[reverse ? wheels.size() - 1 - i : i];
            const int steps = w->stepsThisTick();
            // Each wheel divides the tick by its own count, so its sub-steps add up to dt even
            // beside wheels with more of them. A count of 0 never gets here.
            if (k < steps) w->substep(float(dt) / float(steps));
        }
    }
    for (Wheel* w : wheels) w->end(float(dt));
}

float signOf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

// Settings, spin and suspension state last from tick to tick, while the contact fields are
// refilled by begin() whenever the ray finds ground. A `steps` of 0 marks them as stale.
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

    // This step's contact, between begin() and end().
    int steps = 0;
    btRigidBody* rb = nullptr;
    btRigidBody* ground = nullptr;
    btVector3 point{0, 0, 0}, normal{0, 1, 0}, forward{0, 0, 1}, side{1, 0, 0};
    std::uint32_t collider = 0;
    float load = 0.0f, forwardDenominator = 1.0f, sideDenominator = 1.0f;
    float forwardSlip = 0.0f, sideSlip = 0.0f;

    btVector3 pointVelocity() const {
        btVector3 v = rb->getVelocityInLocalPoint(point - rb->getCenterOfMassPosition());
        // Slip is measured against the ground's own motion, so a car riding on a moving body does
        // not skid on it.
        if (ground) v -= ground->getVelocityInLocalPoint(point - ground->getCenterOfMassPosition());
        return v;
    }
    void push(const btVector3& impulse) {
        rb->applyImpulse(impulse, point - rb->getCenterOfMassPosition());
        if (ground) {
            // Bullet does not wake a body for an impulse, so a sleeping one must be activated
            // first.
            ground->activate();
            ground->applyImpulse(-impulse, point - ground->getCenterOfMassPosition());
        }
    }

    State(World& w, BodyId b, const WheelDesc& d) : world(w), body(b), desc(d), extension(d.suspensionDistance) {}

    // Null when the body is gone, is not moved by the simulation or is out of the world; callers
    // have to check.
    btRigidBody* rigidBody() {
        BodyRec* rec = world.impl().body(body);
        return rec && rec->movesByItself() && rec->inWorld ? rec->rb.get() : nullptr;
    }
    void wake() {
        if (btRigidBody* rb = rigidBody()) rb->activate();
    }
    // The defaults give 0.5 * 20 * 0.5 * 0.5 = 2.5. The floor keeps the divisions by inertia
    // finite for a wheel of no mass or radius.
    float inertia() const { return std::max(0.5f * desc.mass * desc.radius * desc.radius, 1e-4f); }
};

// The world's list holds a bare pointer to this wheel until the destructor takes it out, and the
// destructor reaches the list through the world, so the world must outlive the wheel. Bullet has
// one pre-tick slot per world; every wheel sets the same callback in it.
Wheel::Wheel(World& world, BodyId body, const WheelDesc& desc)
    : s_(std::make_unique<State>(world, body, desc)) {
    btDiscreteDynamicsWorld* w = world.impl().world.get();
    wheelsByWorld()[w].push_back(this);
    w->setInternalTickCallback(preTick, nullptr, true);
}

Wheel::~Wheel() {
    btDiscreteDynamicsWorld* w = s_->world.impl().world.get();
    auto& map = wheelsByWorld();
    auto it = map.find(w);
    if (it == map.end()) return;
    std::erase(it->second, this);
    if (!it->second.empty()) return;
    map.erase(it);
    // The last wheel of a world frees the callback slot, so the world then steps without it.
    w->setInternalTickCallback(nullptr, nullptr, true);
}

BodyId Wheel::body() const { return s_->body; }
const WheelDesc& Wheel::desc() const { return s_->desc; }
// Unlike the torque and angle setters this does not wake the body.
void Wheel::setDesc(const WheelDesc& desc) { s_->desc = desc; }

float Wheel::motorTorque() const { return s_->motor; }
void Wheel::setMotorTorque(float t) {
    // Callers may set the same torque every step; waking on each call would never let a parked car
    // sleep.
    if (t == s_->motor) return;
    s_->motor = t;
    s_->wake();
}
float Wheel::brakeTorque() const { return s_->brake; }
void Wheel::setBrakeTorque(float t) {
    // Clamped before the comparison, so that repeating a negative value counts as no change.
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
int Wheel::stepsThisTick() const { return s_->steps; }
float Wheel::compression() const { return s_->desc.suspensionDistance - s_->extension; }

// The rotations act from right to left: spin about the axle, then steering about the suspension
// axis, then the wheel's frame on the body. The extension is that of the last step.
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

// Runs a single wheel by itself; when begin() returns 0 the loop is skipped and nothing divides by
// it.
void Wheel::step(float dt) {
    const int steps = begin(dt);
    for (int i = 0; i < steps; ++i) substep(dt / float(steps));
    end(dt);
}

int Wheel::begin(float dt) {
    State& s = *s_;
    // Cleared first, so that each early return leaves a tick without sub-steps. A sleeping car
    // returns before the ray and so keeps its last grounded state and hit.
    s.steps = 0;
    WorldImpl& w = s.world.impl();
    BodyRec* rec = w.body(s.body);
    btRigidBody* rb = s.rigidBody();
    if (!rb || !(dt > 0.0f)) return 0;
    const WheelDesc& d = s.desc;

    // A sleeping car stays as it is until a new torque or angle wakes it.
    if (!rb->isActive()) {
        s.omega = 0.0f;
        return 0;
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
        // The brake can bring the spin to zero but never turn it backwards.
        s.omega = std::fabs(s.omega) <= brakeStep ? 0.0f : s.omega - signOf(s.omega) * brakeStep;
        return 0;
    }

    const float distance = fraction * reach;
    // A ray hit at 0.65 with a radius of 0.5 leaves 0.15 of extension. A hit nearer than the
    // radius counts as full compression.
    s.extension = std::clamp(distance - d.radius, 0.0f, d.suspensionDistance);
    s.point = top + (bottom - top) * fraction;
    s.normal = normal;
    s.collider = collider;
    s.rb = rb;

    // The ground body, when it is simulated too, takes the opposite push.
    s.ground = nullptr;
    if (const ColliderRec& c = w.colliders[collider]; c.alive) {
        BodyRec& g = w.bodies[c.body];
        if (g.alive && g.movesByItself() && g.inWorld) s.ground = g.rb.get();
    }

    // Suspension: a spring from full extension and a damper on the compression speed, once per
    // step (the body does not move between the sub-steps).
    const float compression = d.suspensionDistance - s.extension;
    // Needs the body, point and ground set above. Moving up lengthens the suspension, hence the
    // minus.
    const float compressionSpeed = -float(s.pointVelocity().dot(up));
    // The suspension pushes but never pulls. With the defaults, 0.05 of compression gives 1750 N,
    // but extending at 1 m/s takes off 4500 N, so the load is 0.
    s.load = std::max(0.0f, d.spring * compression + d.damper * compressionSpeed);
    s.push(normal * (s.load * dt));

    // Directions along the road.
    btVector3 forward = rolling - normal * rolling.dot(normal);
    if (forward.length2() < 1e-8f) forward = quatRotate(steered, btVector3(0, 0, 1));
    s.forward = forward.normalized();
    s.side = normal.cross(s.forward).normalized();
    const btVector3& p = s.point;
    // The change in speed along each direction per unit of impulse, for both bodies together;
    // substep() divides by it to find the impulse that stops a slip.
    s.forwardDenominator = rb->computeImpulseDenominator(p, s.forward) +
                           (s.ground ? s.ground->computeImpulseDenominator(p, s.forward) : 0.0f);
    s.sideDenominator = rb->computeImpulseDenominator(p, s.side) +
                        (s.ground ? s.ground->computeImpulseDenominator(p, s.side) : 0.0f);

    const float speed = float(rb->getLinearVelocity().length());
    // By default 3 m/s gives 5 sub-steps and exactly 5 m/s gives 1. Counts below 1 are raised to
    // 1, as 0 would mean no contact.
    s.steps = std::max(1, speed < s.substeps.criticalSpeed ? s.substeps.stepsBelow : s.substeps.stepsAbove);
    return s.steps;
}

void Wheel::substep(float h) {
    State& s = *s_;
    const WheelDesc& d = s.desc;
    const float invInertia = 1.0f / s.inertia();
    const float r = d.radius;
    const float load = s.load;
    const float peak = std::max(d.forwardFriction.extremumValue * d.forwardFriction.stiffness,
                                d.sidewaysFriction.extremumValue * d.sidewaysFriction.stiffness);

    s.omega += (s.motor - d.dampingRate * s.omega) * h * invInertia;

    // Read anew each time, since earlier sub-steps and the other wheels have pushed the body
    // meanwhile.
    const btVector3 v = s.pointVelocity();
    const float along = float(v.dot(s.forward));
    const float across = float(v.dot(s.side));
    // A brake strong enough to stop the wheel whatever the road does holds it: the road then
    // meets a locked wheel, not a free one.
    const float brakeStep = s.brake * h * invInertia;
    // The brake must beat the present spin and also what the road could add. At 1 m/s with radius
    // 0.5 and a spin of 2, that takes a brakeStep above 4.
    const bool locks = brakeStep > std::fabs(s.omega) + std::fabs(along) / r;
    if (locks) s.omega = 0.0f;
    const float slipSpeed = s.omega * r - along;
    // A spin of 22 at radius 0.5 over 10 m/s slips by 1 m/s, a ratio of 0.1.
    s.forwardSlip = slipSpeed / std::max(std::fabs(along), kSlipSpeedFloor);
    s.sideSlip = across / std::max(std::fabs(along), kSlipSpeedFloor);

    float fx = signOf(slipSpeed) * d.forwardFriction.evaluate(s.forwardSlip) * load;
    float fy = -signOf(across) * d.sidewaysFriction.evaluate(s.sideSlip) * load;
    const float total = std::hypot(fx, fy);
    // Both directions share one grip limit. With a peak of 1 and full grip asked both ways, the
    // total is 1.41 loads, so each is cut to 0.71.
    if (total > peak * load && total > 0.0f) {
        fx *= peak * load / total;
        fy *= peak * load / total;
    }

    // Never more than what stops the slip within this sub-step: the stiff start of the curves
    // would otherwise overshoot and shake.
    const float wheelShare = locks ? 0.0f : r * r * invInertia;
    const float stopForward = std::fabs(slipSpeed) / (s.forwardDenominator + wheelShare);
    const float stopSide = std::fabs(across) / s.sideDenominator;
    const float jx = std::clamp(fx * h, -stopForward, stopForward);
    const float jy = std::clamp(fy * h, -stopSide, stopSide);
    s.push(s.forward * jx + s.side * jy);

    if (!locks) {
        // The road's reaction on the wheel: driving forwards slows the spin, and a push backwards
        // speeds it up.
        s.omega -= jx * r * invInertia;
        s.omega = std::fabs(s.omega) <= brakeStep ? 0.0f : s.omega - signOf(s.omega) * brakeStep;
    }
}

void Wheel::end(float dt) {
    State& s = *s_;
    // Done before the early return, so a wheel in the air still turns. Wrapping keeps the angle
    // small and so precise.
    s.spin = std::fmod(s.spin + s.omega * dt, 2.0f * kPi);
    if (s.steps == 0) return;
    WorldImpl& w = s.world.impl();
    s.hit.point = toGlm(s.point);
    s.hit.normal = toGlm(s.normal);
    s.hit.forwardDir = toGlm(s.forward);
    s.hit.sidewaysDir = toGlm(s.side);
    s.hit.force = s.load;
    s.hit.forwardSlip = s.forwardSlip;
    s.hit.sidewaysSlip = s.sideSlip;
    s.hit.collider = w.colliderId(s.collider);
    s.hit.colliderHandle = w.colliders[s.collider].userHandle;
}

}  // namespace rt::physics
