/*
 * Draws every random value from one shared generator, so a given seed repeats only if the calls
 * come in the same order.
 */
#include "runtime/core/random.h"

#include <cmath>
#include <random>

namespace rt {

namespace {
std::mt19937& engine() {
    static std::mt19937 e(12345u);
    return e;
}
// 24 random bits over 2^24 - 1: both ends reachable.
float unit() { return float(engine()() >> 8) / float((1u << 24) - 1); }
}  // namespace

void Random::seed(uint32_t s) { engine().seed(s); }

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    // The distribution includes both ends, hence hi - 1: range(0, 3) gives 0, 1 or 2.
    std::uniform_int_distribution<int> d(lo, hi - 1);
    return d(engine());
}

float Random::range(float lo, float hi) { return lo + (hi - lo) * unit(); }
float Random::value() { return unit(); }

Vector3 Random::insideUnitSphere() {
    for (;;) {
        Vector3 v(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
        if (math::sqrMagnitude(v) <= 1.0f) return v;
    }
}

Vector2 Random::insideUnitCircle() {
    for (;;) {
        Vector2 v(range(-1.0f, 1.0f), range(-1.0f, 1.0f));
        // Points in the square's corners are drawn again, which keeps the spread even.
        if (glm::dot(v, v) <= 1.0f) return v;
    }
}

Vector3 Random::onUnitSphere() {
    for (;;) {
        Vector3 v = insideUnitSphere();
        float m = math::magnitude(v);
        // Very short vectors are redrawn, as dividing by a length near zero is unreliable.
        if (m > 1e-3f) return v / m;
    }
}

}  // namespace rt
