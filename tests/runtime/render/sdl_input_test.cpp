// SDL events into input and the application, without a window: key mapping, buttons, motion,
// fingers, focus and minimising; and the frame pacer of the windowed host.

#include "runtime/app/headless_host.h"
#include "runtime/app/sdl_input.h"
#include "runtime/app/window_host.h"
#include "runtime/core/application.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

namespace {

using rt::input::Input;
using rt::input::Key;
using rt::input::TouchPhase;

TEST(SdlKeys, MapToTheGameKeys) {
    const std::pair<SDL_Keycode, Key> cases[] = {
        {SDLK_a, Key::A},          {SDLK_z, Key::Z},        {SDLK_c, Key::C},           {SDLK_0, Key::Alpha0},
        {SDLK_9, Key::Alpha9},     {SDLK_SPACE, Key::Space}, {SDLK_LSHIFT, Key::LeftShift}, {SDLK_ESCAPE, Key::Escape},
        {SDLK_RETURN, Key::Return}, {SDLK_TAB, Key::Tab},     {SDLK_UP, Key::Up},         {SDLK_LEFT, Key::Left},
        {SDLK_F3, Key::F3},
    };
    for (auto [code, key] : cases) {
        // The result is an optional, so it is asserted to hold a key before it is read; reading an
        // empty one is undefined behaviour.
        auto k = rt::app::keyFromSdl(code);
        ASSERT_TRUE(k.has_value()) << SDL_GetKeyName(code);
        EXPECT_EQ(*k, key) << SDL_GetKeyName(code);
    }
    // A key with no game counterpart gives an empty optional, not some default key.
    EXPECT_FALSE(rt::app::keyFromSdl(SDLK_F12).has_value());
}

// Writes down each focus and pause callback as a word, in order of arrival. Tests compare the
// whole list, so an extra call fails as surely as a missing one.
struct Probe final : rt::Component {
    std::vector<std::string> calls;
    void onApplicationFocus(bool f) override { calls.push_back(f ? "focus" : "blur"); }
    void onApplicationPause(bool p) override { calls.push_back(p ? "pause" : "resume"); }
};

// Events go straight to the handler, past SDL's queue. What they do to keys, buttons and touches
// is read after host.frame(), so each test feeds first, steps one frame, then asks Input.
class SdlEvents : public ::testing::Test {
protected:
    rt::app::HeadlessHost host{1 / 60.f};
    rt::app::SdlInput sdl;
    static constexpr int kW = 800, kH = 600;

    // The window size goes with every event because positions are flipped to count from the bottom
    // and finger positions are scaled to pixels. The result is true when the event asks the
    // program to end.
    bool feed(const SDL_Event& e) { return sdl.handle(e, kW, kH); }
    static SDL_Event key(Uint32 type, SDL_Keycode code, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        e.key.repeat = repeat;
        return e;
    }
    // The position is fixed at (100, 50), counted from the top left as SDL does. The which field
    // is 0 for an ordinary mouse; SDL_TOUCH_MOUSEID marks a click that SDL made from a finger.
    static SDL_Event button(Uint32 type, Uint8 b, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = b;
        e.button.which = which;
        e.button.x = 100;
        e.button.y = 50;
        return e;
    }
    static SDL_Event window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
};

TEST_F(SdlEvents, KeysGoDownAndUpAndRepeatsAreIgnored) {
    feed(key(SDL_KEYDOWN, SDLK_w));
    host.frame();
    EXPECT_TRUE(Input::getKeyDown(Key::W));
    // Both events land in one frame. Were the repeat taken as a press, W would be held again and
    // the last check would fail.
    feed(key(SDL_KEYUP, SDLK_w));
    feed(key(SDL_KEYDOWN, SDLK_w, 1));  // auto-repeat after the release must not press it again
    host.frame();
    EXPECT_TRUE(Input::getKeyUp(Key::W));
    EXPECT_FALSE(Input::getKey(Key::W));
}

TEST_F(SdlEvents, MouseButtonsAreNumberedAsTheGameCountsThem) {
    // SDL counts left 1, middle 2, right 3, so taking one away is not enough: it would swap the
    // right and middle buttons.
    const std::pair<Uint8, int> cases[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2}};
    for (auto [sdlButton, game] : cases) {
        feed(button(SDL_MOUSEBUTTONDOWN, sdlButton));
        host.frame();
        EXPECT_TRUE(Input::getMouseButtonDown(game)) << "SDL button " << int(sdlButton);
        feed(button(SDL_MOUSEBUTTONUP, sdlButton));
        host.frame();
        EXPECT_TRUE(Input::getMouseButtonUp(game)) << "SDL button " << int(sdlButton);
    }
    // With a height of 600, y = 50 from the top becomes 550 from the bottom.
    EXPECT_EQ(Input::mousePosition(), rt::Vector2(100, kH - 50)) << "pixels from the bottom left";
}

TEST_F(SdlEvents, ClicksMadeUpFromFingersAreNotCountedTwice) {
    feed(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    host.frame();
    EXPECT_FALSE(Input::getMouseButton(0));
}

TEST_F(SdlEvents, MovingTheMouseUpIsPositiveMouseY) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // The motion is twice as far up as it is right, so the two axes must come out in the same
    // ratio. This checks sign and equal scale without tying the test to a sensitivity.
    e.motion.xrel = 10;
    e.motion.yrel = -20;  // SDL: up is negative
    e.motion.x = 400;
    e.motion.y = 100;
    feed(e);
    host.frame();
    EXPECT_GT(Input::getAxis("Mouse X"), 0);
    EXPECT_GT(Input::getAxis("Mouse Y"), 0);
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), 2 * Input::getAxis("Mouse X"));
    EXPECT_EQ(Input::mousePosition(), rt::Vector2(400, kH - 100));
}

