// Easing curves at points worked out by hand.

#include "runtime/tween/ease.h"

#include <gtest/gtest.h>

namespace {

using rt::tween::Ease;

TEST(Ease, CurvesAtKnownPoints) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.25f, 0.4375f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.5f, 0.5f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InSine, 0.5f, 0.29289322f},  // 1 - cos(45 degrees)
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::OutBack, 0.6f, 1.0993517f},  // past the end: the overshoot
        // Outside 0..1 the progress is clamped, and the ends are exact for every curve.
        {Ease::OutBack, -0.5f, 0.0f},
        {Ease::InSine, 2.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(rt::tween::evaluate(c.ease, c.t), c.expected, 1e-6f) << "ease " << int(c.ease) << " at " << c.t;

    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InSine, Ease::OutBack}) {
        EXPECT_EQ(rt::tween::evaluate(e, 0.0f), 0.0f) << int(e);
        EXPECT_EQ(rt::tween::evaluate(e, 1.0f), 1.0f) << int(e);
    }
}

}  // namespace
