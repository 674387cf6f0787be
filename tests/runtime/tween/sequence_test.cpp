// Sequences: steps in order with waits and callbacks, time carried from step to step, killing
// from outside and from their own callbacks, lost targets, and what append refuses.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/tween/tween.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace tw = rt::tween;

// Plays sequences on a headless host with fixed 0.1 s frames and checks them by position and by a
// text journal. step() numbers each frame before running it, and the callbacks made by note()
// write that number into the journal, so one string shows order and timing together. linearX()
// makes moves without easing, so a position is a plain fraction of the way. The host is declared
// before the transform because members are built in that order, and the box is created inside a
// running host.
class Sequences : public ::testing::Test {
protected:
    rt::app::HeadlessHost host{0.1f};
    rt::Transform& tr = rt::GameObject::create("Box")->transform();
    std::string journal;

    // Frames until the journal changes, then what was added; the frame counter goes on.
    int frame = 0;
    // The count goes up before the frame runs, so a callback fired inside the first frame writes
    // 1. A callback fired between frames, as by a kill from the test body, carries the number of
    // the last frame run.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ++frame;
            host.frame();
        }
    }
    // The text is copied into the callback, but the frame number is read when the callback fires,
    // not when it is made.
    std::function<void()> note(std::string what) {
        return [this, what] { journal += std::to_string(frame) + ":" + what + " "; };
    }
    tw::Tween linearX(float x, float d) { return tw::moveAxis(tr, tw::Axis::X, x, d).setEase(tw::Ease::Linear); }
};

TEST_F(Sequences, StepsPlayInOrderWithWaitsAndCallbacks) {
    // The timeline is a move to 0.3 s, "a", a wait to 0.5 s, "b", and a move to 0.7 s. Callbacks
    // add nothing to the duration.
    tw::Sequence s = tw::sequence()
                         .append(linearX(1, 0.3f))
                         .appendCallback(note("a"))
                         .appendInterval(0.2f)
                         .appendCallback(note("b"))
                         .append(linearX(3, 0.2f))
                         .onComplete(note("done"));
    EXPECT_NEAR(s.duration(), 0.7f, 1e-6f);
    step(2);
    EXPECT_NEAR(tr.position().x, 2.0f / 3.0f, 1e-5f);
    step(1);
    EXPECT_EQ(tr.position().x, 1.0f);
    // Frame 6 is 0.6 s, half way through the second move: from 1 to 3 that is 2, while a start of
    // 0 would give 1.5.
    step(3);
    // The second move starts from where the first one ended, not from where the box was when
    // the sequence was built.
    EXPECT_NEAR(tr.position().x, 2.0f, 1e-5f);
    step(1);
    EXPECT_EQ(tr.position().x, 3.0f);
    EXPECT_EQ(journal, "3:a 5:b 7:done ");
    EXPECT_FALSE(s.isActive());
}

TEST_F(Sequences, TimeLeftOverGoesOnToTheNextStep) {
    // Three quarter-second steps at 0.1 s frames: 0.75 s in all, so done on frame 8, not 9.
    tw::Sequence s = tw::sequence().append(linearX(1, 0.25f)).append(linearX(2, 0.25f)).append(linearX(3, 0.25f));
    s.onComplete(note("done"));
    step(3);
    // Frame 3 is 0.3 s, 0.05 s past the first step, so the second is 0.05 / 0.25 = 0.2 of the way
    // from 1 to 2. Without the carry each step would take three whole frames, nine in all.
    EXPECT_NEAR(tr.position().x, 1.2f, 1e-5f) << "0.05 s into the second step";
    step(5);
    EXPECT_EQ(tr.position().x, 3.0f);
    EXPECT_EQ(journal, "8:done ");
}

TEST_F(Sequences, NestedSequencesPlayAsSteps) {
    tw::Sequence wait = tw::sequence().appendInterval(0.2f);
    tw::Sequence call = tw::sequence().appendCallback(note("inner"));
    // The move ends on frame 1 and the wait on frame 3. The inner sequence has no length, so it
    // and the outer callback both fire on that same frame.
    tw::sequence().append(linearX(1, 0.1f)).append(wait).append(call).appendCallback(note("outer"));
    step(4);
    EXPECT_EQ(journal, "3:inner 3:outer ");
    EXPECT_EQ(tw::activeCount(), 0);
}

TEST_F(Sequences, KillWithOrWithoutCompleting) {
    for (bool complete : {false, true}) {
        tr.setPosition({0, 0, 0});
        journal.clear();
        tw::Sequence s = tw::sequence()
                             .append(linearX(4, 0.4f))
                             .appendCallback(note("c"))
                             .append(tw::moveAxis(tr, tw::Axis::Y, 2, 0.2f))
                             .onComplete(note("done"))
                             .onKill(note("kill"));
        // Two frames are half of the 0.4 s move, so x is 2 and nothing has reached the journal
        // yet.
        step(2);
        // Completing plays out the remaining steps in order inside this call: x goes to 4, "c"
        // fires, y goes to 2, then come "done" and "kill". Without completing, only "kill" fires.
        s.kill(complete);
        EXPECT_FALSE(s.isActive());
        const rt::Vector3 expected = complete ? rt::Vector3(4, 2, 0) : rt::Vector3(2, 0, 0);
        EXPECT_LT(glm::length(tr.position() - expected), 1e-5f) << complete;
        const std::string f = std::to_string(frame);
        EXPECT_EQ(journal, complete ? f + ":c " + f + ":done " + f + ":kill " : f + ":kill ");
        // 0.4 s of the sequence was left, so five frames would be enough to show one that still
        // ran.
        step(5);
        EXPECT_LT(glm::length(tr.position() - expected), 1e-5f) << "nothing moves after a kill";
        EXPECT_EQ(tw::activeCount(), 0);
    }
}

