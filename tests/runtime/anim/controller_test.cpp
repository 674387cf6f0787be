// Controller files: what a file that does not fit says, and the authored player and enemy
// controllers driven the way the game drives them.

#include "anim_fixture.h"
#include "tests/support/temp_folder.h"

#include "runtime/core/log.h"
#include "runtime/data/loader.h"

#include <filesystem>
#include <fstream>

#include <vector>

namespace {

using rt::anim::AnimatorController;
using rt::anim::ParameterType;

// One JSON text the parser must turn down, together with the full message it must give; the
// message is compared whole, so a change of wording or of the reported place fails the case.
struct Refusal {
    // Becomes the last part of the test's name, so it has to be unique within the suite and made
    // of letters, digits or underscores, as GoogleTest demands.
    const char* name;
    const char* json;
    const char* error;
};

class RefusedFiles : public ::testing::TestWithParam<Refusal> {};

// parseController works on text in memory and reads no file here. The path is only a label that
// heads each message, which is why animation/bad.json need not exist. A refusal shows in two ways
// that must agree: a null controller and a filled error string.
TEST_P(RefusedFiles, SayWhereAndWhy) {
    std::string error;
    EXPECT_EQ(rt::anim::parseController(GetParam().json, "animation/bad.json", error), nullptr);
    EXPECT_EQ(error, GetParam().error);
}

// Wraps a list of state objects in the smallest controller around it, by joining adjacent string
// literals. The argument must therefore be a literal itself: STATES(R"({"name": "A"})") becomes
// {"layers": [{"states": [{"name": "A"}]}]}. Cases that need parameters or clips beside the layers
// write out the whole text.
#define STATES(x) R"({"layers": [{"states": [)" x R"(]}]})"
INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedFiles,
    ::testing::Values(
        Refusal{"NotJson", "{\"layers\": [", "animation/bad.json at byte 13: not valid JSON"},
        Refusal{"NoLayers", "{}", "animation/bad.json at /: a controller needs \"layers\""},
        Refusal{"UnknownField", STATES(R"({"name": "A", "moton": "X"})"),
                "animation/bad.json at /layers/0/states/0/moton: unknown field \"moton\""},
        Refusal{"UnknownClip", STATES(R"({"name": "A", "motion": "Nope"})"),
                "animation/bad.json at /layers/0/states/0/motion: no clip \"Nope\""},
        Refusal{"UnknownState", STATES(R"({"name": "A", "transitions": [{"to": "B", "exitTime": 1}]})"),
                "animation/bad.json at /layers/0/states/0/transitions/0/to: no state \"B\" in this layer"},
        Refusal{"UnknownParameter",
                STATES(R"({"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "Speed", "mode": "if"}]}]})"),
                "animation/bad.json at /layers/0/states/0/transitions/0/conditions/0/parameter: no parameter \"Speed\""},
        Refusal{"ModeOfAnotherType",
                R"({"parameters": [{"name": "On", "type": "bool"}], "layers": [{"states": [
                    {"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "On", "mode": "greater", "threshold": 1}]}]}]}]})",
                "animation/bad.json at /layers/0/states/0/transitions/0/conditions/0/mode: mode \"greater\" does not fit the parameter's type"},
        Refusal{"TransitionThatAlwaysFires", STATES(R"({"name": "A", "transitions": [{"to": "A"}]})"),
                "animation/bad.json at /layers/0/states/0/transitions/0: a transition needs conditions or an exit time"},
        Refusal{"DuplicateState", STATES(R"({"name": "A"}, {"name": "A"})"),
                "animation/bad.json at /layers/0/states/1/name: state \"A\" is declared twice"},
        Refusal{"EventOutsideClip",
                R"({"clips": {"Run": {"length": 0.5, "events": [{"function": "Step", "time": 0.7}]}}, "layers": [{"states": [{"name": "A"}]}]})",
                "animation/bad.json at /clips/Run/events/0/time: the event lies outside the clip"},
        Refusal{"EventWithTwoArguments",
                R"({"clips": {"Run": {"events": [{"function": "Step", "time": 0, "int": 1, "string": "x"}]}}, "layers": [{"states": [{"name": "A"}]}]})",
                "animation/bad.json at /clips/Run/events/0: an event carries at most one argument"},
        Refusal{"KeysOutOfOrder",
                R"({"clips": {"Run": {"bones": {"Hips": {"rotation": [[0.5, [0, 0, 0]], [0.2, [1, 0, 0]]]}}}}, "layers": [{"states": [{"name": "A"}]}]})",
                "animation/bad.json at /clips/Run/bones/Hips/rotation/1/0: key times must increase"},
        Refusal{"NumberOutOfRange", R"({"clips": {"Run": {"length": 1e300}}, "layers": [{"states": [{"name": "A"}]}]})",
                "animation/bad.json at /clips/Run/length: the number is out of range"},
        Refusal{"ZeroLength", R"({"clips": {"Run": {"length": 0}}, "layers": [{"states": [{"name": "A"}]}]})",
                "animation/bad.json at /clips/Run/length: length must be at least 0.001 seconds"},
        Refusal{"BlendOverABool",
                R"({"parameters": [{"name": "On", "type": "bool"}], "clips": {"C": {}}, "layers": [{"states": [
                    {"name": "A", "motion": {"blend": "1d", "parameter": "On", "children": [{"clip": "C", "threshold": 0}]}}]}]})",
                "animation/bad.json at /layers/0/states/0/motion/parameter: blend parameter \"On\" must be a float"},
        Refusal{"UnknownDefaultState", R"({"layers": [{"defaultState": "Idle", "states": [{"name": "A"}]}]})",
                "animation/bad.json at /layers/0/defaultState: no state \"Idle\" in this layer"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef STATES

// The stretches between rotation keys are read once with the clip; a pose sampled on them must
// be the very numbers a spherical blend of the two keys gives, or poses would drift from what
// they were.
TEST(ControllerFiles, RotationKeysBlendAsASphericalBlendOfTheTwoKeys) {
    // Six keys, 0.2 seconds apart, each a time followed by angles in degrees. They give five
    // spans, picked so that the special branches of the blend are met as well as the ordinary one.
    auto c = animtest::parse(R"({"clips": {"Keys": {"length": 1, "bones": {"Spine": {"rotation": [
      [0, [0, 0, 0]], [0.2, [90, 0, 0]], [0.4, [90, 0.001, 0]], [0.6, [90, 0.001, 0]],
      [0.8, [-100, 370, 15]], [1, [10, 20, 30]]]}}}},
      "layers": [{"states": [{"name": "A", "motion": "Keys"}]}]})");
    ASSERT_TRUE(c);
    const rt::anim::BoneTrack& track = c->clips[0].tracks[0];
    // Spans lie between neighbouring keys, so there is one fewer than keys. The loop below indexes
    // both lists, hence a fatal check.
    ASSERT_EQ(track.rotationSpans.size(), track.rotations.size() - 1);
    // A quarter turn, keys all but the same (blended straight), the very same key, the far side
    // of the sphere and a turn about every axis.
    bool straight = false, flipped = false;
    // Span k - 1 leads from key k - 1 to key k, so the walk begins at the second key.
    for (size_t k = 1; k < track.rotations.size(); ++k) {
        const rt::Quaternion& from = track.rotations[k - 1];
        const rt::Quaternion& to = track.rotations[k];
        straight |= track.rotationSpans[k - 1].straight;
        // A negative dot product means the two quaternions lie in opposite halves of the sphere.
        // Since q and -q are the same turn, a blend along the shorter way has to negate one of
        // them.
        flipped |= glm::dot(from, to) < 0;
        // The times run past both ends of the span on purpose: at -0.5 and 2.0 the prepared blend
        // must treat its input just as slerp does. Equality is exact, with no tolerance, because
        // the prepared span may only save work and not alter a single bit of the result.
        for (float t : {-0.5f, 0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 0.999f, 1.0f, 2.0f})
            EXPECT_EQ(rt::anim::blendRotation(from, track.rotationSpans[k - 1], t), rt::math::slerp(from, to, t))
                << "span " << k << " at " << t;
    }
    // These two guard the test data rather than the blend: if an edited key no longer gave a
    // straight span or a flipped pair, the loop would still pass while that branch went untested.
    EXPECT_TRUE(straight);
    EXPECT_TRUE(flipped);
}

