// Clip events: each passed once per pass of the clip whatever the frame rate, in order, with
// their arguments, on every component of the object that has the method.

#include "anim_fixture.h"

#include "runtime/core/log.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Plays small controllers written as JSON on a mannequin for a set number of frames and compares
// the handler calls with an expected list. oneClip writes the JSON, and rigWith parses it and adds
// an EventLog, whose methods are found by their registered names and append to this one list.
// Being shared by all components, the list shows the order of calls across them, and SetUp must
// empty it before each test. The tests vary frame time, speed, time scale and arguments to check
// order and count.
std::vector<std::string> calls;

struct EventLog : rt::Component {
    // Empty on the component that rigWith adds; tests set it on further ones to tell the receivers
    // apart.
    std::string prefix;
    void Step() { calls.push_back(prefix + "Step"); }
    void Hit(int n) { calls.push_back(prefix + "Hit " + std::to_string(n)); }
    // "{}" prints the shortest form, so 2.0f is logged as "2" and 0.5f as "0.5".
    void Amount(float f) { calls.push_back(prefix + "Amount " + fmt::format("{}", f)); }
    void Say(std::string s) { calls.push_back(prefix + "Say " + s); }
    // Records nothing in calls; its trace is the logged exception text.
    void Boom() { throw std::runtime_error("boom"); }
};

// These strings are what "function" in a clip event has to match.
RT_COMPONENT(EventLog) {
    t.method("Step", &EventLog::Step)
        .method("Hit", &EventLog::Hit)
        .method("Amount", &EventLog::Amount)
        .method("Say", &EventLog::Say)
        .method("Boom", &EventLog::Boom);
}

// One state playing `Cycle`, whose length, loop flag and events the test chooses.
std::string oneClip(float length, bool loop, const std::string& events) {
    // Doubled braces come out as single ones; the three plain pairs take length, loop and events
    // in that order. The events text is inserted as it is, so its own braces are not doubled.
    return fmt::format(R"({{
      "clips": {{"Cycle": {{"length": {}, "loop": {}, "events": [{}]}}}},
      "layers": [{{"states": [{{"name": "Play", "motion": "Cycle"}}]}}]}})",
                       length, loop ? "true" : "false", events);
}

class ClipEvents : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    rt::app::HeadlessHost host{1.0f / 60.0f};
    // The animator is given a raw pointer, so the fixture keeps the controller alive. A second
    // call replaces it, which is why a test that builds several rigs destroys the old one first.
    animtest::Rig rigWith(const std::string& json) {
        controller = animtest::parse(json);
        auto r = animtest::makeRig(controller.get());
        r.root->addComponent<EventLog>();
        return r;
    }
    std::unique_ptr<rt::anim::AnimatorController> controller;
};

class ClipEventsAtFrameRate : public ClipEvents, public ::testing::WithParamInterface<int> {};