TEST_F(Sequences, CallbacksMayKillTheirOwnSequence) {
    for (bool complete : {false, true}) {
        tr.setPosition({0, 0, 0});
        journal.clear();
        // The handle is stored before any step is added, because the second callback refers to it
        // in order to kill its own sequence.
        tw::Sequence s = tw::sequence();
        s.appendCallback(note("first"))
            .appendCallback([&, complete] { s.kill(complete); })
            .appendCallback(note("last"))
            .append(linearX(5, 1.0f))
            .onComplete(note("done"))
            .onKill(note("kill"));
        // The kill happens inside the next frame, and so does all that follows from it. The frame
        // count runs on between the two passes, hence the computed number.
        const std::string f = std::to_string(frame + 1);
        step(3);
        EXPECT_EQ(journal, complete ? f + ":first " + f + ":last " + f + ":done " + f + ":kill " : f + ":first " + f + ":kill ");
        // Completing from within a callback also jumps the one-second move after it to its end; a
        // plain kill never starts that move.
        EXPECT_EQ(tr.position().x, complete ? 5.0f : 0.0f);
        EXPECT_FALSE(s.isActive());
    }
}

TEST_F(Sequences, CallbacksMayStartNewSequences) {
    // A circuit that rebuilds itself at the end of every lap, as a patrolling object does.
    std::function<void()> lap = [&] {
        // The target is worked out when the lap is built. The rebuilding callback comes after the
        // move, so it reads the position the finished lap reached and adds 1 to that.
        tw::sequence().append(linearX(tr.position().x + 1, 0.2f)).appendCallback(note("lap")).appendCallback(lap);
    };
    lap();
    // A lap takes two frames, so frame 9 falls in the middle of the fifth lap and the count below
    // sees it under way.
    step(9);
    // Each lap is made on the frame the last one ended and runs from the next: no frame lost.
    EXPECT_EQ(journal, "2:lap 4:lap 6:lap 8:lap ");
    EXPECT_EQ(tw::activeCount(), 2) << "one lap: its sequence and its move";
}

TEST_F(Sequences, LostTargetStopsTheWholeSequenceQuietly) {
    auto* other = rt::GameObject::create("Other");
    tw::Sequence s = tw::sequence()
                         .append(tw::move(other->transform(), {1, 0, 0}, 0.5f))
                         .appendCallback(note("after"))
                         .onComplete(note("done"))
                         .onKill(note("kill"));
    step(1);
    rt::destroy(other);
    // Six frames in all are more than the move's 0.5 s, so "after" and "done" would have shown if
    // the sequence had gone on without its target.
    step(5);
    EXPECT_EQ(journal, "3:kill ") << "destroyed at the end of frame 2";
    EXPECT_FALSE(s.isActive());
}

TEST_F(Sequences, AppendTakesOverOnlyTweensThatHaveNotRun) {
    rt::LogCapture log;
    tw::Tween running = linearX(10, 1.0f);
    step(1);
    tw::Sequence s = tw::sequence().append(running);
    EXPECT_EQ(log.count("Tween: cannot append a tween that has already run or plays in a sequence"), 1);
    // A refused tween adds no time to the sequence.
    EXPECT_EQ(s.duration(), 0.0f);
    step(1);
    EXPECT_NEAR(tr.position().x, 2.0f, 1e-5f) << "the refused tween plays on by itself";

    tw::Tween fresh = tw::scale(tr, 2.0f, 0.5f);
    // Being appended makes the tween a step of inner, though it has not run yet. That alone is
    // enough for the second append below to be refused.
    tw::Sequence inner = tw::sequence().append(fresh);
    tw::sequence().append(inner);
    log.clear();
    tw::sequence().append(fresh);
    EXPECT_EQ(log.count("Tween: cannot append a tween that has already run or plays in a sequence"), 1);
    // Each of the three calls is refused and logged separately, and inner keeps the 0.5 s of its
    // one step.
    inner.append(tw::scale(tr, 1.0f, 0.1f)).appendInterval(1.0f).appendCallback(note("never"));
    EXPECT_EQ(log.count("Tween: cannot append to a sequence that plays inside another sequence"), 3);
    EXPECT_NEAR(inner.duration(), 0.5f, 1e-6f);

    log.clear();
    running.kill();
    tw::sequence().append(tw::Tween()).append(running);
    EXPECT_TRUE(log.records().empty()) << "empty and gone handles are ignored quietly";

    fresh.kill(true);
    EXPECT_TRUE(fresh.isActive()) << "a step cannot be killed apart from its sequence";
}

}  // namespace