// Only the start of the log line is matched, up to the colon; the reason that follows is left
// open. The capture stands before the load so that the line is caught, and the count of one also
// rules out a doubled report.
TEST(ControllerFiles, AMissingFileIsLoggedWithItsPathAndGivesNoController) {
    rt::app::HeadlessHost host;
    rt::LogCapture log;
    EXPECT_EQ(rt::anim::loadController("animation/no_such_controller.json"), nullptr);
    EXPECT_EQ(log.countContaining("Animator controller animation/no_such_controller.json refused: "), 1);
}

// The controller is asked for by its path below the content root, and the log must name it that
// way, followed by the same kind of place that parseController reports.
TEST(ControllerFiles, AFaultyFileIsRefusedWithItsContentPathAndPlace) {
    rt::app::HeadlessHost host;
    TempFolder folder;
    const std::filesystem::path dir = folder.path();
    std::filesystem::create_directories(dir / "animation");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before loadController reads it; a named stream would still be open at that point.
    std::ofstream(dir / "animation" / "broken.json") << R"({"layers": [{"states": [{"name": "A", "motion": "Nope"}]}]})";
    // From here on the relative path resolves inside the temporary folder, so the file has to be
    // written below its own animation directory.
    rt::data::setContentRoot(dir.string());
    rt::LogCapture log;
    EXPECT_EQ(rt::anim::loadController("animation/broken.json"), nullptr);
    EXPECT_EQ(log.countContaining("animation/broken.json at /layers/0/states/0/motion: no clip \"Nope\""), 1);
}

