// Transitions, exit times, cross-fades, any-state transitions, blend trees and layers with masks.

#include "anim_fixture.h"

namespace {

using rt::anim::Bone;

// ---- conditions ---------------------------------------------------------------------------

struct ConditionCase {
    // Becomes the test's suffix through the lambda at the end of the suite, so each name has to be
    // unique and made of characters GoogleTest accepts in a test name.
    const char* name;
    const char* type;
    const char* mode;
    float threshold;
    // Runs once, before the first frame. An empty lambda leaves P at its default, which is how the
    // unset bool and trigger cases are made.
    std::function<void(rt::anim::Animator&)> set;
    bool fires;
};

// Each case gets a controller with one parameter, two states and one transition with one
// condition, so only the mode, the threshold and the value of P can decide whether To is reached.
class Conditions : public ::testing::TestWithParam<ConditionCase> {
protected:
    rt::app::HeadlessHost host;
};

TEST_P(Conditions, DecideWhetherTheTransitionFires) {
    const ConditionCase& c = GetParam();
    // The text goes through fmt, so a doubled brace stands for one literal brace and the three
    // single pairs take type, mode and threshold in that order. Bool and trigger cases carry a
    // threshold of 0 in the JSON as well.
    auto controller = animtest::parse(fmt::format(R"({{
      "parameters": [{{"name": "P", "type": "{}"}}],
      "layers": [{{"states": [
        {{"name": "From", "transitions": [{{"to": "To", "conditions": [{{"parameter": "P", "mode": "{}", "threshold": {}}}]}}]}},
        {{"name": "To"}}]}}]}})",
                                                  c.type, c.mode, c.threshold));
    auto rig = animtest::makeRig(controller.get());
    c.set(*rig.animator);
    // The transition has neither exit time nor duration, so two frames are enough for it to start
    // and for To to become the current state.
    host.frames(2);
    EXPECT_EQ(rig.animator->GetCurrentAnimatorStateInfo(0).isName("To"), c.fires);
}

