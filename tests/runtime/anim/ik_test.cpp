// Hand goals and the order of the frame: animation, post-animation hook, IK goals, lateUpdate.

#include "anim_fixture.h"

#include "runtime/core/log.h"

#include <functional>

namespace {

using rt::Vector3;
using rt::anim::Bone;
using rt::anim::IKGoal;

// One list for every Hands in the file, so the order across callbacks can be read off it. SetUp
// empties it after the warm-up frame.
std::vector<std::string> journal;

// Sets the goals a test asks for in the IK callback, and records the frame's order.
struct Hands : rt::Component, rt::anim::IKReceiver, rt::anim::PostAnimationReceiver {
    // Called once per IK layer in each frame. When empty, no goal is set and the arm stays with
    // the animation.
    std::function<void(rt::anim::Animator&)> goals;
    std::function<void()> posed;
    void onAnimatorPosed() override {
        journal.push_back("posed");
        if (posed) posed();
    }
    void onAnimatorIK(int layer) override {
        journal.push_back("ik " + std::to_string(layer));
        // Looks for the animator on its own object, so Hands has to be added to the object that
        // carries one.
        if (goals) goals(*getComponent<rt::anim::Animator>());
    }
    void lateUpdate() override { journal.push_back("late"); }
};

// Arms held straight down by a key, so the IK starts from a known pose.
const char* kStill = R"({
  "clips": {"Stand": {"length": 1, "loop": true, "bones": {
    "LeftUpperArm": {"rotation": [[0, [0, 0, 0]]]}, "LeftLowerArm": {"rotation": [[0, [0, 0, 0]]]},
    "Spine": {"rotation": [[0, [10, 0, 0]]]}}}},
  "layers": [{"states": [{"name": "Stand", "motion": "Stand"}]}, {"ikPass": true, "states": [{"name": "Empty"}]}]})";

// Holds an arm in a known pose and measures it once, so the tests can place goals relative to the
// shoulder. The controller is declared before the rig that points to it and so outlives it.
class HandIK : public ::testing::Test {
protected:
    void SetUp() override {
        hands = rig.root->addComponent<Hands>();
        // Must come before the measurements, which would otherwise be taken from the unanimated
        // skeleton.
        host.frame();  // the animated pose the arm starts from
        journal.clear();
        shoulder = rig.bone(Bone::LeftUpperArm)->position();
        // Upper arm plus forearm: the farthest the hand can get from the shoulder. It is summed
        // over the two bones, so it would be right for a bent arm too.
        reach = rt::math::distance(shoulder, rig.bone(Bone::LeftLowerArm)->position()) +
                rt::math::distance(rig.bone(Bone::LeftLowerArm)->position(), rig.bone(Bone::LeftHand)->position());
    }
    rt::app::HeadlessHost host;
    std::unique_ptr<rt::anim::AnimatorController> controller = animtest::parse(kStill);
    animtest::Rig rig = animtest::makeRig(controller.get());
    Hands* hands = nullptr;
    Vector3 shoulder{0};
    float reach = 0;
    Vector3 hand() { return rig.bone(Bone::LeftHand)->position(); }
    void aimAt(Vector3 goal, float weight = 1) {
        // Goal and weight are captured by copy, because the lambda runs later, inside
        // host.frame(), when aimAt's arguments are gone.
        hands->goals = [goal, weight](rt::anim::Animator& a) {
            a.SetIKPosition(IKGoal::LeftHand, goal);
            a.SetIKPositionWeight(IKGoal::LeftHand, weight);
        };
    }
};

TEST_F(HandIK, TheHandReachesEveryGoalWithinReachAndTheBonesKeepTheirLengths) {
    const float upper = rt::math::distance(shoulder, rig.bone(Bone::LeftLowerArm)->position());
    // The goals lie between about 0.17 and 0.5 from the shoulder, in front, to both sides and
    // above, so the elbow has to fold by very different amounts.
    for (Vector3 offset : {Vector3{0, -0.2f, 0.35f}, Vector3{0.3f, 0, 0.3f}, Vector3{-0.3f, 0.2f, 0},
                           Vector3{0.1f, 0.1f, 0.1f}, Vector3{0, 0.5f, 0}}) {
        const Vector3 goal = shoulder + offset;
        aimAt(goal);
        host.frame();
        EXPECT_NEAR(rt::math::distance(hand(), goal), 0, 1e-3f) << offset.x << " " << offset.y << " " << offset.z;
        // A solver could also meet the goal by stretching a bone; the elbow's unchanged distance
        // from the shoulder rules that out.
        EXPECT_NEAR(rt::math::distance(shoulder, rig.bone(Bone::LeftLowerArm)->position()), upper, 1e-4f);
        EXPECT_NEAR(rt::math::distance(shoulder, hand()), rt::math::distance(shoulder, goal), 1e-3f);
    }
}

TEST_F(HandIK, OutOfReachTheArmPointsStraightAtTheGoal) {
    for (Vector3 dir : {Vector3{0, 0, 1}, Vector3{-1, 1, 0}, Vector3{0.3f, -1, 0.5f}}) {
        // Two units is beyond the arm's reach, so the hand must stop short by exactly 2 - reach,
        // on the line from shoulder to goal.
        const Vector3 goal = shoulder + rt::math::normalized(dir) * 2.0f;
        aimAt(goal);
        host.frame();
        EXPECT_NEAR(rt::math::distance(hand(), goal), 2.0f - reach, 2e-3f);
        EXPECT_NEAR(rt::math::distance(shoulder + rt::math::normalized(dir) * reach, hand()), 0, 2e-3f);
    }
}

