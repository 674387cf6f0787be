// The world's axes and Euler convention: Y up, Z forward, X right; roll, then pitch, then yaw.

#include "runtime/math/math.h"

#include <gtest/gtest.h>

namespace {

using rt::Vector3;
namespace m = rt::math;

void expectNear(Vector3 a, Vector3 b, const char* what) {
    EXPECT_LT(m::distance(a, b), 1e-4f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                        << ", " << b.y << ", " << b.z << ")";
}

TEST(Rotation, AxesFollowTheWorldConvention) {
    struct Case {
        Vector3 euler;
        Vector3 forward;
        const char* what;
    };
    for (const Case& c : {
             Case{{0, 90, 0}, {1, 0, 0}, "positive yaw turns forward towards +X"},
             Case{{0, -90, 0}, {-1, 0, 0}, "negative yaw turns left"},
             Case{{30, 0, 0}, {0, -0.5f, 0.8660254f}, "positive pitch looks down"},
             Case{{0, 0, 45}, {0, 0, 1}, "roll leaves forward alone"},
             Case{{90, 90, 0}, {0, -1, 0}, "straight down, whatever the yaw"},
         })
        expectNear(m::euler(c.euler) * m::kForward, c.forward, c.what);
    // Roll is applied first: with pitch and yaw the right vector tilts by the roll only.
    expectNear(m::euler(0, 0, 90) * m::kRight, {0, 1, 0}, "positive roll lifts the right side");
}

TEST(Rotation, EulerAnglesReadBackWhatWasSet) {
    for (Vector3 e : {Vector3(10, 20, 30), Vector3(350, 5, 0), Vector3(0, 270, 0), Vector3(45, 180, 90),
                      Vector3(300, 359, 1)}) {
        Vector3 back = m::eulerAngles(m::euler(e));
        // Same rotation, and here also the same numbers since the pitch is inside (-90, 90).
        expectNear(m::euler(back) * m::kForward, m::euler(e) * m::kForward, "forward");
        expectNear(m::euler(back) * m::kUp, m::euler(e) * m::kUp, "up");
        expectNear(back, e, "angles");
    }
}

TEST(Rotation, LookRotationFacesTheTargetEvenStraightUp) {
    expectNear(m::lookRotation({1, 0, 1}) * m::kForward, m::normalized({1, 0, 1}), "diagonal");
    expectNear(m::lookRotation({0, 1, 0}) * m::kForward, {0, 1, 0}, "straight up");
    expectNear(m::lookRotation({0, 0, 0}) * m::kForward, {0, 0, 1}, "zero direction keeps identity");
}

TEST(Angles, WrapAndDeltaTakeTheShortWay) {
    struct Case {
        float from, to, delta;
    };
    for (Case c : {Case{350, 10, 20}, Case{10, 350, -20}, Case{0, 180, 180}, Case{-720, 30, 30}})
        EXPECT_NEAR(m::deltaAngle(c.from, c.to), c.delta, 1e-4) << c.from << " -> " << c.to;
    EXPECT_NEAR(m::moveTowardsAngle(350, 10, 5), 355, 1e-4);
}

}  // namespace