using A = rt::anim::Animator&;
// Greater and less are strict: 0.5 against a threshold of 0.5 fires neither. The ifNot mode holds
// for a bool nobody has set, so the empty setter fires there and does not fire under if.
INSTANTIATE_TEST_SUITE_P(
    Modes, Conditions,
    ::testing::Values(
        ConditionCase{"FloatGreaterAbove", "float", "greater", 0.5f, [](A a) { a.SetFloat("P", 0.6f); }, true},
        ConditionCase{"FloatGreaterAtThreshold", "float", "greater", 0.5f, [](A a) { a.SetFloat("P", 0.5f); }, false},
        ConditionCase{"FloatLessBelow", "float", "less", 0.5f, [](A a) { a.SetFloat("P", -2); }, true},
        ConditionCase{"FloatLessAtThreshold", "float", "less", 0.5f, [](A a) { a.SetFloat("P", 0.5f); }, false},
        ConditionCase{"IntEquals", "int", "equals", -1, [](A a) { a.SetInteger("P", -1); }, true},
        ConditionCase{"IntEqualsOther", "int", "equals", -1, [](A a) { a.SetInteger("P", 0); }, false},
        ConditionCase{"IntNotEqual", "int", "notEqual", 2, [](A a) { a.SetInteger("P", 3); }, true},
        ConditionCase{"IntNotEqualSame", "int", "notEqual", 2, [](A a) { a.SetInteger("P", 2); }, false},
        ConditionCase{"IntGreater", "int", "greater", 1, [](A a) { a.SetInteger("P", 2); }, true},
        ConditionCase{"IntLessNot", "int", "less", 1, [](A a) { a.SetInteger("P", 1); }, false},
        ConditionCase{"BoolIf", "bool", "if", 0, [](A a) { a.SetBool("P", true); }, true},
        ConditionCase{"BoolIfUnset", "bool", "if", 0, [](A) {}, false},
        ConditionCase{"BoolIfNot", "bool", "ifNot", 0, [](A) {}, true},
        ConditionCase{"BoolIfNotSet", "bool", "ifNot", 0, [](A a) { a.SetBool("P", true); }, false},
        ConditionCase{"TriggerSet", "trigger", "if", 0, [](A a) { a.SetTrigger("P"); }, true},
        ConditionCase{"TriggerUnset", "trigger", "if", 0, [](A) {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class StateMachine : public ::testing::Test {
protected:
    // Steps of 1/30 s, unless a test calls setFrameTime to get round numbers for its fades. The
    // host is declared first, so it is destroyed after the controller and the rig.
    rt::app::HeadlessHost host{1.0f / 30.0f};
    std::unique_ptr<rt::anim::AnimatorController> controller;
    animtest::Rig rig;
    void load(const std::string& json) {
        controller = animtest::parse(json);
        // The rig is built on a raw pointer to the controller, so the controller has to outlive
        // it. Declaring the controller before the rig gives that order on destruction.
        rig = animtest::makeRig(controller.get());
    }
    rt::anim::Animator& a() { return *rig.animator; }
    // Looks at the current state only. During a cross-fade that is still the state being left, and
    // the target has to be read through GetNextAnimatorStateInfo.
    bool in(const char* state, int layer = 0) { return a().GetCurrentAnimatorStateInfo(layer).isName(state); }
};

TEST_F(StateMachine, EveryConditionOfATransitionMustHold) {
    load(R"({
      "parameters": [{"name": "A", "type": "bool"}, {"name": "B", "type": "float"}],
      "layers": [{"states": [
        {"name": "From", "transitions": [{"to": "To", "conditions": [
          {"parameter": "A", "mode": "if"}, {"parameter": "B", "mode": "greater", "threshold": 1}]}]},
        {"name": "To"}]}]})");
    a().SetBool("A", true);
    // B is still at its default and not above 1, so A alone must not be enough, however many
    // frames pass.
    host.frames(3);
    EXPECT_TRUE(in("From"));
    a().SetFloat("B", 2);
    host.frame();
    EXPECT_TRUE(in("To"));
}

// ---- exit time ----------------------------------------------------------------------------

const char* kOneShot = R"({
  "parameters": [{"name": "Go", "type": "bool"}],
  "clips": {"Shot": {"length": 1}, "Cycle": {"length": 1, "loop": true}},
  "layers": [{"states": [
    {"name": "Shot", "motion": "Shot", "transitions": [{"to": "After", "exitTime": 1}]},
    {"name": "Cycle", "motion": "Cycle", "transitions": [
      {"to": "After", "exitTime": 0.5, "conditions": [{"parameter": "Go", "mode": "if"}]}]},
    {"name": "After"}]}]})";

TEST_F(StateMachine, ExitTimeLeavesAOneShotWhenItEnds) {
    load(kOneShot);
    // Shot is the first state and no defaultState is given, so the layer starts in it. The clip
    // lasts 1 s, so seconds and normalised time are the same number here. 0.95 s is 28.5 frames of
    // 1/30 s, and the tolerance of 0.02 covers rounding to 28 (0.933) or 29 (0.967).
    host.seconds(0.95);
    EXPECT_TRUE(in("Shot"));
    EXPECT_NEAR(a().GetCurrentAnimatorStateInfo(0).normalizedTime, 0.95f, 0.02f);
    // Brings the total to about 1.05, past the exit time of 1. That transition has no conditions,
    // so reaching the time is all it needs.
    host.seconds(0.1);
    EXPECT_TRUE(in("After"));
}

TEST_F(StateMachine, ALoopOffersItsExitTimeOncePerPass) {
    load(kOneShot);
    // With an exit time of 0.5 the loop may be left at 0.5, 1.5, 2.5 and so on. Go turns true at
    // 0.7, between two of these points. A test for merely being past 0.5 would leave at once, so
    // the state is checked at 1.4 and again at 1.6, after the point at 1.5.
    a().Play("Cycle");
    host.seconds(0.7);  // past this pass's exit point with the condition still false
    a().SetBool("Go", true);
    host.seconds(0.7);  // 1.4: the next exit point, 1.5, is not reached yet
    EXPECT_TRUE(in("Cycle"));
    host.seconds(0.2);
    EXPECT_TRUE(in("After"));
}

// ---- cross-fades ----------------------------------------------------------------------------

const char* kFade = R"({
  "parameters": [{"name": "Go", "type": "trigger"}],
  "clips": {
    "Straight": {"length": 1, "loop": true, "bones": {"Spine": {"rotation": [[0, [0, 0, 0]]]}}},
    "Bent": {"length": 1, "loop": true, "bones": {"Spine": {"rotation": [[0, [90, 0, 0]]]}}}},
  "layers": [{"states": [
    {"name": "Straight", "tag": "Upright", "motion": "Straight",
     "transitions": [{"to": "Bent", "duration": 0.4, "conditions": [{"parameter": "Go", "mode": "if"}]}]},
    {"name": "Bent", "motion": "Bent"}]}]})";

