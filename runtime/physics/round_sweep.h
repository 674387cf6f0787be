#pragma once
// Where a sphere or capsule moved in a straight line first meets another sphere or capsule. Both
// are a segment with a radius (a sphere's segment is a point), so the answer is exact geometry:
// the moving shape's path against the other shape grown by the moving one. Sphere casts take
// their answer from it instead of from the general convex cast, which needs its costly
// penetration solver whenever a probe starts inside a capsule, as the player's ground probe does
// inside the player; the mover skips the cast for what it surely does not meet.

#include <glm/glm.hpp>

namespace rt::physics {

// A capsule's core segment from `a` to `b` and its radius; for a sphere `a` and `b` are its centre.
struct RoundShape {
    glm::vec3 a{0.0f}, b{0.0f};
    float radius = 0.0f;
};

// Shapes nearer than this at the start of a sweep already touch: the sweep stops at once or, when
// moving away, meets nothing. The general convex cast treats a start the same way, and stops
// once this near when it approaches.
inline constexpr float kRoundSweepTouching = 0.001f;

struct RoundSweep {
    enum class Outcome {
        Miss,
        Hit,
        // The two cores cross at the start: the shapes are deep inside each other and no single
        // contact normal exists.
        CoresCross,
    };
    Outcome outcome = Outcome::Miss;
    float fraction = 1.0f;   // of the motion, 0 when the shapes touch at the start
    glm::vec3 point{0.0f};   // the contact on the other shape's surface
    glm::vec3 normal{0.0f};  // unit, from the other shape towards the moving one
};

// Sweeps `moving` by `motion` against `other`. A start that touches or overlaps (within
// kRoundSweepTouching) is a hit at fraction 0 when the motion goes into the other shape and a
// miss when it goes away from it or along it; such a start never yields a later hit.
RoundSweep sweepRound(const RoundShape& moving, glm::vec3 motion, const RoundShape& other);

// True when the sweep meets nothing by a clear `slack`: its path never comes within the touching
// distance and `slack`, or, starting nearer, it moves away from the contact by more than `slack`
// of its length. Bullet's own cast, with its rounding, then surely meets nothing either.
bool roundSweepSurelyMisses(const RoundShape& moving, glm::vec3 motion, const RoundShape& other,
                            float slack);

}  // namespace rt::physics
