// Root motion: the clips' velocity carries the object, through its receiver when it has one.

#include "anim_fixture.h"

namespace {

using rt::Vector3;

// Adds up the motion it is handed and never moves its object, so a test can tell motion delivered
// from motion applied.
struct Mover : rt::Component, rt::anim::RootMotionReceiver {
    Vector3 moved{0};
    float turned = 0;
    int calls = 0;
    void onAnimatorMove(const Vector3& dp, const rt::Quaternion& dq) override {
        moved += dp;
        turned += rt::math::angle(dq, rt::math::identity());
        ++calls;
    }
};

// Writes a controller with one 0.8 second walk clip. The vectors are passed as JSON text such as
// "[0, 0, 2]"; the doubled braces are fmt's way of writing a single one.
std::string walking(const char* velocity, const char* angular, bool loop = true) {
    return fmt::format(R"({{
      "clips": {{"Walk": {{"length": 0.8, "loop": {}, "rootMotion": {{"velocity": {}, "angularVelocity": {}}}}}}},
      "layers": [{{"states": [{{"name": "Walk", "motion": "Walk"}}]}}]}})",
                       loop ? "true" : "false", velocity, angular);
}

// One run of two seconds under a given frame rate, heading and speed, with the sum of motion that
// the receiver should end up with.
struct MotionCase {
    const char* name;
    int fps;
    float yaw;    // the object's heading
    float speed;  // animator speed
    Vector3 expected;  // after two seconds of a 1.5 m/s forward, 0.5 m/s rightward clip
};

class RootMotion : public ::testing::TestWithParam<MotionCase> {
protected:
    rt::app::HeadlessHost host;
};

TEST_P(RootMotion, ReceiverGetsVelocityTimesTimeInTheObjectsFrame) {
    const MotionCase& c = GetParam();
    // The frame time depends on the case, so it is set here, before any frame runs, and not in the
    // fixture.
    host.setFrameTime(1.0f / float(c.fps));
    auto controller = animtest::parse(walking("[0.5, 0, 1.5]", "[0, 0, 0]"));
    auto rig = animtest::makeRig(controller.get());
    rig.root->transform().setEulerAngles({0, c.yaw, 0});
    rig.animator->applyRootMotion = true;
    rig.animator->speed = c.speed;
    auto* mover = rig.root->addComponent<Mover>();
    // Two seconds at any rate. They span two and a half rounds of the clip, so motion lost or
    // doubled where the loop wraps would show in the sum.
    host.frames(2 * c.fps);
    EXPECT_NEAR(rt::math::distance(mover->moved, c.expected), 0, 1e-3f);
    EXPECT_EQ(mover->calls, 2 * c.fps);
    EXPECT_NEAR(rt::math::magnitude(rig.root->transform().position()), 0, 1e-6f) << "the receiver moves the object, not the animator";
}

// Two seconds of (0.5, 0, 1.5) make (1, 0, 3), at 10 frames a second as at 144; double speed makes
// (2, 0, 6).
INSTANTIATE_TEST_SUITE_P(
    Cases, RootMotion,
    ::testing::Values(MotionCase{"Ahead10fps", 10, 0, 1, {1, 0, 3}}, MotionCase{"Ahead144fps", 144, 0, 1, {1, 0, 3}},
                      // Turned to face +X: forward is +X and right is -Z.
                      MotionCase{"TurnedRight", 60, 90, 1, {3, 0, -1}},
                      MotionCase{"DoubleSpeed", 30, 0, 2, {2, 0, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

class RootMotionApplied : public ::testing::Test {
protected:
    rt::app::HeadlessHost host{1.0f / 50.0f};
};

// With no receiver on the object the animator applies the motion itself, turn and step together.
TEST_F(RootMotionApplied, WithoutAReceiverTheTransformMovesAndTurns) {
    auto controller = animtest::parse(walking("[0, 0, 2]", "[0, 45, 0]"));
    auto rig = animtest::makeRig(controller.get());
    rig.animator->applyRootMotion = true;
    host.frames(100);  // two seconds
    EXPECT_NEAR(rt::math::deltaAngle(0, rig.root->transform().eulerAngles().y), 90, 0.1f);
    // Walking 2 m/s while turning 45 degrees a second: an arc ending 4 m along it.
    const Vector3 p = rig.root->transform().position();
    // Speed over turning rate in radians gives the arc's radius, 2 / 0.785 or about 2.55. After a
    // quarter circle that began facing +Z, the object stands one radius along each axis. The
    // tolerance allows for an arc walked in short straight steps.
    const float r = 2.0f / (45.0f * rt::math::kDeg2Rad);
    EXPECT_NEAR(p.x, r, 0.05f);
    EXPECT_NEAR(p.z, r, 0.05f);
}

// applyRootMotion is left as it comes, which is off.
TEST_F(RootMotionApplied, SwitchedOffNothingMovesAndTheReceiverIsNotCalled) {
    auto controller = animtest::parse(walking("[0, 0, 2]", "[0, 45, 0]"));
    auto rig = animtest::makeRig(controller.get());
    auto* mover = rig.root->addComponent<Mover>();
    host.seconds(1);
    EXPECT_EQ(mover->calls, 0);
    EXPECT_EQ(rig.root->transform().position(), Vector3(0));
    // The frame's motion stays readable for a game that moves the body itself.
    EXPECT_NEAR(rt::math::magnitude(rig.animator->deltaPosition()), 2.0f / 50.0f, 1e-4f);
}

TEST_F(RootMotionApplied, AOneShotClipStopsCarryingOnceItHasPlayed) {
    auto controller = animtest::parse(walking("[0, 0, 1]", "[0, 0, 0]", false));
    auto rig = animtest::makeRig(controller.get());
    rig.animator->applyRootMotion = true;
    auto* mover = rig.root->addComponent<Mover>();
    host.seconds(3);
    // One metre a second for the clip's 0.8 seconds, although three seconds go by. The slack is a
    // little more than the 0.02 covered in one frame.
    EXPECT_NEAR(mover->moved.z, 0.8f, 0.03f);
}

}  // namespace
