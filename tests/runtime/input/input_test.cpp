// Keys, buttons and axes as one frame sees them.

#include "runtime/app/headless_host.h"
#include "runtime/input/input.h"

#include <gtest/gtest.h>

namespace {

using rt::input::Input;
using rt::input::InputFeed;
using rt::input::Key;

// Tests keys, mouse, axes and touches frame by frame. Events go in through the static InputFeed,
// host.frame() polls them, and Input then answers for that frame. Down and up states, mouse motion
// and touch phases last a single frame, so the number of frames between feeding and checking is
// part of what is tested.
class InputTest : public ::testing::Test {
protected:
    // With steps of 0.1 seconds, an axis easing at 3 units per second moves 0.3 a frame.
    rt::app::HeadlessHost host{0.1f};
};

TEST_F(InputTest, PressedHeldReleasedAcrossFrames) {
    InputFeed::keyDown(Key::Space);
    EXPECT_FALSE(Input::getKey(Key::Space)) << "nothing changes before the next poll";
    host.frame();
    EXPECT_TRUE(Input::getKeyDown(Key::Space));
    EXPECT_TRUE(Input::getKey(Key::Space));
    host.frame();
    EXPECT_FALSE(Input::getKeyDown(Key::Space));
    EXPECT_TRUE(Input::getKey(Key::Space));
    InputFeed::keyUp(Key::Space);
    host.frame();
    EXPECT_TRUE(Input::getKeyUp(Key::Space));
    EXPECT_FALSE(Input::getKey(Key::Space));
}

TEST_F(InputTest, TapHoldsForExactlyOneFrame) {
    InputFeed::keyTap(Key::R);
    InputFeed::mouseTap(0);
    host.frame();
    EXPECT_TRUE(Input::getKeyDown(Key::R));
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    // The tap's release shows in the second frame although nothing more was fed, and the third
    // frame no longer reports it.
    host.frame();
    EXPECT_TRUE(Input::getKeyUp(Key::R));
    EXPECT_FALSE(Input::getKey(Key::R));
    EXPECT_TRUE(Input::getMouseButtonUp(0));
    host.frame();
    EXPECT_FALSE(Input::getKeyUp(Key::R));
}

TEST_F(InputTest, KeyboardAxesEaseAndSnapThroughZero) {
    InputFeed::keyDown(Key::W);
    host.frames(2);  // 3 units per second
    EXPECT_NEAR(Input::getAxis("Vertical"), 0.6f, 1e-5);
    // Seven frames would add up to 2.1; the axis is held at 1.
    host.frames(5);
    EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), 1.0f);
    InputFeed::keyUp(Key::W);
    InputFeed::keyDown(Key::S);
    // Easing down from 1 would give 0.7 here. The reversal drops to zero first and then moves one
    // step, to -0.3, while the raw axis has no easing and is at -1 at once.
    host.frame();
    EXPECT_NEAR(Input::getAxis("Vertical"), -0.3f, 1e-5) << "reversal starts from zero";
    EXPECT_FLOAT_EQ(Input::getAxisRaw("Vertical"), -1.0f);
}

TEST_F(InputTest, MouseAxesAreThisFramesMotionOnly) {
    InputFeed::mouseMove(10, -20);
    InputFeed::mouseMove(5, 0);
    InputFeed::mouseScroll(1);
    InputFeed::mouseScroll(0.5f);
    host.frame();
    // Motion fed between two polls adds up: 10 + 5 gives 15 and is scaled by 0.1 to 1.5. The
    // scroll wheel is summed without that scale, 1 + 0.5.
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 1.5f);
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), -2.0f);
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), 1.5f);
    host.frame();
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 0.0f);
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), 0.0f);
}

TEST_F(InputTest, ScriptedAxisOverridesUntilCleared) {
    InputFeed::setAxis("Horizontal", 0.5f);
    host.frame();
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.5f);
    // Clearing works at once: the axis is read again without a frame between.
    InputFeed::clearAxis("Horizontal");
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.0f);
}

TEST_F(InputTest, KeyNamesOfTheScriptLanguage) {
    for (auto [name, key] : {std::pair{"A", Key::A}, {"7", Key::Alpha7}, {"Space", Key::Space},
                             {"LeftShift", Key::LeftShift}, {"Escape", Key::Escape}, {"Return", Key::Return},
                             {"Tab", Key::Tab}, {"Up", Key::Up}, {"Right", Key::Right}}) {
        // The optional must hold a value before the next line dereferences it.
        ASSERT_TRUE(rt::input::keyFromName(name).has_value()) << name;
        EXPECT_EQ(*rt::input::keyFromName(name), key) << name;
    }
    // Names must match exactly, including upper and lower case.
    EXPECT_FALSE(rt::input::keyFromName("Spacebar").has_value());
    EXPECT_FALSE(rt::input::keyFromName("a").has_value());
}

TEST_F(InputTest, TouchesBeginMoveAndEnd) {
    // The number 3 is the same in all these calls and ties the events to one touch.
    InputFeed::touch(3, rt::input::TouchPhase::Began, {100, 100});
    host.frame();
    ASSERT_EQ(Input::touches().size(), 1u);
    EXPECT_EQ(Input::touches()[0].phase, rt::input::TouchPhase::Began);
    InputFeed::touch(3, rt::input::TouchPhase::Moved, {110, 90});
    host.frame();
    EXPECT_EQ(Input::touches()[0].phase, rt::input::TouchPhase::Moved);
    // The delta is the new position less the old one: 110 - 100 and 90 - 100.
    EXPECT_EQ(Input::touches()[0].deltaPosition, rt::Vector2(10, -10));
    // A touch without a new event stays in the list and turns Stationary.
    host.frame();
    EXPECT_EQ(Input::touches()[0].phase, rt::input::TouchPhase::Stationary);
    InputFeed::touch(3, rt::input::TouchPhase::Ended, {110, 90});
    host.frame();
    EXPECT_EQ(Input::touches()[0].phase, rt::input::TouchPhase::Ended);
    // An ended touch is listed for one frame, so its end can be seen, and is then dropped.
    host.frame();
    EXPECT_TRUE(Input::touches().empty());
}

// A tap shorter than a frame: down for one frame, ended in the next, then gone (it used to stay
// down for ever).
TEST_F(InputTest, TouchBeganAndEndedInOnePollEndsAtTheNext) {
    using rt::input::TouchPhase;
    InputFeed::touch(4, TouchPhase::Began, {50, 60});
    InputFeed::touch(4, TouchPhase::Moved, {52, 60});
    InputFeed::touch(4, TouchPhase::Ended, {55, 60});
    const TouchPhase expected[] = {TouchPhase::Began, TouchPhase::Ended};
    for (TouchPhase phase : expected) {
        host.frame();
        ASSERT_EQ(Input::touches().size(), 1u);
        EXPECT_EQ(Input::touches()[0].phase, phase);
        // The last position fed counts from the first frame on, even while the phase is still
        // Began.
        EXPECT_EQ(Input::touches()[0].position, rt::Vector2(55, 60));
    }
    host.frame();
    EXPECT_TRUE(Input::touches().empty());
}

}  // namespace
