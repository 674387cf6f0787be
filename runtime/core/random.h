#pragma once
// The game's random numbers: integer ranges exclude the upper bound, float ranges include it.
// Seedable, so tests and replays repeat.

#include "runtime/math/math.h"

#include <cstdint>

namespace rt {

class Random {
public:
    static void seed(uint32_t s);
    static int range(int minInclusive, int maxExclusive);  // min when the range is empty
    static float range(float minInclusive, float maxInclusive);
    static float value();  // 0..1, both included
    static Vector3 insideUnitSphere();
    static Vector2 insideUnitCircle();
    static Vector3 onUnitSphere();
};

}  // namespace rt