TEST_F(StateMachine, ACrossFadeBlendsThePosesOverItsDuration) {
    // Steps of 0.05 s divide the 0.4 s fade into exactly eight frames. Set before load so that the
    // frames of this test all have the same length.
    host.setFrameTime(0.05f);
    load(kFade);
    host.frame();
    rt::Transform* spine = rig.bone(Bone::Spine);
    EXPECT_LT(animtest::angleBetween(spine->localRotation(), animtest::euler(0, 0, 0)), 0.01f);
    EXPECT_TRUE(a().GetCurrentAnimatorStateInfo(0).isTag("Upright"));

    a().SetTrigger("Go");
    host.frame();  // the transition starts
    EXPECT_TRUE(a().IsInTransition(0));
    host.frames(4);  // 0.2 s of 0.4
    EXPECT_TRUE(a().IsInTransition(0));
    // Until the fade is over the source stays the current state and the target is reported as the
    // next one.
    EXPECT_TRUE(in("Straight"));
    EXPECT_TRUE(a().GetNextAnimatorStateInfo(0).isName("Bent"));
    // Halfway between 0 and 90 degrees. One frame of the fade is worth 90 * 0.05 / 0.4 = 11.25
    // degrees, so a tolerance of 1 also catches a fade that is one frame early or late.
    EXPECT_NEAR(animtest::angleBetween(spine->localRotation(), animtest::euler(0, 0, 0)), 45, 1);

    // Completes the eight frames after the starting one. Bent then becomes current, and the slot
    // for the next state is no longer valid.
    host.frames(4);
    EXPECT_FALSE(a().IsInTransition(0));
    EXPECT_TRUE(in("Bent"));
    EXPECT_FALSE(a().GetNextAnimatorStateInfo(0).valid);
    EXPECT_LT(animtest::angleBetween(spine->localRotation(), animtest::euler(90, 0, 0)), 0.01f);
}

