// Parameters as the game sets them: values, defaults from the file, damping, triggers and the
// faults a caller can make.

#include "anim_fixture.h"

#include "runtime/core/log.h"

namespace {

using rt::anim::Animator;

// Idle leaves for Fire on the trigger, and both Fire and Elsewhere return to Idle when their
// half-second clip ends. No transition leads to Elsewhere, so tests get there with Play. The
// defaults differ from zero and false, so a default that was not read from the file shows up.
const char* kParameters = R"({
  "parameters": [
    {"name": "Speed", "type": "float", "default": 0.25},
    {"name": "Mode", "type": "int", "default": -1},
    {"name": "Grounded", "type": "bool", "default": true},
    {"name": "Shoot", "type": "trigger"}],
  "clips": {"Clip": {"length": 0.5}},
  "layers": [{"states": [
    {"name": "Idle", "motion": "Clip", "transitions": [{"to": "Fire", "conditions": [{"parameter": "Shoot", "mode": "if"}]}]},
    {"name": "Fire", "motion": "Clip", "transitions": [{"to": "Idle", "exitTime": 1}]},
    {"name": "Elsewhere", "motion": "Clip", "transitions": [{"to": "Idle", "exitTime": 1}]}]}]})";

// The rig is built from the controller and the reference a is bound to the rig's animator, so
// these members have to keep their order.
class Parameters : public ::testing::Test {
protected:
    rt::app::HeadlessHost host{1.0f / 60.0f};
    std::unique_ptr<rt::anim::AnimatorController> controller = animtest::parse(kParameters);
    animtest::Rig rig = animtest::makeRig(controller.get());
    Animator& a = *rig.animator;
    bool inState(const char* name) { return a.GetCurrentAnimatorStateInfo(0).isName(name); }
};

TEST_F(Parameters, StartAtTheFileDefaultsAndKeepWhatIsSet) {
    EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 0.25f);
    EXPECT_EQ(a.GetInteger("Mode"), -1);
    EXPECT_TRUE(a.GetBool("Grounded"));
    a.SetFloat("Speed", 3.5f);
    a.SetInteger("Mode", 2);
    a.SetBool("Grounded", false);
    // Frames pass between setting and reading, to show that updating the animator does not put the
    // defaults back.
    host.frames(3);
    EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 3.5f);
    EXPECT_EQ(a.GetInteger("Mode"), 2);
    EXPECT_FALSE(a.GetBool("Grounded"));
}

TEST_F(Parameters, UnknownNamesAndWrongKindsAreWarnedOnceAndChangeNothing) {
    rt::LogCapture log;
    // A misspelt name set in every frame must not flood the log: five calls, one warning.
    for (int i = 0; i < 5; ++i) a.SetFloat("Forwards", 1);  // set every frame by a caller
    EXPECT_EQ(log.count("Animator: parameter 'Forwards' does not exist on 'Mannequin'."), 1);
    EXPECT_FLOAT_EQ(a.GetFloat("Forwards"), 0);
    a.SetBool("Speed", true);
    EXPECT_EQ(log.count("Animator: parameter 'Speed' on 'Mannequin' is not a bool (SetBool)."), 1);
    // The refused call has left the file's default in place.
    EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 0.25f);
    a.SetTrigger("Mode");
    EXPECT_EQ(a.GetInteger("Mode"), -1);
    EXPECT_FALSE(a.hasParameter("Forwards"));
    EXPECT_TRUE(a.hasParameter("Shoot"));
}

// Two setters and two frames each meet the missing controller, but one line covers them all. The
// state info can still be asked for and says through valid that it means nothing.
TEST_F(Parameters, AnAnimatorWithoutControllerSaysSoOnce) {
    rt::LogCapture log;
    auto* bare = rt::GameObject::create("Bare")->addComponent<Animator>();
    bare->SetFloat("Speed", 1);
    bare->SetTrigger("Shoot");
    host.frames(2);
    EXPECT_EQ(log.count("Animator on 'Bare' has no controller."), 1);
    EXPECT_FALSE(bare->GetCurrentAnimatorStateInfo(0).valid);
}

TEST_F(Parameters, DampedFloatApproachesTheTargetWithoutJumpingOrOvershooting) {
    const float dt = host.frameTime();
    // Starts from 0 and not from the file's 0.25, so the whole climb to 1 is observed.
    a.SetFloat("Speed", 0);
    float previous = 0;
    for (int frame = 0; frame < 60; ++frame) {
        // The damping time is 0.1 seconds and a frame a sixtieth, so one call covers about a sixth
        // of a damping time, and the 60 calls make one second, or ten damping times.
        a.SetFloat("Speed", 1, 0.1f, dt);
        const float v = a.GetFloat("Speed");
        // Never falling back and never passing 1 together rule out both jitter and overshoot.
        EXPECT_GE(v, previous);
        EXPECT_LE(v, 1.0f);
        if (frame == 0) {
            EXPECT_LT(v, 0.2f) << "one frame must not get most of the way";
        }
        previous = v;
    }
    EXPECT_NEAR(previous, 1.0f, 0.01f) << "ten damping times later it has arrived";
    a.SetFloat("Speed", 0.5f);  // the plain setter jumps
    EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 0.5f);
}

TEST_F(Parameters, ATriggerIsConsumedByTheTransitionItFires) {
    a.SetTrigger("Shoot");
    host.frame();
    EXPECT_TRUE(inState("Fire"));
    // Longer than the 0.5 seconds Fire lasts, so it has returned to Idle. Were the trigger still
    // set, Idle would leave for Fire again.
    host.seconds(0.6);  // Fire played out and went back to Idle
    EXPECT_TRUE(inState("Idle"));
    host.seconds(1);
    EXPECT_TRUE(inState("Idle")) << "the trigger fired Idle -> Fire once";
}

TEST_F(Parameters, ATriggerWaitsForAStateThatListensAndResetTriggerCancelsIt) {
    a.Play("Elsewhere");
    a.SetTrigger("Shoot");
    // Ten frames are about 0.17 seconds, well inside Elsewhere's half second.
    host.frames(10);
    EXPECT_TRUE(inState("Elsewhere"));
    // At about 0.67 seconds Elsewhere has ended and Idle has passed straight on to Fire, which is
    // still playing.
    host.seconds(0.5);  // back to Idle, where the pending trigger is heard
    EXPECT_TRUE(inState("Fire"));

    host.seconds(0.6);
    ASSERT_TRUE(inState("Idle"));
    a.Play("Elsewhere");
    a.SetTrigger("Shoot");
    a.ResetTrigger("Shoot");
    host.seconds(1);
    EXPECT_TRUE(inState("Idle"));
}

TEST_F(Parameters, ATriggerSharedByTwoLayersFiresBoth) {
    auto shared = animtest::parse(R"({
      "parameters": [{"name": "Go", "type": "trigger"}],
      "layers": [
        {"states": [{"name": "A"}, {"name": "B"}], "anyState": [{"to": "B", "conditions": [{"parameter": "Go", "mode": "if"}]}]},
        {"states": [{"name": "A"}, {"name": "B"}], "anyState": [{"to": "B", "conditions": [{"parameter": "Go", "mode": "if"}]}]}]})");
    a.setController(shared.get());
    // Set after the controller is exchanged, since Go is declared only in the new one.
    a.SetTrigger("Go");
    // Both layers are updated in this one frame. If the first to fire used the trigger up at once,
    // layer 1 would stay in A.
    host.frame();
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).isName("B"));
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(1).isName("B"));
}

}  // namespace
