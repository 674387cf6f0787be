// How the enemy moves. The navigation agent only plans; the enemy turns its body towards the
// agent's next corner and drives the "Forward" and "Strafe" parameters, whose clips carry the
// body through the character mover. The enemy itself moves the mover only downwards, for gravity;
// both go into one sweep a frame.
//
// Sections: patrol · move to a position · turning · strafing · gravity and root motion.

#include "game/combat/enemy_behaviour.h"
#include "runtime/core/random.h"
#include "runtime/core/time.h"

namespace {

// Close enough to a waypoint to wait there.
constexpr float kWaypointReach = 1.5f;
// How fast the walk parameter and the body's turn follow, per second.
constexpr float kForwardRate = 5.0f;
constexpr float kTurnRate = 10.0f;
// The range of one strafe leg, seconds.
constexpr float kStrafeMin = 0.5f;
constexpr float kStrafeMax = 1.2f;
// Pressed onto the ground while standing on it, metres per second.
constexpr float kGroundedSpeed = -1.0f;

float ForwardStep() { return rt::math::clamp(rt::Time::deltaTime() * kForwardRate, 0.0f, 1.0f); }

}  // namespace

// ---- patrol ---------------------------------------------------------------------------------

void EnemyBehaviour::Patrol() {
    const std::vector<WaypointBase>& waypoints = PatrollingSettings.Waypoints;
    if (waypoints.empty()) {
        // Stand: an enemy that strafed or walked until the player died would otherwise go on
        // with its last step for ever.
        _forward = 0;
        _strafe = 0;
        return;
    }
    // The list may have been shortened since the index was set.
    if (_waypointIndex < 0 || _waypointIndex >= int(waypoints.size())) _waypointIndex = 0;

    _strafe = 0;
    const WaypointBase& waypoint = waypoints[size_t(_waypointIndex)];
    const rt::Transform* destination = waypoint.Destination.get();
    if (!destination) {  // an unset waypoint: stand until the list is mended
        _forward = 0;
        return;
    }
    const rt::Vector3 target = destination->position();

    rt::nav::NavMeshAgent* agent = _navmeshAgent.get();
    if (agent) agent->SetDestination(target);
    LookAtPosition(SteeringTarget(agent, target));

    const float t = ForwardStep();
    if (rt::math::distance(transform().position(), target) <= kWaypointReach) {
        _forward = rt::math::moveTowards(_forward, 0, t);
        _currentWaitTime -= rt::Time::deltaTime();
        if (_currentWaitTime <= 0) _waypointIndex = (_waypointIndex + 1) % int(waypoints.size());
    } else {
        _forward = rt::math::moveTowards(_forward, 1, t);
        _currentWaitTime = waypoint.WaitTime;
    }
}

// ---- move to a position ---------------------------------------------------------------------

void EnemyBehaviour::MoveToPosition(const rt::Vector3& position) {
    _strafe = 0;
    rt::nav::NavMeshAgent* agent = _navmeshAgent.get();
    if (agent && rt::math::sqrMagnitude(agent->destination() - position) >= 1e-10f) agent->SetDestination(position);

    const float t = ForwardStep();
    if (RemainingDistance(agent, position) <= (agent ? agent->stoppingDistance : kDefaultStoppingDistance)) {
        _forward = rt::math::moveTowards(_forward, 0, t);
    } else {
        LookAtPosition(SteeringTarget(agent, position));
        _forward = rt::math::moveTowards(_forward, 1, t);
    }
}

// Without an agent, off the navigation mesh, or before the first path is planned, the enemy heads
// straight for the target: a level without a mesh is still playable, and the frames while the
// first path is pending turn the body towards the target rather than towards where the agent
// stood, which after a long first frame can be behind it.
bool EnemyBehaviour::Planned(const rt::nav::NavMeshAgent* agent) {
    return agent && agent->isActiveAndEnabled() && agent->hasPath();
}

rt::Vector3 EnemyBehaviour::SteeringTarget(const rt::nav::NavMeshAgent* agent, const rt::Vector3& target) const {
    return Planned(agent) ? agent->steeringTarget() : target;
}

float EnemyBehaviour::RemainingDistance(const rt::nav::NavMeshAgent* agent, const rt::Vector3& target) const {
    return Planned(agent) ? agent->remainingDistance() : rt::math::distance(transform().position(), target);
}

// ---- turning --------------------------------------------------------------------------------

void EnemyBehaviour::LookAtPosition(const rt::Vector3& position) {
    const rt::Vector3 to = position - transform().position();
    // Looking at itself (no path yet) or straight up or down gives no heading: keep the one held.
    if (to.x * to.x + to.z * to.z < 1e-8f) return;
    rt::Quaternion yaw = rt::math::lookRotation(to);
    yaw.x = 0;
    yaw.z = 0;
    yaw = glm::normalize(yaw);

    rt::Quaternion current = transform().rotation();
    // The short way round: q and -q are the same turn.
    if (glm::dot(current, yaw) < 0) yaw = -yaw;
    const float t = rt::math::clamp(rt::Time::deltaTime() * kTurnRate, 0.0f, 1.0f);
    transform().setRotation(glm::normalize(current + (yaw - current) * t));
}

// ---- strafing -------------------------------------------------------------------------------

void EnemyBehaviour::StrafeStep() {
    _timeLeft += rt::Time::deltaTime();
    if (_timeLeft > _shootingStrafeTime) {
        _shootingStrafeTime = rt::Random::range(kStrafeMin, kStrafeMax);
        _timeLeft = 0;
        _canMoveLeft = !_canMoveLeft;
    }
    _forward = 0;
    _strafe = _canMoveLeft ? 1.0f : -1.0f;
}

// ---- gravity and root motion ----------------------------------------------------------------

void EnemyBehaviour::Gravity() {
    rt::physics::CharacterController* cc = _characterController.get();
    if (!cc || !cc->isActiveAndEnabled()) return;
    const float dt = rt::Time::deltaTime();
    if (cc->isGrounded()) _vSpeed = kGroundedSpeed;
    else _vSpeed -= _gravity * dt;
    // The fall and the walk go through the capsule as one sweep a frame, so the mover's last
    // velocity holds last frame's fall too. Only what the walk added to it (a slope or stair
    // taken downhill) is taken back here, as when the walk was a move of its own; taking back
    // the fall itself would cancel it every other frame.
    const float walked = cc->velocity().y - _moveDirection.y;
    _moveDirection.y = _vSpeed - std::min(walked, 0.0f);
    cc->addMotion(_moveDirection * dt);
}

void EnemyBehaviour::onAnimatorMove(const rt::Vector3& deltaPosition, const rt::Quaternion& deltaRotation) {
    if (!_isalive) return;
    // Through the capsule, so walls and other bodies stop the walk; swept with this frame's fall.
    rt::physics::CharacterController* cc = _characterController.get();
    if (cc && cc->isActiveAndEnabled()) cc->addMotion(deltaPosition);
    else transform().setPosition(transform().position() + deltaPosition);
    transform().setRotation(glm::normalize(deltaRotation * transform().rotation()));
}