TEST_F(StateMachine, ACrossFadeBetweenClipsOfDifferentBonesEasesEachFromOrToItsRest) {
    host.setFrameTime(0.05f);
    // Bow keys only the spine and Nod only the head, so neither bone has a value in both clips.
    // The missing side is taken from the bone's rest: the spine goes from 90 degrees to rest while
    // the head goes from rest to 90.
    load(R"({
      "parameters": [{"name": "Go", "type": "trigger"}],
      "clips": {
        "Bow": {"length": 1, "loop": true, "bones": {"Spine": {"rotation": [[0, [90, 0, 0]]]}}},
        "Nod": {"length": 1, "loop": true, "bones": {"Head": {"rotation": [[0, [90, 0, 0]]]}}}},
      "layers": [{"states": [
        {"name": "Bow", "motion": "Bow",
         "transitions": [{"to": "Nod", "duration": 0.4, "conditions": [{"parameter": "Go", "mode": "if"}]}]},
        {"name": "Nod", "motion": "Nod"}]}]})");
    host.frame();
    a().SetTrigger("Go");
    host.frames(5);  // the fade started, 0.2 s of 0.4 in
    ASSERT_TRUE(a().IsInTransition(0));
    // Both bones are at half weight, 0.2 / 0.4, so each stands at 45 degrees from opposite
    // directions. A bone that snapped to rest or to its key would show 0 or 90.
    EXPECT_NEAR(animtest::angleBetween(rig.bone(Bone::Spine)->localRotation(), rt::math::identity()), 45, 1);
    EXPECT_NEAR(animtest::angleBetween(rig.bone(Bone::Head)->localRotation(), rt::math::identity()), 45, 1);
}

// A pose that does not change is not written again, but a bone a behaviour turned meanwhile is.
TEST_F(StateMachine, AHeldPoseLeavesTheBonesUnmovedYetUndoesATurnMadeBetweenFrames) {
    load(R"({"clips": {"Hold": {"length": 1, "loop": true, "bones": {
      "Spine": {"rotation": [[0, [30, 0, 0]]]}, "RightUpperArm": {"rotation": [[0, [0, 0, 40]]]}}}},
      "layers": [{"states": [{"name": "Hold", "motion": "Hold"}]}]})");
    host.frame();
    rt::Transform* spine = rig.bone(Bone::Spine);
    // No clip keys the hand. It moves only through the bones above it, which include both keyed
    // ones, so it shows a write to either of them.
    rt::Transform* hand = rig.bone(Bone::RightHand);
    const rt::Quaternion posed = spine->localRotation();
    const rt::Vector3 handAt = hand->position();
    // Position alone would not reveal a bone written again with the value it already had; the
    // version does.
    const auto version = hand->poseVersion();
    host.frames(3);
    EXPECT_EQ(hand->position(), handAt);
    EXPECT_EQ(hand->poseVersion(), version) << "nothing above the hand was marked moved";

    spine->setLocalRotation(animtest::euler(0, 50, 0));  // as an aim in lateUpdate does
    // The hand follows at once, before any frame runs, so the comparison after the next frame
    // starts from a pose that really was disturbed.
    EXPECT_NE(hand->position(), handAt);
    host.frame();
    // The clip's pose has not changed since the last frame, so comparing it only with what was
    // written last would leave the turn in place. The bone's actual rotation has to count. The
    // comparison is exact, without a tolerance.
    EXPECT_EQ(spine->localRotation(), posed);
    EXPECT_EQ(hand->position(), handAt);
}

// ---- any state ------------------------------------------------------------------------------

