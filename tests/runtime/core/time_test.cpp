// Frame time, fixed steps and the application state a host feeds.

#include "runtime/app/headless_host.h"
#include "runtime/core/application.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

namespace {

// Feeds a headless host chosen frame times and time scales and compares the engine's clocks and
// fixed steps with worked values. A small component counts its fixed steps, keeps the delta it saw
// in the last one, and remembers the focus state it was told. The last test sets application state
// directly and reads it back without running a frame.
struct StepCounter : rt::Component {
    int fixedSteps = 0;
    float lastFixedDelta = 0;
    bool focused = true;
    void fixedUpdate() override {
        ++fixedSteps;
        lastFixedDelta = rt::Time::deltaTime();
    }
    void onApplicationFocus(bool f) override { focused = f; }
};

TEST(Time, FixedStepsFollowScaledTimeAtAnyFrameRate) {
    struct Case {
        float frameTime;
        float scale;
        int frames;
        int fixedSteps;
    };
    // The first three cases each cover one second, which holds 50 steps of 0.02 s. Half scale
    // leaves 25 and scale 0 none; the last has 0.667 / 0.02 = 33.3, so 33 whole steps.
    for (Case c : {Case{1 / 60.f, 1, 60, 50}, Case{1 / 144.f, 1, 144, 50}, Case{1 / 30.f, 1, 30, 50},
                   Case{1 / 60.f, 0.5f, 60, 25}, Case{1 / 60.f, 0, 60, 0}, Case{0.5f, 1, 2, 33}}) {
        rt::app::HeadlessHost host(c.frameTime);
        auto* counter = rt::GameObject::create("C")->addComponent<StepCounter>();
        rt::Time::setTimeScale(c.scale);
        host.frames(c.frames);
        // A half-second frame is clamped to a third of a second: 2 frames are 0.667 s of game time.
        EXPECT_EQ(counter->fixedSteps, c.fixedSteps) << c.frameTime << " s frames at scale " << c.scale;
        // At scale 0 no step runs and the recorded delta keeps its initial 0, so there is nothing
        // to compare.
        if (c.fixedSteps) {
            EXPECT_FLOAT_EQ(counter->lastFixedDelta, 0.02f);
        }
    }
}

TEST(Time, ScaledAndUnscaledClocks) {
    rt::app::HeadlessHost host(0.1f);
    host.frames(5);
    rt::Time::setTimeScale(0);
    host.frames(5);
    // Five frames of 0.1 s ran before the pause and five during it: game time stops at 0.5 while
    // the other clocks reach 1.0.
    EXPECT_NEAR(rt::Time::time(), 0.5, 1e-6);
    EXPECT_NEAR(rt::Time::unscaledTime(), 1.0, 1e-6);
    EXPECT_NEAR(rt::Time::realtimeSinceStartup(), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(rt::Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(rt::Time::unscaledDeltaTime(), 0.1f);
    EXPECT_EQ(rt::Time::frameCount(), 10);
    rt::LogCapture log;
    rt::Time::setTimeScale(-1);
    EXPECT_FLOAT_EQ(rt::Time::timeScale(), 0.0f) << "a negative scale is refused";
    EXPECT_EQ(log.records().size(), 1u);
}

TEST(ApplicationState, FocusReachesComponentsAndHeadlessURLsAreLogged) {
    rt::app::HeadlessHost host;
    auto* c = rt::GameObject::create("C")->addComponent<StepCounter>();
    rt::Application::setFocused(false);
    // No frame runs in between, so the component is told within the call itself.
    EXPECT_FALSE(c->focused);
    rt::Application::setFocused(true);
    EXPECT_TRUE(c->focused);

    rt::LogCapture log;
    rt::Application::openURL("market://details?id=com.example");
    EXPECT_EQ(log.count("Open URL: market://details?id=com.example"), 1);
    // Six levels, 0 to 5: the settings choose 0, 2 and 4.
    for (int level : {0, 2, 4, 5}) {
        rt::Application::setQualityLevel(level);
        EXPECT_EQ(rt::Application::qualityLevel(), level);
    }
    rt::Application::setQualityLevel(7);
    // 7 lies past the last level, and the level reads as the highest, 5.
    EXPECT_EQ(rt::Application::qualityLevel(), 5);
    rt::Application::setInternetReachability(rt::NetworkReachability::NotReachable);
    EXPECT_EQ(rt::Application::internetReachability(), rt::NetworkReachability::NotReachable);
}

}  // namespace