TEST(ControllerFiles, TheMannequinTemplateBringsItsBonesAndThePlayerController) {
    rt::app::HeadlessHost host;
    std::string error;
    rt::GameObject* original = rt::data::loadTemplate("animation/mannequin.json", &error);
    ASSERT_NE(original, nullptr) << error;
    // The checks below run on a copy, as a game would spawn one, so they also show that the bones
    // and the controller survive instantiation.
    rt::GameObject* body = rt::instantiate(*original);
    auto* animator = body->getComponent<rt::anim::Animator>();
    ASSERT_NE(animator, nullptr);
    // This compares pointers, not contents: it holds because loadController hands out the same
    // object for the same path.
    EXPECT_EQ(animator->controller(), rt::anim::loadController("animation/player.json"));
    // A non-fatal check, so one run lists every bone the template lacks, by name.
    for (int b = 0; b < int(rt::anim::Bone::Count); ++b)
        EXPECT_NE(animator->GetBoneTransform(rt::anim::Bone(b)), nullptr) << rt::anim::boneName(rt::anim::Bone(b));
    // The template's proportions are those of the built mannequin.
    auto* built = rt::GameObject::create("Built");
    // The built body is the yardstick for the authored one. The paths below end at a hand, a foot
    // and the head, whose positions add up the offsets of all the bones above them, so a wrong
    // offset anywhere along such a chain shows at its end.
    rt::anim::buildMannequin(*built);
    for (const char* path : {"Hips/Spine/Chest/LeftUpperArm/LeftLowerArm/LeftHand", "Hips/RightUpperLeg/RightLowerLeg/RightFoot",
                             "Hips/Spine/Chest/Neck/Head"}) {
        // Fatal, because the next line dereferences the same lookup.
        ASSERT_NE(body->transform().find(path), nullptr) << path;
        EXPECT_NEAR(rt::math::distance(body->transform().find(path)->position(), built->transform().find(path)->position()), 0, 1e-5f)
            << path;
    }
    animator->SetFloat("Forward", 1);
    host.seconds(0.1);  // an eighth into the walk: the left thigh swings forward
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).isName("Locomotion"));
    // More than 5 degrees away from the unturned thigh shows that the loaded controller really
    // poses the template's bones, and does not merely sit in the right state.
    EXPECT_GT(rt::math::angle(animator->GetBoneTransform(rt::anim::Bone::LeftUpperLeg)->localRotation(), rt::math::identity()), 5);
}