TEST_F(StateMachine, AnyStateTransitionsLeaveEveryStateButRestartOnlyWhenAllowed) {
    // Down does not set canTransitionToSelf and Flinch does; that difference is what the second
    // half of the test relies on.
    load(R"({
      "parameters": [{"name": "Hurt", "type": "bool"}, {"name": "Hit", "type": "trigger"}],
      "clips": {"Loop": {"length": 1, "loop": true}},
      "layers": [{"states": [{"name": "Walk", "motion": "Loop"}, {"name": "Run", "motion": "Loop"},
                             {"name": "Down", "motion": "Loop"}, {"name": "Flinch", "motion": "Loop"}],
                  "anyState": [
                    {"to": "Down", "conditions": [{"parameter": "Hurt", "mode": "if"}]},
                    {"to": "Flinch", "canTransitionToSelf": true, "conditions": [{"parameter": "Hit", "mode": "if"}]}]}]})");
    for (const char* from : {"Walk", "Run"}) {
        // Hurt has to be cleared before Play. On the second pass it is still true from the first,
        // and the any-state transition would pull Run straight back to Down.
        a().SetBool("Hurt", false);
        a().Play(from);
        host.frame();
        ASSERT_TRUE(in(from));
        a().SetBool("Hurt", true);
        host.frame();
        EXPECT_TRUE(in("Down")) << "from " << from;
    }
    // A held bool does not restart the state it leads to.
    host.seconds(0.5);
    // Hurt has been true the whole time. Restarting on each frame would keep the time near 0,
    // whereas an undisturbed state reaches about 0.5.
    EXPECT_GT(a().GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f);

    // Cleared first, because a Hurt that stayed true would keep offering the way to Down and
    // Flinch could not hold.
    a().SetBool("Hurt", false);
    a().SetTrigger("Hit");
    // Lets Flinch run well past 0.1. Without a restart the next frame would read about 0.5, so a
    // time below 0.1 afterwards can only come from starting over.
    host.seconds(0.5);
    ASSERT_TRUE(in("Flinch"));
    a().SetTrigger("Hit");
    host.frame();
    EXPECT_TRUE(in("Flinch"));
    EXPECT_LT(a().GetCurrentAnimatorStateInfo(0).normalizedTime, 0.1f) << "allowed to restart itself";
}

// ---- blend trees ----------------------------------------------------------------------------

const char* kBlend = R"({
  "parameters": [{"name": "X", "type": "float"}, {"name": "Y", "type": "float"}],
  "clips": {
    "Zero": {"length": 1, "loop": true, "bones": {"Spine": {"rotation": [[0, [0, 0, 0]]]}}},
    "Ninety": {"length": 3, "loop": true, "bones": {"Spine": {"rotation": [[0, [90, 0, 0]]]}}},
    "Side": {"length": 1, "loop": true, "bones": {"Spine": {"rotation": [[0, [0, 0, 60]]]}}}},
  "layers": [{"states": [
    {"name": "Line", "motion": {"blend": "1d", "parameter": "X",
       "children": [{"clip": "Ninety", "threshold": 1}, {"clip": "Zero", "threshold": 0}]}},
    {"name": "Plane", "motion": {"blend": "2d", "parameters": ["X", "Y"],
       "children": [{"clip": "Zero", "position": [0, 0]}, {"clip": "Ninety", "position": [0, 1]},
                    {"clip": "Side", "position": [1, 0]}]}}]}]})";

TEST_F(StateMachine, OneDimensionalBlendMixesTheNeighboursOfTheParameter) {
    // Line is the first state and so the one that plays. Its children are listed with threshold 1
    // before threshold 0, so the result must not depend on the order in the file.
    load(kBlend);
    struct Case { float x; float spineAngle; float length; };
    // Outside the thresholds the nearest child plays alone: -1 gives Zero and 4 gives Ninety. At
    // 0.5 both count half, which gives 45 degrees and a length of (1 + 3) / 2 = 2.
    for (Case c : {Case{-1, 0, 1}, Case{0, 0, 1}, Case{0.5f, 45, 2}, Case{1, 90, 3}, Case{4, 90, 3}}) {
        a().SetFloat("X", c.x);
        host.frame();
        EXPECT_NEAR(animtest::angleBetween(rig.bone(Bone::Spine)->localRotation(), rt::math::identity()), c.spineAngle, 0.5f)
            << "X = " << c.x;
        // The state's length is blended with the same weights as the pose, so it changes with X
        // from frame to frame.
        EXPECT_NEAR(a().GetCurrentAnimatorStateInfo(0).length, c.length, 1e-4f) << "X = " << c.x;
    }
}