TEST_F(HandIK, WeightsBlendPositionAndRotationAndLastOnlyWhileSet) {
    // One frame without goals gives the animated hand position that the later checks compare
    // against.
    host.frame();
    const Vector3 animated = hand();
    const Vector3 goal = shoulder + Vector3{0, 0, 0.4f};
    aimAt(goal, 0.5f);
    host.frame();
    // Half weight puts the hand halfway between its animated place and the goal.
    EXPECT_NEAR(rt::math::distance(hand(), (animated + goal) * 0.5f), 0, 1e-3f);

    const rt::Quaternion turned = rt::math::euler(0, 90, 30);
    // Sets only the rotation. The position weight of the frame before must not linger, or the hand
    // would still be pulled towards the old goal.
    hands->goals = [&](rt::anim::Animator& a) {
        a.SetIKRotation(IKGoal::LeftHand, turned);
        a.SetIKRotationWeight(IKGoal::LeftHand, 1);
    };
    host.frame();
    EXPECT_LT(rt::math::angle(rig.bone(Bone::LeftHand)->rotation(), turned), 0.05f);
    EXPECT_NEAR(rt::math::distance(hand(), animated), 0, 1e-4f) << "no position weight: the hand stays";

    hands->goals = nullptr;  // nobody sets goals any more: the arm is the animation's again
    host.frame();
    EXPECT_NEAR(rt::math::distance(hand(), animated), 0, 1e-4f);
    EXPECT_GT(rt::math::angle(rig.bone(Bone::LeftHand)->rotation(), turned), 10);
}

TEST_F(HandIK, TheHintChoosesWhichWayTheElbowBends) {
    // Close enough that the arm must bend, which leaves the elbow free to swing around the line to
    // the goal; only the hint settles the side.
    const Vector3 goal = shoulder + Vector3{0, 0, 0.3f};
    for (float side : {1.0f, -1.0f}) {
        hands->goals = [&, side](rt::anim::Animator& a) {
            a.SetIKPosition(IKGoal::LeftHand, goal);
            a.SetIKPositionWeight(IKGoal::LeftHand, 1);
            a.SetIKHintPosition(IKGoal::LeftHand, shoulder + Vector3{0, side, 0.15f});
            a.SetIKHintPositionWeight(IKGoal::LeftHand, 1);
        };
        host.frame();
        EXPECT_NEAR(rt::math::distance(hand(), goal), 0, 1e-3f);
        // Multiplying by side lets one check serve both: an elbow 0.1 below the shoulder with side
        // -1 gives -0.1 * -1 = 0.1, which passes.
        EXPECT_GT((rig.bone(Bone::LeftLowerArm)->position().y - shoulder.y) * side, 0.05f) << "side " << side;
    }
}

TEST_F(HandIK, AGoalWithoutArmBonesIsWarnedOnce) {
    rt::LogCapture log;
    auto* bare = rt::GameObject::create("Stick");
    auto* a = bare->addComponent<rt::anim::Animator>();
    a->setController(controller.get());
    // The goal is set again on every IK pass of three frames, yet the missing bones may be
    // reported just once.
    bare->addComponent<Hands>()->goals = [](rt::anim::Animator& an) {
        an.SetIKPosition(IKGoal::RightHand, {1, 1, 1});
        an.SetIKPositionWeight(IKGoal::RightHand, 1);
    };
    host.frames(3);
    EXPECT_EQ(log.count("Animator: 'Stick' has no right arm bones for its hand goal."), 1);
}

TEST_F(HandIK, FrameOrderIsAnimationThenPostAnimationHookThenGoalsThenLateUpdate) {
    rt::Transform* spine = rig.bone(Bone::Spine);
    // An angle is never negative, so -1 would show that the hook did not run.
    float seenInHook = -1;
    // Reads the spine before turning it: 10 degrees is what the clip's key gives, 40 is the hook's
    // own.
    hands->posed = [&] {
        seenInHook = rt::math::angle(spine->localRotation(), rt::math::identity());
        spine->setLocalRotation(rt::math::euler(0, 40, 0));  // aim the upper body
    };
    float seenLate = -1;
    struct Late : rt::Component {
        std::function<void()> fn;
        void lateUpdate() override { fn(); }
    };
    // The function is filled in before any frame runs, as Late calls it unchecked and an empty
    // std::function throws.
    rig.root->addComponent<Late>()->fn = [&] { seenLate = rt::math::angle(spine->localRotation(), rt::math::euler(0, 40, 0)); };
    journal.clear();
    host.frame();
    // The IK pass runs for each layer that asks for it: both layers of this controller.
    EXPECT_EQ(journal, (std::vector<std::string>{"posed", "ik 0", "ik 1", "late"}));
    EXPECT_NEAR(seenInHook, 10, 0.01f) << "the hook sees the animated pose";
    EXPECT_NEAR(seenLate, 0, 0.01f) << "the hook's turn survives to lateUpdate";
    // The hook's 40 degrees must not carry over into the next pose it sees.
    host.frame();
    EXPECT_NEAR(seenInHook, 10, 0.01f) << "the next frame is animated afresh";
}

}  // namespace