TEST_P(ClipEventsAtFrameRate, LoopingClipFiresEachEventOncePerPass) {
    const int fps = GetParam();
    host.setFrameTime(1.0f / float(fps));
    rigWith(oneClip(1, true,
                    R"({"function": "Step", "normalizedTime": 0},
                       {"function": "Hit", "time": 0.5, "int": 2},
                       {"function": "Say", "normalizedTime": 1, "string": "end"})"));
    // Rounded up to whole frames: 144 fps gives 476 frames, about 3.31 s. That is past the start
    // of the fourth pass but short of its "Hit 2" at 3.5 s.
    host.frames(int(std::ceil(3.3 * fps)));  // a little past three passes
    const std::vector<std::string> pass = {"Step", "Hit 2", "Say end"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), pass.begin(), pass.end());
    expected.push_back("Step");  // the fourth pass has begun
    EXPECT_EQ(calls, expected);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, ClipEventsAtFrameRate, ::testing::Values(10, 30, 60, 144),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

TEST_F(ClipEvents, AFrameSpanningSeveralPassesFiresEveryEventOfEachPassInOrder) {
    host.setFrameTime(0.25f);  // 2.5 passes of a 0.1 s clip per frame
    rigWith(oneClip(0.1f, true,
                    R"({"function": "Hit", "normalizedTime": 0.2, "int": 1},
                       {"function": "Hit", "normalizedTime": 0.5, "int": 2},
                       {"function": "Hit", "normalizedTime": 0.8, "int": 3})"));
    host.frame();
    // Two full passes give six calls and the half pass one more. The event at 0.5 lies exactly on
    // the end of the frame and is left to the next one.
    EXPECT_EQ(calls, (std::vector<std::string>{"Hit 1", "Hit 2", "Hit 3", "Hit 1", "Hit 2", "Hit 3", "Hit 1"}));
    host.frame();  // passes 2 (rest), 3 and 4: five passes in all
    // Two frames make 0.5 s, which is five passes of three events.
    EXPECT_EQ(calls.size(), 15u);
    EXPECT_EQ(calls.back(), "Hit 3");
}

TEST_F(ClipEvents, AnAbsurdSpeedCostsABoundedFrameNotAStall) {
    auto rig = rigWith(oneClip(0.001f, true, R"({"function": "Step", "normalizedTime": 0.5})"));
    // A frame of 1/60 s becomes about 16.7 million seconds of clip time, or some 16.7 billion
    // passes of 0.001 s.
    rig.animator->speed = 1e9f;  // billions of passes in one frame
    host.frame();
    EXPECT_GT(calls.size(), 0u);
    EXPECT_LE(calls.size(), 1025u);
}

TEST_F(ClipEvents, NonLoopingClipFiresItsEventsOnceEvenWhenOneFrameCoversIt) {
    // The first frame time needs about twelve frames for the 0.2 s clip; the second, 0.33 s,
    // passes both events and the end at once.
    for (float frame : {1.0f / 60.0f, 1.0f / 3.0f}) {
        calls.clear();
        host.setFrameTime(frame);
        auto rig = rigWith(oneClip(0.2f, false,
                                   R"({"function": "Step", "normalizedTime": 0},
                                      {"function": "Say", "normalizedTime": 1, "string": "done"})"));
        // Far beyond the end of the clip, so that a repeated event would show.
        host.seconds(3);
        EXPECT_EQ(calls, (std::vector<std::string>{"Step", "Say done"})) << "frame time " << frame;
        // Without this the old animator would live on into the next round, while rigWith replaces
        // the controller it plays.
        rt::Engine::instance().destroyImmediate(rig.root);
    }
}

TEST_F(ClipEvents, EventsWaitWhileTheGameIsPaused) {
    rigWith(oneClip(1, true, R"({"function": "Step", "normalizedTime": 0.5})"));
    host.frames(20);  // 0.33 s
    rt::Time::setTimeScale(0);
    // Unpaused, these frames would cover 1.67 s and pass the event at 0.5 s.
    host.frames(100);
    EXPECT_TRUE(calls.empty());
    rt::Time::setTimeScale(1);
    // Brings the clip to 0.67 s, past the event once and well short of the next at 1.5 s.
    host.frames(20);
    EXPECT_EQ(calls, (std::vector<std::string>{"Step"}));
}

struct ArgumentCase {
    const char* event;
    const char* expected;
};

class ClipEventArguments : public ClipEvents, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ClipEventArguments, ReachTheMethodByName) {
    rigWith(oneClip(1, false, GetParam().event));
    // One frame is enough, as every event in the table lies at time 0.
    host.frame();
    EXPECT_EQ(calls, (std::vector<std::string>{GetParam().expected}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ClipEventArguments,
    ::testing::Values(ArgumentCase{R"({"function": "Hit", "time": 0, "int": 7})", "Hit 7"},
                      ArgumentCase{R"({"function": "Amount", "time": 0, "float": 0.5})", "Amount 0.5"},
                      ArgumentCase{R"({"function": "Say", "time": 0, "string": "hello"})", "Say hello"},
                      // A handler without a parameter takes an event that carries one ...
                      ArgumentCase{R"({"function": "Step", "time": 0, "int": 3})", "Step"},
                      // ... and one with a parameter gets zero when the event carries none.
                      ArgumentCase{R"({"function": "Hit", "time": 0})", "Hit 0"},
                      // An int argument fits a float parameter.
                      ArgumentCase{R"({"function": "Amount", "time": 0, "int": 2})", "Amount 2"}));

TEST_F(ClipEvents, ABlendTreeFiresTheEventsOfItsHeaviestChildOnly) {
    auto rig = rigWith(R"({
      "parameters": [{"name": "X", "type": "float"}],
      "clips": {
        "Walk": {"length": 1, "loop": true, "events": [{"function": "Hit", "normalizedTime": 0.5, "int": 1}]},
        "Run": {"length": 1, "loop": true, "events": [{"function": "Hit", "normalizedTime": 0.5, "int": 2}]}},
      "layers": [{"states": [{"name": "Move", "motion": {"blend": "1d", "parameter": "X",
        "children": [{"clip": "Walk", "threshold": 0}, {"clip": "Run", "threshold": 1}]}}]}]})");
    // Between thresholds 0 and 1 this weighs Walk 0.7 and Run 0.3; the later 0.8 makes Run the
    // heavier. Each setting lasts one second, a single pass, so one event is expected from each.
    rig.animator->SetFloat("X", 0.3f);
    host.seconds(1);
    rig.animator->SetFloat("X", 0.8f);
    host.seconds(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"Hit 1", "Hit 2"}));
}

TEST_F(ClipEvents, EveryComponentWithTheMethodReceivesTheEvent) {
    auto rig = rigWith(oneClip(1, false, R"({"function": "Step", "time": 0})"));
    // The rig already carries an EventLog with an empty prefix; the expected order is the order in
    // which the two were added.
    rig.root->addComponent<EventLog>()->prefix = "second ";
    // A child object is not the animator's object: it hears nothing.
    rig.bone(rt::anim::Bone::Hips)->gameObject().addComponent<EventLog>()->prefix = "child ";
    host.frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"Step", "second Step"}));
}

TEST_F(ClipEvents, MissingOrFailingHandlersAreLoggedAndTheOthersStillRun) {
    rt::LogCapture log;
    rigWith(oneClip(0.5f, true,
                    R"({"function": "NoSuchMethod", "normalizedTime": 0.1},
                       {"function": "Boom", "normalizedTime": 0.2},
                       {"function": "Step", "normalizedTime": 0.3})"));
    // 1.2 s is 2.4 passes of 0.5 s, so the third has gone beyond its last event at 0.3.
    host.seconds(1.2);  // three passes begun
    // Boom comes before Step in each pass, so three Steps show that the exception stopped neither
    // the later events nor the later passes.
    EXPECT_EQ(calls, (std::vector<std::string>{"Step", "Step", "Step"}));
    // A missing receiver is a wiring fault: said once, not on every footstep.
    EXPECT_EQ(log.count("Animator: clip event 'NoSuchMethod' of clip 'Cycle' has no receiver on 'Mannequin'."), 1);
    // A throwing handler, unlike a missing one, is logged each time.
    EXPECT_EQ(log.countContaining("boom"), 3);
}

}  // namespace
