/*
 * Implements the vector, quaternion and angle helpers on top of glm, taking and returning degrees
 * and converting to radians only around the trigonometric calls. Many functions guard against
 * zero-length or coinciding input and return a plain fallback such as identity, zero or the
 * target. The angle helpers build on each other: wrapping gives the shortest difference, which the
 * interpolating and stepping versions then follow.
 */
#include "runtime/math/math.h"

#include <algorithm>
#include <cmath>

namespace rt::math {

Quaternion angleAxis(float degrees, const Vector3& axis) {
    float len = glm::length(axis);
    if (len < 1e-9f) return identity();
    return glm::angleAxis(degrees * kDeg2Rad, axis / len);
}

Quaternion euler(const Vector3& d) {
    // Roll first, then pitch, then yaw: q = yaw * pitch * roll.
    return angleAxis(d.y, kUp) * angleAxis(d.x, kRight) * angleAxis(d.z, kForward);
}

namespace {
// fmod keeps the sign of its input, so -30 stays -30 and becomes 330. A tiny negative value plus
// 360 can round to exactly 360, which the last test turns into 0 to keep the range half open.
float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
}  // namespace

Vector3 eulerAngles(const Quaternion& qIn) {
    Quaternion q = glm::normalize(qIn);
    // Rotation matrix of yaw(Y) * pitch(X) * roll(Z); read the angles back from its entries.
    glm::mat3 m = glm::mat3_cast(q);
    // Column-major: m[col][row]. For R = Ry Rx Rz: R[1][2] (row 2 col 1) = -sin(pitch).
    float sp = -m[2][1];
    // Rounding can push the entry slightly past 1, where asin would return NaN.
    sp = std::clamp(sp, -1.0f, 1.0f);
    float pitch = std::asin(sp);
    float yaw, roll;
    // Within about a quarter of a degree of vertical, cos(pitch) is nearly 0 and both atan2 calls
    // would work on rounding noise.
    if (std::fabs(sp) < 0.99999f) {
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: put all the turn into the yaw.
        yaw = std::atan2(-m[0][2], m[0][0]);
        roll = 0;
    }
    return {wrap360(pitch * kRad2Deg), wrap360(yaw * kRad2Deg), wrap360(roll * kRad2Deg)};
}

// Builds an orthogonal frame: right is up x forward, and the real up is then forward x right, so
// the given up need not be perpendicular. A forward too short for normalized() gives identity.
Quaternion lookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = normalized(forward);
    if (sqrMagnitude(f) < 1e-12f) return identity();
    Vector3 r = glm::cross(up, f);
    if (sqrMagnitude(r) < 1e-12f) {
        // Forward is parallel to up: any right-hand side will do.
        r = glm::cross(kForward, f);
        // Reached when forward itself runs along kForward, to which kRight is perpendicular.
        if (sqrMagnitude(r) < 1e-12f) r = kRight;
    }
    r = glm::normalize(r);
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

Quaternion slerp(const Quaternion& a, const Quaternion& b, float t) {
    return glm::normalize(glm::slerp(a, b, clamp01(t)));
}

// q and -q are the same rotation, hence fabs. Near a dot product of 1 acos is imprecise, so
// differences below about 0.16 degrees count as 0.
float angle(const Quaternion& a, const Quaternion& b) {
    float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return d > 0.999999f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
}

// The slerp fraction is the allowed share of the whole turn: 30 of 90 degrees gives one third.
// Angles that count as 0 go straight to the target, which also avoids dividing by zero.
Quaternion rotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float a = angle(from, to);
    if (a == 0.0f) return to;
    return glm::normalize(glm::slerp(from, to, std::min(1.0f, maxDegrees / a)));
}

Vector3 rotate(const Quaternion& q, const Vector3& v) { return q * v; }

float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
float inverseLerp(float a, float b, float v) { return a == b ? 0.0f : clamp01((v - a) / (b - a)); }

// Returns the target itself once it is within reach, so the value lands exactly and does not
// jitter around it.
float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

float wrapAngle(float degrees) {
    float r = wrap360(degrees);
    return r > 180.0f ? r - 360.0f : r;
}

// From 350 to 10 the raw difference is -340, which wraps to 20, the short way round.
float deltaAngle(float current, float target) { return wrapAngle(target - current); }

float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

// Within reach it returns the target as given, not wrapped. Otherwise it steps towards current +
// d: from 350 to 10 with a step of 5 gives 355.
float moveTowardsAngle(float current, float target, float maxDelta) {
    float d = deltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    return moveTowards(current, current + d, maxDelta);
}

// velocity carries the motion from call to call, so the caller must keep one per smoothed value
// and pass it back unchanged.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    // The critically damped spring approximation game code has relied on for years.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Approximates exp(-x), the decay over this step.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the distance that the spring sees is what enforces maxSpeed.
    change = clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the result has passed the goal, whichever side it came from; it then stops on the
    // goal with no velocity left.
    if ((original - current > 0.0f) == (out > original)) {
        out = original;
        velocity = deltaTime > 0 ? (out - original) / deltaTime : 0.0f;
    }
    return out;
}

// The tolerance grows with the values, about 0.001 around 1000. The tiny floor lets 0 equal 0
// under the strict comparison.
bool approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-45f * 8);
}

Vector3 lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * clamp01(t); }

Vector3 moveTowards(const Vector3& current, const Vector3& target, float maxDistance) {
    Vector3 d = target - current;
    float len = glm::length(d);
    if (len <= maxDistance || len == 0.0f) return target;
    return current + d / len * maxDistance;
}

Vector3 normalized(const Vector3& v) {
    float len = glm::length(v);
    return len > 1e-5f ? v / len : Vector3(0);
}
float magnitude(const Vector3& v) { return glm::length(v); }
float sqrMagnitude(const Vector3& v) { return glm::dot(v, v); }
float distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }
float dot(const Vector3& a, const Vector3& b) { return glm::dot(a, b); }
Vector3 cross(const Vector3& a, const Vector3& b) { return glm::cross(a, b); }

// Dividing by n·n means n need not have unit length. A zero n projects to zero, so
// projectOnPlane() then returns v unchanged.
Vector3 project(const Vector3& v, const Vector3& n) {
    float s = glm::dot(n, n);
    return s < 1e-12f ? Vector3(0) : n * (glm::dot(v, n) / s);
}
Vector3 projectOnPlane(const Vector3& v, const Vector3& n) { return v - project(v, n); }

float angle(const Vector3& from, const Vector3& to) {
    float denom = std::sqrt(sqrMagnitude(from) * sqrMagnitude(to));
    if (denom < 1e-15f) return 0.0f;
    // The clamp keeps rounding from taking acos out of its domain for parallel vectors.
    return std::acos(clamp(glm::dot(from, to) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

// The sign follows the cross product: from +Z to +X around +Y gives +90.
float signedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    float a = angle(from, to);
    return glm::dot(axis, glm::cross(from, to)) < 0.0f ? -a : a;
}

Vector3 clampMagnitude(const Vector3& v, float maxLength) {
    float len = glm::length(v);
    return len > maxLength && len > 0 ? v / len * maxLength : v;
}

Color lerp(const Color& a, const Color& b, float t) {
    t = clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace rt::math