TEST_F(StateMachine, TwoDimensionalBlendTakesTheChildOnThePoint) {
    load(kBlend);
    a().Play("Plane");
    // Y is never set and stays 0, so the parameters land exactly on Side at (1, 0), and its 60
    // degrees must come through unmixed.
    a().SetFloat("X", 1);
    host.frame();
    EXPECT_LT(animtest::angleBetween(rig.bone(Bone::Spine)->localRotation(), animtest::euler(0, 0, 60)), 0.01f);
    a().SetFloat("X", 0.5f);  // between the three: a mixture leaning to none of them alone
    host.frame();
    const rt::Quaternion q = rig.bone(Bone::Spine)->localRotation();
    // The weights themselves are left open. The check asks only that the result is more than 5
    // degrees from each child's own pose, so that no single child has taken over.
    for (auto pure : {animtest::euler(0, 0, 0), animtest::euler(90, 0, 0), animtest::euler(0, 0, 60)})
        EXPECT_GT(animtest::angleBetween(q, pure), 5);
}

// ---- layers ---------------------------------------------------------------------------------

const char* kLayers = R"({
  "clips": {
    "Legs": {"length": 1, "loop": true, "bones": {
      "LeftUpperLeg": {"rotation": [[0, [10, 0, 0]]]}, "RightUpperArm": {"rotation": [[0, [10, 0, 0]]]}}},
    "Arms": {"length": 1, "loop": true, "bones": {
      "LeftUpperLeg": {"rotation": [[0, [80, 0, 0]]]}, "RightUpperArm": {"rotation": [[0, [80, 0, 0]]]}}}},
  "layers": [
    {"name": "Base", "states": [{"name": "Walk", "motion": "Legs"}]},
    {"name": "Upper", "mask": ["RightUpperArm"], "defaultState": "Empty",
     "states": [{"name": "Aim", "motion": "Arms"}, {"name": "Empty"}]}]})";

TEST_F(StateMachine, AnUpperLayerOverridesOnlyTheBonesOfItsMask) {
    // Both clips key the leg and the arm, at 10 degrees in Legs and 80 in Arms. A layer that
    // ignored its mask would therefore show up as a leg at 80.
    load(kLayers);
    rt::Transform* leg = rig.bone(Bone::LeftUpperLeg);
    rt::Transform* arm = rig.bone(Bone::RightUpperArm);
    host.frame();
    // Upper starts in Empty although Aim is listed first, because defaultState says so. With no
    // motion there, the arm keeps the base layer's 10 degrees even at the layer's full weight.
    EXPECT_NEAR(animtest::angleBetween(arm->localRotation(), rt::math::identity()), 10, 0.1f) << "empty state poses nothing";

    // An ASSERT, since the calls below address the layer by the number 1 and would mean nothing if
    // Upper had another index.
    ASSERT_EQ(a().GetLayerIndex("Upper"), 1);
    a().Play("Aim", 1);
    host.frame();
    EXPECT_NEAR(animtest::angleBetween(arm->localRotation(), rt::math::identity()), 80, 0.1f);
    EXPECT_NEAR(animtest::angleBetween(leg->localRotation(), rt::math::identity()), 10, 0.1f);

    a().SetLayerWeight(1, 0.5f);
    host.frame();
    // The weight mixes the layer's pose over the one below: 10 + (80 - 10) * 0.5 = 45.
    EXPECT_NEAR(animtest::angleBetween(arm->localRotation(), rt::math::identity()), 45, 0.1f);
    EXPECT_FLOAT_EQ(a().GetLayerWeight(1), 0.5f);
}