// Parameters are found by their name as text, so a name misspelt in a controller file would
// compile and only fail to animate. The table ties each file to the names and types that the code
// relies on; a parameter newly set from code wants a row here too.
TEST(ControllerFiles, TheAuthoredControllersDeclareTheParametersTheGameSets) {
    rt::app::HeadlessHost host;
    struct Expect {
        const char* file;
        const char* parameter;
        ParameterType type;
    };
    const std::vector<Expect> expected = {
        {"animation/player.json", "Forward", ParameterType::Float},
        {"animation/player.json", "Strafe", ParameterType::Float},
        {"animation/player.json", "IsRun", ParameterType::Bool},
        {"animation/player.json", "WeaponMode", ParameterType::Int},
        {"animation/player.json", "ChangeWeapon", ParameterType::Trigger},
        {"animation/player.json", "IsAiming", ParameterType::Bool},
        {"animation/player.json", "Reload", ParameterType::Trigger},
        {"animation/player.json", "IsJumping", ParameterType::Bool},
        {"animation/player.json", "IsGrounded", ParameterType::Bool},
        {"animation/player.json", "IsCrouch", ParameterType::Bool},
        {"animation/player.json", "StandGrenade", ParameterType::Trigger},
        {"animation/player.json", "ThrowGrenade", ParameterType::Trigger},
        {"animation/player.json", "InVehicle", ParameterType::Bool},
        {"animation/player.json", "Died", ParameterType::Trigger},
        {"animation/enemy.json", "Forward", ParameterType::Float},
        {"animation/enemy.json", "Strafe", ParameterType::Float},
        {"animation/enemy.json", "Die", ParameterType::Trigger},
    };
    // No parameter is expected of the pickup controller; it only has to load.
    ASSERT_NE(rt::anim::loadController("animation/pickup.json"), nullptr);
    for (const Expect& e : expected) {
        AnimatorController* c = rt::anim::loadController(e.file);
        ASSERT_NE(c, nullptr) << e.file;
        // The result is an index into parameters, negative when the name is absent. It has to be
        // checked before it is used as a subscript two lines down, where the cast to size_t would
        // turn -1 into a huge number.
        const int p = c->findParameter(e.parameter);
        ASSERT_GE(p, 0) << e.file << " " << e.parameter;
        EXPECT_EQ(c->parameters[size_t(p)].type, e.type) << e.file << " " << e.parameter;
    }
}

// ---- the player's controller, driven as the player component drives it ---------------------

std::vector<std::string> heard;

// Stands in for the player component as the target of animation events. Each handler appends its
// own name to heard, so a test can compare which events came, how often and in what order.
struct PlayerProbe : rt::Component {
    void StartJumping() { heard.push_back("StartJumping"); }
    void FinishedJumping() { heard.push_back("FinishedJumping"); }
    void LandSound() { heard.push_back("LandSound"); }
    void FinishedReloading() { heard.push_back("FinishedReloading"); }
    void StartChangingWeapon() { heard.push_back("StartChangingWeapon"); }
    void UnequipEvent() { heard.push_back("UnequipEvent"); }
    void FinishChangingWeapon() { heard.push_back("FinishChangingWeapon"); }
    void GrenadeStartFlying() { heard.push_back("GrenadeStartFlying"); }
    void GrenadeThrown() { heard.push_back("GrenadeThrown"); }
    void PlayFootstepSound() { heard.push_back("PlayFootstepSound"); }
};

// Animation events name their function as text, and this table links that text to the member
// function. A handler added to the probe has to be listed here as well, spelt exactly as the clip
// spells it.
RT_COMPONENT(PlayerProbe) {
    t.method("StartJumping", &PlayerProbe::StartJumping)
        .method("FinishedJumping", &PlayerProbe::FinishedJumping)
        .method("LandSound", &PlayerProbe::LandSound)
        .method("FinishedReloading", &PlayerProbe::FinishedReloading)
        .method("StartChangingWeapon", &PlayerProbe::StartChangingWeapon)
        .method("UnequipEvent", &PlayerProbe::UnequipEvent)
        .method("FinishChangingWeapon", &PlayerProbe::FinishChangingWeapon)
        .method("GrenadeStartFlying", &PlayerProbe::GrenadeStartFlying)
        .method("GrenadeThrown", &PlayerProbe::GrenadeThrown)
        .method("PlayFootstepSound", &PlayerProbe::PlayFootstepSound);
}

