#pragma once
// Analytic two-bone IK: an upper bone, a lower bone and an end (shoulder, elbow, hand).

#include "runtime/core/transform.h"

namespace rt::anim {

// The shortest rotation that turns direction `from` into direction `to`.
Quaternion fromToRotation(const Vector3& from, const Vector3& to);

// Turns `upper` and `lower` so that `end` lands on `target`, or as near as the chain reaches
// (straight towards it when out of reach). The elbow bends towards `hint`. Lengths are taken
// from the current pose.
void solveTwoBone(Transform& upper, Transform& lower, const Transform& end, const Vector3& target, const Vector3& hint);

}  // namespace rt::anim
