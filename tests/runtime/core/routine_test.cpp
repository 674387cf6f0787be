// Timed routines and calls by name, with time running and paused.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

namespace {

// Drives one component through timed waits, per-frame waits, conditions and calls by name,
// stepping a host by hand and reading the component's counters after each step. Routines record
// their progress in a shared stage number, while calls by name count separately. Time scale is
// changed along the way to tell game time from real time.
struct Waiter : rt::Component {
    int stage = 0;
    int calls = 0;
    bool flag = false;

    rt::Routine scaled(double s) {
        stage = 1;
        co_await rt::waitSeconds(s);
        stage = 2;
    }
    rt::Routine real(double s) {
        stage = 1;
        co_await rt::waitRealSeconds(s);
        stage = 2;
    }
    // The first pass runs at the start, before any frame, so after n frames the stage has grown by
    // n + 1.
    rt::Routine frames() {
        for (;;) {
            ++stage;
            co_await rt::nextFrame();
        }
    }
    rt::Routine until() {
        co_await rt::waitUntil([this] { return flag; });
        stage = 9;
    }
    void Ping() { ++calls; }
};

RT_COMPONENT(Waiter) { t.method("Ping", &Waiter::Ping); }

class Routines : public ::testing::Test {
protected:
    // Members are built in declaration order, so the host must stay above the object that is
    // created in it.
    rt::app::HeadlessHost host{0.1f};
    Waiter* w = rt::GameObject::create("W")->addComponent<Waiter>();
};

TEST_F(Routines, RunToTheFirstWaitWhenStarted) {
    w->startRoutine(w->scaled(0.25));
    EXPECT_EQ(w->stage, 1);
}

TEST_F(Routines, ScaledWaitStopsWhilePausedRealWaitGoesOn) {
    struct Case {
        bool realTime;
        float scale;
        int framesToFinish;  // at 0.1 s a frame, for a 0.25 s wait; 0 = never within 10 frames
    };
    // Frames end at 0.1, 0.2 and 0.3 s, so a 0.25 s wait is over on the third. Only the scaled
    // wait at scale 0 never finishes.
    for (Case c : {Case{false, 1, 3}, Case{false, 0, 0}, Case{true, 0, 3}, Case{true, 1, 3}}) {
        rt::Time::setTimeScale(c.scale);
        w->stage = 0;
        w->startRoutine(c.realTime ? w->real(0.25) : w->scaled(0.25));
        int finishedAt = 0;
        for (int f = 1; f <= 10 && !finishedAt; ++f) {
            host.frame();
            if (w->stage == 2) finishedAt = f;
        }
        EXPECT_EQ(finishedAt, c.framesToFinish) << "real=" << c.realTime << " scale=" << c.scale;
        // The paused case leaves its routine waiting; kept alive, it could set the stage to 2
        // during a later case.
        w->stopAllRoutines();
    }
}

TEST_F(Routines, NextFrameResumesOncePerFrameAndStopsWithItsObject) {
    w->startRoutine(w->frames());
    EXPECT_EQ(w->stage, 1);
    host.frames(3);
    EXPECT_EQ(w->stage, 4);
    w->gameObject().setActive(false);
    w->gameObject().setActive(true);
    host.frames(3);
    EXPECT_EQ(w->stage, 4) << "deactivation stops routines for good";
}

TEST_F(Routines, HandleStopsOneRoutineEarly) {
    auto h = w->startRoutine(w->frames());
    host.frame();
    w->stopRoutine(h);
    host.frames(2);
    // One from the start and one from the single frame before the stop; the two later frames add
    // nothing.
    EXPECT_EQ(w->stage, 2);
    w->stopRoutine(h);  // stopping a finished routine does nothing
}

TEST_F(Routines, WaitUntilChecksOnceAFrame) {
    w->startRoutine(w->until());
    host.frames(2);
    EXPECT_EQ(w->stage, 0);
    w->flag = true;
    host.frame();
    EXPECT_EQ(w->stage, 9);
}

TEST_F(Routines, StartOnInactiveObjectIsRefused) {
    rt::LogCapture log;
    w->gameObject().setActive(false);
    EXPECT_FALSE(w->startRoutine(w->frames()).valid());
    EXPECT_EQ(log.countContaining("could not be started"), 1);
}

TEST_F(Routines, DelayedAndRepeatedCallsByNameFollowGameTime) {
    w->invoke("Ping", 0.25f);
    // Two frames make 0.2 s, short of 0.25; the third reaches 0.3 and the call is made.
    host.frames(2);
    EXPECT_EQ(w->calls, 0);
    host.frame();
    EXPECT_EQ(w->calls, 1);
    host.frames(5);
    EXPECT_EQ(w->calls, 1);

    w->invokeRepeating("Ping", 0.0f, 0.2f);
    host.frames(4);  // due at +0, +0.2 and +0.4 s: three calls in the next four frames
    EXPECT_EQ(w->calls, 1 + 3);
    rt::Time::setTimeScale(0);
    host.frames(10);
    EXPECT_EQ(w->calls, 4) << "paused game time holds repeated calls";
    rt::Time::setTimeScale(1);
    EXPECT_TRUE(w->isInvoking("Ping"));
    // The repeating call was only held by the pause, so it is still pending here. Without the
    // cancel, the next 0.5 s would bring more calls.
    w->cancelInvoke("Ping");
    host.frames(5);
    EXPECT_EQ(w->calls, 4);
}

TEST_F(Routines, CallByUnknownNameIsLogged) {
    rt::LogCapture log;
    w->invoke("Pong", 0);
    host.frames(2);
    // Two frames but one record: the failed call is not tried again.
    EXPECT_EQ(log.countContaining("Pong"), 1);
}

}  // namespace