// Puts a mannequin under the authored player controller, with the probe listening. The members are
// built in the order they are declared, so the host is up before the controller is loaded, and the
// rig is filled in last, by SetUp.
class PlayerController : public ::testing::Test {
protected:
    void SetUp() override {
        // heard is shared by all the tests in this file and would otherwise still hold the events
        // of the one before.
        heard.clear();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with a missing controller.
        ASSERT_NE(controller, nullptr);
        rig = animtest::makeRig(controller);
        rig.root->addComponent<PlayerProbe>();
        // One frame passes before the body starts, so the tests begin with an animator that has
        // already run.
        host.frame();
    }
    // Thirty frames a second: an event is heard up to a thirtieth of a second after its time in
    // the clip, which is why the tests look well to either side of an event and not right at it.
    rt::app::HeadlessHost host{1.0f / 30.0f};
    AnimatorController* controller = rt::anim::loadController("animation/player.json");
    animtest::Rig rig;
    rt::anim::Animator& a() { return *rig.animator; }
    // Layer 1 holds the states of the arms and weapon; the tests ask layer 0 directly for what the
    // body as a whole is doing.
    bool upper(const char* state) { return a().GetCurrentAnimatorStateInfo(1).isName(state); }
    int count(const char* what) { return int(std::count(heard.begin(), heard.end(), what)); }
};

TEST_F(PlayerController, WalkingAndRunningStepOnEveryFootfall) {
    a().SetFloat("Forward", 1);
    host.seconds(1.6);  // two 0.8 s walk cycles, two footfalls each
    EXPECT_EQ(count("PlayFootstepSound"), 4);
    heard.clear();
    a().SetBool("IsRun", true);
    host.seconds(0.25);  // into the run
    // Steps heard while the walk blends into the run belong to neither count, so they are dropped
    // before measuring.
    heard.clear();
    // Two whole cycles hold four footfalls wherever in the cycle the window opens, so the point at
    // which the blend ended does not matter.
    host.seconds(1.2);   // two 0.6 s run cycles
    EXPECT_EQ(count("PlayFootstepSound"), 4);
    EXPECT_TRUE(a().GetCurrentAnimatorStateInfo(0).isName("Run"));
}

// Losing the ground is enough to start the jump: IsJumping is never set here.
TEST_F(PlayerController, AJumpTakesOffStaysAirborneAndLands) {
    a().SetBool("IsGrounded", false);
    host.seconds(0.3);
    // The whole list is compared, so a stray footstep or an early landing event would fail as
    // surely as a missing one.
    EXPECT_EQ(heard, (std::vector<std::string>{"StartJumping"}));
    host.seconds(0.5);
    // Asked by tag, so any airborne state will do and the test does not hang on which one is
    // playing.
    EXPECT_TRUE(a().GetCurrentAnimatorStateInfo(0).isTag("Air"));
    a().SetBool("IsGrounded", true);
    host.seconds(0.2);
    EXPECT_EQ(heard, (std::vector<std::string>{"StartJumping", "FinishedJumping", "LandSound"}));
    host.seconds(0.5);
    EXPECT_TRUE(a().GetCurrentAnimatorStateInfo(0).isName("Locomotion"));
}

TEST_F(PlayerController, AReloadEndsWhenItsClipDoes) {
    host.seconds(0.5);  // armed by default: the hands take the gun
    // Fatal, since the timings below count from a reload that starts out of Hold.
    ASSERT_TRUE(upper("Hold"));
    a().SetTrigger("Reload");
    // 1.8 seconds is short of the clip's two and the next check comes at 2.2, so the event is
    // pinned to the clip's end from both sides.
    host.seconds(1.8);
    EXPECT_TRUE(heard.empty()) << "a two-second clip";
    host.seconds(0.4);
    EXPECT_EQ(heard, (std::vector<std::string>{"FinishedReloading"}));
    // Leaves time for the blend back from the reload to Hold.
    host.seconds(0.3);
    EXPECT_TRUE(upper("Hold"));
}

