/*
 * Turns a tween's linear progress into eased progress with one closed-form formula per curve; both
 * ends are returned before a formula runs, so rounding cannot shift them.
 */
#include "runtime/tween/ease.h"

#include <cmath>
#include <numbers>

namespace rt::tween {

float evaluate(Ease ease, float t) {
    // Written as a negation so that NaN also gives 0.
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2.0f - t);
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
        case Ease::InSine: return 1.0f - std::cos(t * std::numbers::pi_v<float> * 0.5f);
        case Ease::OutBack: {
            // The usual overshoot constant: about 10% past the end at its peak.
            constexpr float c1 = 1.70158f;
            constexpr float c3 = c1 + 1.0f;
            const float u = t - 1.0f;
            return 1.0f + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

}  // namespace rt::tween