// Characters sharing a controller sample the same clips, at the same time or not: each gets the
// pose of its own time.
TEST(SharedController, EachCharacterIsPosedAtItsOwnTime) {
    struct Case {
        const char* name;
        float first, second;  // where each starts in the clip
    } cases[] = {
        {"at the same time", 0.25f, 0.25f},
        {"at different times", 0.25f, 0.5f},
        {"the second behind the first", 0.6f, 0.1f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rt::app::HeadlessHost host;
        // Rotation and position run evenly from 0 to 80 degrees and from 0 to 0.8 over one second,
        // so the expected pose follows from the time alone: at 0.25 it is 20 degrees and 0.2, at
        // 0.5 it is 40 degrees and 0.4.
        auto controller = animtest::parse(R"({
          "clips": {"Bend": {"length": 1, "loop": false, "bones": {
            "Spine": {"rotation": [[0, [0, 0, 0]], [1, [80, 0, 0]]], "position": [[0, [0, 0, 0]], [1, [0, 0, 0.8]]]}}}},
          "layers": [{"states": [{"name": "Bend", "motion": "Bend"}]}]})");
        auto first = animtest::makeRig(controller.get(), "First");
        auto second = animtest::makeRig(controller.get(), "Second");
        // The third argument is the normalised time to start at. It is given per animator, while
        // the controller and its clips are shared.
        first.animator->Play("Bend", 0, k.first);
        second.animator->Play("Bend", 0, k.second);
        for (int frame = 0; frame < 3; ++frame) {
            host.frame();
            // Both characters are checked after every frame. A sample kept from the first and
            // handed to the second would be wrong whenever their times differ, including when the
            // second asks for an earlier time.
            for (const animtest::Rig* rig : {&first, &second}) {
                // Taken from the rig's own animator, so the expectation follows the time that
                // character has really reached.
                const float t = rig->animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
                const rt::Transform* spine = rig->bone(Bone::Spine);
                EXPECT_NEAR(animtest::angleBetween(spine->localRotation(), rt::math::identity()), 80 * t, 0.05f);
                EXPECT_NEAR(spine->localPosition().z, 0.8f * t, 1e-4f);
            }
        }
    }
}

TEST_F(StateMachine, BonesNoClipKeysAreLeftAloneAndKeyedOnesReturnToRestWhenNoStateKeysThem) {
    load(R"({
      "parameters": [{"name": "Go", "type": "bool"}],
      "clips": {"Bend": {"length": 1, "loop": true, "bones": {"Spine": {"rotation": [[0, [30, 0, 0]]]}}}},
      "layers": [{"states": [
        {"name": "Bend", "motion": "Bend", "transitions": [{"to": "Still", "conditions": [{"parameter": "Go", "mode": "if"}]}]},
        {"name": "Still"}]}]})");
    rt::Transform* head = rig.bone(Bone::Head);
    // Turned by hand before the first frame. No clip keys the head, so the animator must neither
    // reset it to rest nor write it.
    head->setLocalRotation(animtest::euler(0, 20, 0));
    host.frame();
    EXPECT_NEAR(animtest::angleBetween(rig.bone(Bone::Spine)->localRotation(), rt::math::identity()), 30, 0.1f);
    EXPECT_NEAR(animtest::angleBetween(head->localRotation(), animtest::euler(0, 20, 0)), 0, 0.01f);
    a().SetBool("Go", true);
    // Still has no motion, so nothing keys the spine any more. Its 30 degrees must go back to rest
    // instead of staying as the last pose written.
    host.frames(2);
    EXPECT_NEAR(animtest::angleBetween(rig.bone(Bone::Spine)->localRotation(), rt::math::identity()), 0, 0.01f);
}

TEST_F(StateMachine, SpeedScalesPlaybackAndZeroHoldsIt) {
    load(kOneShot);
    a().speed = 2;
    // 0.3 s at double speed is 0.6 s of the one-second clip.
    host.seconds(0.3);
    EXPECT_NEAR(a().GetCurrentAnimatorStateInfo(0).normalizedTime, 0.6f, 0.05f);
    a().speed = 0;
    // Even at normal speed another second would take Shot past its exit time of 1 and into After.
    // At speed 0 both the time and the state have to stay.
    host.seconds(1);
    EXPECT_NEAR(a().GetCurrentAnimatorStateInfo(0).normalizedTime, 0.6f, 0.05f);
    EXPECT_TRUE(in("Shot"));
}

}  // namespace