TEST_F(PlayerController, AWeaponChangeCallsItsThreeEventsInOrder) {
    // The gun is put away first and then taken out again; the second pass starts from the Unarmed
    // state the first one ended in.
    for (int mode : {-1, 0}) {
        heard.clear();
        // The trigger and the mode are both set before a frame runs, so the animator sees them
        // together and the change ends in the state that fits the new mode.
        a().SetTrigger("ChangeWeapon");
        a().SetInteger("WeaponMode", mode);
        host.seconds(0.4);
        EXPECT_EQ(heard, (std::vector<std::string>{"StartChangingWeapon"}));
        // 1.2 seconds after the trigger all three events must have come. Comparing the complete
        // list also shows that the first was not repeated.
        host.seconds(0.8);
        EXPECT_EQ(heard, (std::vector<std::string>{"StartChangingWeapon", "UnequipEvent", "FinishChangingWeapon"}));
        host.seconds(0.3);
        EXPECT_TRUE(upper(mode == 0 ? "Hold" : "Unarmed")) << "mode " << mode;
    }
}

TEST_F(PlayerController, AGrenadeIsHeldUntilThrownAndLeavesTheHandMidThrow) {
    a().SetTrigger("StandGrenade");
    // Two seconds without a throw: the hold has no time limit, and preparing the grenade sends no
    // event of its own.
    host.seconds(2);
    EXPECT_TRUE(upper("GrenadeHold"));
    EXPECT_TRUE(heard.empty());
    a().SetTrigger("ThrowGrenade");
    // The grenade leaves the hand within the first half second and the throw is reported finished
    // only in the next, so the two events can never arrive swapped or together unnoticed.
    host.seconds(0.5);
    EXPECT_EQ(heard, (std::vector<std::string>{"GrenadeStartFlying"}));
    host.seconds(0.5);
    EXPECT_EQ(heard, (std::vector<std::string>{"GrenadeStartFlying", "GrenadeThrown"}));
}

// Every stage is checked on both layers where it takes over, since a car or a death seen only by
// layer 0 would leave the arms holding a gun.
TEST_F(PlayerController, DeathAndTheCarTakeOverTheWholeBody) {
    a().SetBool("InVehicle", true);
    host.seconds(0.5);
    EXPECT_TRUE(a().GetCurrentAnimatorStateInfo(0).isName("Vehicle"));
    EXPECT_TRUE(upper("Vehicle"));
    a().SetBool("InVehicle", false);
    host.seconds(0.5);
    EXPECT_TRUE(a().GetCurrentAnimatorStateInfo(0).isName("Locomotion"));
    a().SetTrigger("Died");
    // By now layer 0 is judged by its tag and layer 1 by its name: the body may reach any state
    // tagged Dead, the arms have just the one.
    host.seconds(0.5);
    EXPECT_TRUE(a().GetCurrentAnimatorStateInfo(0).isTag("Dead"));
    EXPECT_TRUE(upper("Dead"));
}

TEST(Mannequin, HasEveryStandardBoneWhereTheAnimatorFindsIt) {
    rt::app::HeadlessHost host;
    auto* root = rt::GameObject::create("Body");
    // The skeleton is built before the animator is added, and no controller is set: the bones must
    // be found from the hierarchy alone.
    rt::Transform& hips = rt::anim::buildMannequin(*root);
    EXPECT_EQ(hips.gameObject().name, "Hips");
    auto* animator = root->addComponent<rt::anim::Animator>();
    for (int b = 0; b < int(rt::anim::Bone::Count); ++b) {
        const auto bone = rt::anim::Bone(b);
        rt::Transform* t = animator->GetBoneTransform(bone);
        ASSERT_NE(t, nullptr) << rt::anim::boneName(bone);
        EXPECT_EQ(t->gameObject().name, rt::anim::boneName(bone));
        EXPECT_TRUE(t->isChildOf(root->transform()));
        // boneName and boneFromName must undo each other for each bone, or a track written under a
        // bone's name would drive another one.
        EXPECT_EQ(rt::anim::boneFromName(rt::anim::boneName(bone)), bone);
    }
    // Feet on the ground, head above the hands.
    EXPECT_NEAR(animator->GetBoneTransform(rt::anim::Bone::LeftFoot)->position().y, 0, 0.05f);
    // Compares heights only, which catches a skeleton built upside down or with its arms raised.
    EXPECT_GT(animator->GetBoneTransform(rt::anim::Bone::Head)->position().y,
              animator->GetBoneTransform(rt::anim::Bone::RightHand)->position().y);
}

}  // namespace