TEST_F(SdlEvents, FingersBecomeTouchesInPixelsFromTheBottomLeft) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 3;
    // SDL gives finger positions as fractions of the window from the top left: 0.25 * 800 = 200
    // across, and 600 - 0.25 * 600 = 450 up.
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.25f;
    feed(e);
    host.frame();
    ASSERT_EQ(Input::touches().size(), 1u);
    EXPECT_EQ(Input::touches()[0].fingerId, 3);
    EXPECT_EQ(Input::touches()[0].phase, TouchPhase::Began);
    EXPECT_EQ(Input::touches()[0].position, rt::Vector2(200, 450));
    // The same event is reused with only its type and x changed, so the move is 0.25 * 800 = 200
    // pixels across and none up.
    e.type = SDL_FINGERMOTION;
    e.tfinger.x = 0.5f;
    feed(e);
    host.frame();
    EXPECT_EQ(Input::touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(Input::touches()[0].deltaPosition, rt::Vector2(200, 0));
    e.type = SDL_FINGERUP;
    feed(e);
    host.frame();
    // A lifted finger stays in the list for the frame that reports its end.
    EXPECT_EQ(Input::touches()[0].phase, TouchPhase::Ended);
}

TEST_F(SdlEvents, LosingFocusOrMinimisingReleasesHeldKeys) {
    auto* probe = rt::GameObject::create("Probe")->addComponent<Probe>();
    const struct {
        Uint8 event;
        bool focused;
        std::vector<std::string> calls;
    } cases[] = {
        {SDL_WINDOWEVENT_FOCUS_LOST, false, {"blur"}},
        {SDL_WINDOWEVENT_MINIMIZED, true, {"pause"}},
    };
    for (const auto& c : cases) {
        probe->calls.clear();
        // The focus case leaves the application unfocused, so focus is put back for the next one.
        // Whatever that reports to the probe is cleared before the event under test.
        rt::Application::setFocused(true);
        probe->calls.clear();
        feed(key(SDL_KEYDOWN, SDLK_LSHIFT));
        feed(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
        // The key and button must be seen as held before the window event, or finding them
        // released afterwards would prove nothing.
        host.frame();
        ASSERT_TRUE(Input::getKey(Key::LeftShift));
        feed(window(c.event));
        host.frame();
        EXPECT_FALSE(Input::getKey(Key::LeftShift)) << "window event " << int(c.event);
        EXPECT_FALSE(Input::getMouseButton(0)) << "window event " << int(c.event);
        EXPECT_EQ(rt::Application::isFocused(), c.focused);
        EXPECT_EQ(probe->calls, c.calls);
    }
    probe->calls.clear();
    feed(window(SDL_WINDOWEVENT_RESTORED));
    feed(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"resume"})) << "already focused after the minimise case";
}

TEST_F(SdlEvents, CloseAndQuitAskToEnd) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(feed(quit));
    EXPECT_TRUE(feed(window(SDL_WINDOWEVENT_CLOSE)));
    EXPECT_FALSE(feed(key(SDL_KEYDOWN, SDLK_ESCAPE))) << "Escape is the game's pause key, not quit";
}

// ---- frame pacing

using Clock = rt::app::FramePacer::Clock;
using std::chrono::milliseconds;

TEST(FramePacer, KeepsTheAverageRateThoughFramesTakeDifferentTimes) {
    rt::app::FramePacer pacer;
    Clock::time_point now{};
    now += milliseconds(1000);
    // Each wait fills the frame up to the next multiple of 20 ms: 3 ms of work waits 17, then 10
    // waits 10, then 1 waits 19.
    const int work[] = {3, 10, 1, 15, 7, 12, 2, 9};  // milliseconds each frame takes, under 20
    Clock::time_point start = now;
    pacer.wait(50, now);  // the first frame starts at once
    for (int i = 0; i < 40; ++i) {
        now += milliseconds(work[i % 8]);
        // The pacer only returns how long to wait. The test adds that to its own clock, so no real
        // time passes.
        now += pacer.wait(50, now);
    }
    auto elapsed = std::chrono::duration_cast<milliseconds>(now - start).count();
    EXPECT_EQ(elapsed, 40 * 20) << "40 frames at 50 per second";
}

TEST(FramePacer, AHitchDoesNotMakeTheNextFramesRush) {
    rt::app::FramePacer pacer;
    Clock::time_point now = Clock::time_point{} + milliseconds(1000);
    pacer.wait(50, now);
    now += milliseconds(5);
    now += pacer.wait(50, now);
    now += milliseconds(200);  // a long stall
    // The frame was due at 1040 ms but the clock reads 1220, so there is nothing to wait for. The
    // schedule starts again from 1220, which makes the next frame due at 1240; at 1225 that leaves
    // 15. Keeping the old schedule would give 1060 and a run of frames without waits.
    EXPECT_EQ(pacer.wait(50, now), Clock::duration::zero());
    now += milliseconds(5);
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(pacer.wait(50, now)).count(), 15)
        << "the next frame is a whole period after the stall, not due at once";
    EXPECT_EQ(pacer.wait(-1, now), Clock::duration::zero()) << "no target: no waiting";
}

}  // namespace
