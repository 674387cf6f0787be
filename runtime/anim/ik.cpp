/*
 * Poses a two-bone chain in closed form: the law of cosines places the middle joint in the plane
 * given by the hint, then each bone gets the shortest rotation from where it points to where it
 * must point. The upper bone turns first, since the lower bone's correction is measured from the
 * positions that turn leaves behind.
 */
#include "runtime/anim/ik.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rt::anim {

namespace {
constexpr float kTiny = 1e-6f;

// Any unit vector at right angles to `v`.
Vector3 perpendicular(const Vector3& v) {
    // Crossing with the X axis would give a near-zero vector when `v` lies along X, so the Y axis
    // takes over there.
    Vector3 c = std::abs(v.x) < 0.9f ? math::cross(v, {1, 0, 0}) : math::cross(v, {0, 1, 0});
    return math::normalized(c);
}
}  // namespace

Quaternion fromToRotation(const Vector3& fromIn, const Vector3& toIn) {
    const Vector3 from = math::normalized(fromIn), to = math::normalized(toIn);
    if (math::sqrMagnitude(from) < kTiny || math::sqrMagnitude(to) < kTiny) return math::identity();
    const float d = std::clamp(math::dot(from, to), -1.0f, 1.0f);
    if (d > 1 - 1e-7f) return math::identity();
    // Opposite directions have no cross product to serve as axis; a half turn about any
    // perpendicular does the job.
    if (d < -1 + 1e-7f) return glm::angleAxis(std::numbers::pi_v<float>, perpendicular(from));
    return glm::angleAxis(std::acos(d), math::normalized(math::cross(from, to)));
}

void solveTwoBone(Transform& upper, Transform& lower, const Transform& end, const Vector3& target, const Vector3& hint) {
    const Vector3 a = upper.position();
    const Vector3 b = lower.position();
    const Vector3 c = end.position();
    const float l1 = math::distance(a, b), l2 = math::distance(b, c);
    // A bone without length has no direction to turn, so the pose is left as it is.
    if (l1 < kTiny || l2 < kTiny) return;

    Vector3 toTarget = target - a;
    float d = math::magnitude(toTarget);
    const Vector3 dir = d > kTiny ? toTarget / d : math::normalized(c - a);
    // Beyond reach the arm points straight at the target; too close, it folds as far as it can.
    d = std::clamp(d, std::abs(l1 - l2) + 1e-4f, l1 + l2 - 1e-5f);

    // The bend plane holds the direction to the target and the hint.
    Vector3 bend = math::projectOnPlane(hint - a, dir);
    // A hint in line with the target gives no plane: keep the present bend, or pick any side if
    // the arm is straight too.
    if (math::sqrMagnitude(bend) < kTiny) bend = math::projectOnPlane(b - a, dir);
    if (math::sqrMagnitude(bend) < kTiny) bend = perpendicular(dir);
    bend = math::normalized(bend);

    // With l1 0.28, l2 0.26 and d 0.4, cosA is 0.1708 / 0.224 = 0.7625 and sinA about 0.647, so
    // the elbow sits 0.21 along `dir` and 0.18 out towards the hint.
    const float cosA = std::clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0f, 1.0f);
    const float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
    const Vector3 elbow = a + dir * (l1 * cosA) + bend * (l1 * sinA);

    upper.setRotation(fromToRotation(b - a, elbow - a) * upper.rotation());
    // Read again, because turning the upper bone has carried the elbow and the end along with it.
    const Vector3 newB = lower.position();
    const Vector3 newC = end.position();
    const Vector3 reach = a + dir * d;
    lower.setRotation(fromToRotation(newC - newB, reach - newB) * lower.rotation());
}

}  // namespace rt::anim
