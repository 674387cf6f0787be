// The wheel's friction curve, and a wheel on a world stepped by hand: it rests on its spring at
// the load's compression, and a locked wheel is not turned by the road.

#include "runtime/physics/wheel.h"

#include <gtest/gtest.h>

namespace rt::physics {
namespace {

// The third figure sits where each part of the curve can be checked by halves. Slip 0.1 is half
// way to the peak at 0.2 and gives 0.5, and slip 0.5 is half way from 0.2 to 0.8 and gives 0.8,
// the mean of 1.0 and 0.6. The sign of the slip does not matter.
TEST(WheelFrictionCurve, RisesToTheExtremumFallsToTheAsymptoteAndStaysThere) {
    const WheelFrictionCurve c{0.2f, 1.0f, 0.8f, 0.6f, 1.0f};
    struct Case {
        float slip, value;
    } cases[] = {{0, 0}, {0.1f, 0.5f}, {-0.1f, 0.5f}, {0.2f, 1}, {0.5f, 0.8f}, {0.8f, 0.6f}, {5, 0.6f}};
    for (const Case& k : cases) EXPECT_NEAR(c.evaluate(k.slip), k.value, 1e-5f) << k.slip;
    WheelFrictionCurve wet = c;
    // Stiffness scales the whole value: the peak of 1.0 becomes 0.5.
    wet.stiffness = 0.5f;
    EXPECT_NEAR(wet.evaluate(0.2f), 0.5f, 1e-5f);
}

struct Rig {
    // Declared before the wheel, so it is destroyed after it; the wheel is built on this world.
    World world;
    BodyId body;
    std::unique_ptr<Wheel> wheel;
    Rig() {
        BodyId floor = world.createBody({});
        ColliderDesc ground;
        ground.size = {100, 1, 100};
        // One unit thick and centred at -0.5, so the top of the floor is y = 0.
        ground.center = {0, -0.5f, 0};
        world.addCollider(floor, ground);
        BodyDesc d;
        d.type = BodyType::Dynamic;
        d.mass = 100;
        d.position = {0, 0.7f, 0};
        body = world.createBody(d);
        ColliderDesc box;
        box.size = {0.4f, 0.2f, 0.4f};
        // The box begins 0.1 above the body's origin, which leaves the wheel to carry the load.
        box.center = {0, 0.2f, 0};
        world.addCollider(body, box);
        world.setAngularVelocity(body, {0, 0, 0});
        WheelDesc w;
        w.radius = 0.3f;
        wheel = std::make_unique<Wheel>(world, body, w);
    }
};

TEST(Wheel, RestsOnItsSpringAtTheLoadsCompression) {
    Rig r;
    // A single wheel under a body would topple: keep it upright by hand each step.
    for (int i = 0; i < 300; ++i) {
        r.world.setAngularVelocity(r.body, {0, 0, 0});
        r.world.setPose(r.body, r.world.position(r.body), glm::quat(1, 0, 0, 0));
        r.world.step();
    }
    ASSERT_TRUE(r.wheel->isGrounded());
    WheelHit hit;
    ASSERT_TRUE(r.wheel->groundHit(hit));
    EXPECT_NEAR(hit.force, 100 * 9.81f, 5);
    // 981 N over 35000 is a compression of about 0.028.
    EXPECT_NEAR(r.wheel->compression(), 100 * 9.81f / 35000, 0.002f);
    glm::vec3 p;
    glm::quat q;
    r.wheel->worldPose(p, q);
    EXPECT_NEAR(p.y, 0.3f, 0.002f) << "the hub one radius above the floor";
}

TEST(Wheel, ALockedWheelDoesNotTurnAndAFreeOneRolls) {
    for (bool braked : {true, false}) {
        SCOPED_TRACE(braked);
        Rig r;
        r.wheel->setBrakeTorque(braked ? 10000 : 0);
        for (int i = 0; i < 100; ++i) {
            r.world.setAngularVelocity(r.body, {0, 0, 0});
            r.world.setPose(r.body, r.world.position(r.body), glm::quat(1, 0, 0, 0));
            glm::vec3 v = r.world.velocity(r.body);
            // The road speed is forced again each step, while v.y is kept so that the spring can
            // still settle.
            r.world.setVelocity(r.body, {0, v.y, 3});
            r.world.step();
        }
        // A free wheel at speed 3 with radius 0.3 turns at about 10 rad/s.
        if (braked) EXPECT_EQ(r.wheel->angularVelocity(), 0);
        else EXPECT_NEAR(r.wheel->angularVelocity() * 0.3f, 3, 0.1f) << "rolls at the road's speed";
    }
}

}  // namespace
}  // namespace rt::physics
