#pragma once
// Vectors, quaternions and the helpers gameplay code reaches for. The frame is Y up, Z forward,
// X right; a positive yaw turns +Z towards +X and a positive pitch looks down. Angles are in
// degrees everywhere except inside this folder.

#define GLM_FORCE_XYZW_ONLY
#include <cstring>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace rt {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;

// Colours are linear RGBA in 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

namespace math {

inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

inline const Vector3 kForward{0, 0, 1};
inline const Vector3 kUp{0, 1, 0};
inline const Vector3 kRight{1, 0, 0};

inline Quaternion identity() { return Quaternion(1, 0, 0, 0); }

// Rotation of `degrees` about `axis` (need not be normalised; a zero axis gives identity).
Quaternion angleAxis(float degrees, const Vector3& axis);

// Euler angles in degrees, applied roll (Z), then pitch (X), then yaw (Y).
Quaternion euler(const Vector3& degrees);
inline Quaternion euler(float x, float y, float z) { return euler(Vector3(x, y, z)); }
// The inverse of euler(): each angle in [0, 360).
Vector3 eulerAngles(const Quaternion& q);

// A rotation whose forward is `forward` and whose up is as close to `up` as possible.
Quaternion lookRotation(const Vector3& forward, const Vector3& up = kUp);

// Spherical interpolation, t clamped to 0..1.
Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion rotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
float angle(const Quaternion& a, const Quaternion& b);

Vector3 rotate(const Quaternion& q, const Vector3& v);

float clamp(float v, float lo, float hi);
float clamp01(float v);
float lerp(float a, float b, float t);
float lerpUnclamped(float a, float b, float t);
float inverseLerp(float a, float b, float v);
float moveTowards(float current, float target, float maxDelta);
// Shortest signed difference between two angles in degrees, in (-180, 180].
float deltaAngle(float current, float target);
float lerpAngle(float a, float b, float t);
float moveTowardsAngle(float current, float target, float maxDelta);
// Wraps an angle into (-180, 180].
float wrapAngle(float degrees);
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = 1e30f);
bool approximately(float a, float b);

Vector3 lerp(const Vector3& a, const Vector3& b, float t);
Vector3 moveTowards(const Vector3& current, const Vector3& target, float maxDistance);
Vector3 normalized(const Vector3& v);  // zero stays zero
float magnitude(const Vector3& v);
float sqrMagnitude(const Vector3& v);
float distance(const Vector3& a, const Vector3& b);
float dot(const Vector3& a, const Vector3& b);
Vector3 cross(const Vector3& a, const Vector3& b);
Vector3 project(const Vector3& v, const Vector3& onNormal);
Vector3 projectOnPlane(const Vector3& v, const Vector3& planeNormal);
// Unsigned angle between two vectors in degrees.
float angle(const Vector3& from, const Vector3& to);
// Signed angle around `axis`.
float signedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
Vector3 clampMagnitude(const Vector3& v, float maxLength);

Color lerp(const Color& a, const Color& b, float t);

// The very same floats, signed zeros and NaN payloads told apart: whatever is made of them comes
// out the same again. For caches that must give exactly what working it out again would.
template <class T> bool sameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

}  // namespace math
}  // namespace rt
