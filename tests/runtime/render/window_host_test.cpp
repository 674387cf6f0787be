// The windowed host on a virtual display: SDL events reach input, F3 shows the frame counter,
// the renderer draws every frame, and closing or quitting ends the loop. Also which camera
// draws the screen, and text for the overlay.

#include "runtime/app/headless_host.h"
#include "runtime/app/window_host.h"
#include "runtime/core/application.h"
#include "runtime/core/game_object.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"
#include "runtime/input/input.h"
#include "runtime/render/components.h"
#include "runtime/render/overlay.h"
#include "runtime/render/renderer.h"
#include "tests/runtime/render/virtual_display.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using rt::GameObject;
using rt::input::Input;
using rt::input::Key;
using namespace rt::render;

// Opens a real window host for each test. Events are pushed to SDL's own queue and taken up by
// host->frame(), which returns false once the loop should end.
class Windowed : public ::testing::Test {
protected:
    void SetUp() override {
        // This comes before any window is opened, because it picks the display through environment
        // variables that SDL reads when its video starts.
        testing_display::VirtualDisplay::get();
        Display::close();  // the host opens its own, visible window
        rt::app::WindowHostOptions o;
        o.display.width = 320;
        o.display.height = 200;
        o.display.vsync = false;
        host = std::make_unique<rt::app::WindowHost>(o);
        std::string error;
        // A skip here also keeps the test body from running, so the tests may use the host without
        // checking that it opened.
        if (!host->open(error)) GTEST_SKIP() << "no display: " << error;
    }
    // Destroying the host closes its window, so the next test starts without one.
    void TearDown() override { host.reset(); }

    static void push(Uint32 type, SDL_Keycode key) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        // The event names the host's window, as a real key press would. SDL_PushEvent copies the
        // event, so a local one will do.
        e.key.windowID = SDL_GetWindowID(Display::window());
        SDL_PushEvent(&e);
    }

    std::unique_ptr<rt::app::WindowHost> host;
};

TEST_F(Windowed, EventsReachInputAndTheRendererDrawsEachFrame) {
    EXPECT_TRUE(Display::presenting());
    GameObject::create("Camera")->addComponent<Camera>();
    GameObject* box = GameObject::create("Box");
    box->transform().setPosition({0, 0, 5});
    box->addComponent<MeshRenderer>();
    push(SDL_KEYDOWN, SDLK_w);
    ASSERT_TRUE(host->frame());
    EXPECT_TRUE(Input::getKeyDown(Key::W));
    EXPECT_EQ(lastFrameStats().meshRenderers, 1);
    push(SDL_KEYUP, SDLK_w);
    ASSERT_TRUE(host->frame());
    EXPECT_TRUE(Input::getKeyUp(Key::W));
    EXPECT_GT(rt::Time::frameCount(), 1);
}

TEST_F(Windowed, TheWindowsOwnFramebufferHoldsThePicture) {
    auto* cam = GameObject::create("Camera")->addComponent<Camera>();
    cam->backgroundColor = {0, 0, 1, 1};
    GameObject* box = GameObject::create("Box");
    box->transform().setPosition({0, 0, 3});
    auto* mr = box->addComponent<MeshRenderer>();
    // Unlit, so the box keeps its exact colour and the red channel can be compared with 255.
    mr->lit = false;
    mr->color = {1, 0, 0, 1};
    ASSERT_TRUE(host->frame());
    // As the renderer's hook draws it, read before the swap.
    int w = 0, h = 0;
    Display::drawableSize(w, h);
    // Framebuffer 0 is the window's own. Its back buffer is undefined after a swap, so the scene
    // is drawn again before any pixel is read.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawScene(w, h);
    uint8_t middle[4] = {}, corner[4] = {};
    // In a 320 by 200 drawable the middle is (160, 100), inside the red box, while (1, 1) near the
    // bottom left shows the blue background.
    glReadPixels(w / 2, h / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(int(middle[0]), 255);
    EXPECT_EQ(int(middle[2]), 0);
    EXPECT_EQ(int(corner[0]), 0);
    EXPECT_EQ(int(corner[2]), 255);
}

TEST_F(Windowed, F3TogglesTheFrameCounter) {
    EXPECT_FALSE(host->overlay().visible());
    push(SDL_KEYDOWN, SDLK_F3);
    host->frame();
    EXPECT_TRUE(host->overlay().visible());
    // The release and the second press share one frame. Only the press may toggle: if the release
    // did too, the two would cancel out and the counter would still be visible.
    push(SDL_KEYUP, SDLK_F3);
    push(SDL_KEYDOWN, SDLK_F3);
    host->frame();
    EXPECT_FALSE(host->overlay().visible());
}

TEST_F(Windowed, ClosingOrQuittingEndsTheLoop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(host->frame());
    // No second quit event is queued, so this result comes from what the host remembers.
    EXPECT_FALSE(host->frame()) << "stays ended";
}

TEST_F(Windowed, QuitFromTheGameEndsTheLoopAfterThatFrame) {
    ASSERT_TRUE(host->frame());
    rt::Application::quit();
    EXPECT_FALSE(host->frame());
}

// The first frame after a slow load is a frame of play, not the load's length clamped to the
// largest step.
TEST_F(Windowed, TheTimeASceneLoadTakesIsNotCountedInTheNextFrame) {
    // The build list is shared by the whole program and outlives the test, so it is kept here and
    // put back at the end.
    const std::vector<rt::SceneEntry> kept = rt::SceneManager::buildList();
    rt::SceneManager::setBuildList({{"Slow", "", [] {
                                         // Half a second is well above both limits checked below,
                                         // so a load counted in full could not pass.
                                         std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                         GameObject::create("Loaded");
                                     }}});
    rt::SceneManager::loadScene(0);
    ASSERT_TRUE(host->frame());  // carries out the load at its end
    ASSERT_TRUE(host->frame());
    EXPECT_LT(rt::Time::unscaledDeltaTime(), 0.2f);
    EXPECT_LT(rt::Time::time(), 0.3);
    rt::SceneManager::setBuildList(kept);
}

TEST_F(Windowed, PointerLockFollowsInput) {
    if (host->driver() == "offscreen") GTEST_SKIP() << "the offscreen driver has no pointer";
    // These calls only record what the game wants; the host applies it to SDL during its next
    // frame. Both directions are checked, so a lock that is never let go fails.
    Input::setCursorLocked(true);
    Input::setCursorVisible(false);
    host->frame();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    // SDL_QUERY reads the cursor state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    Input::setCursorLocked(false);
    Input::setCursorVisible(true);
    host->frame();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST(WindowAfterScreenshot, HiddenWindowIsShownWhenTheHostOpens) {
    testing_display::VirtualDisplay::get();
    Display::close();
    DisplayOptions hidden;
    // The window is already open, but hidden, when the host comes to open its own. The host must
    // still end up with one that presents.
    hidden.visible = false;
    std::string error;
    if (!Display::open(hidden, error)) GTEST_SKIP() << "no display: " << error;
    ASSERT_FALSE(Display::presenting());
    {
        rt::app::WindowHost host;
        ASSERT_TRUE(host.open(error)) << error;
        EXPECT_TRUE(Display::presenting()) << "the game's frames must be drawn";
    }
    // The inner block has ended, so the host is destroyed by now and its effect on the window can
    // be seen.
    EXPECT_FALSE(Display::isOpen()) << "the host closes its window";
}

TEST(FpsText, DrawsWhiteGlyphsOnClear) {
    Image img = FpsOverlay::renderText("60 fps", 18);
    if (img.empty()) GTEST_SKIP() << "no font at " << FpsOverlay::kFontPath;
    EXPECT_GT(img.width, img.height);
    int inked = 0, clear = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.pixel(x, y);
            // Alpha carries the shape of the glyphs. Soft edge pixels, with alpha between 0 and
            // 255, go into neither count.
            if (p[3] == 255) {
                ++inked;
                EXPECT_EQ(p[0], 255);
                EXPECT_EQ(p[2], 255);
            } else if (p[3] == 0) {
                ++clear;
            }
        }
    EXPECT_GT(inked, 20);
    EXPECT_GT(clear, inked) << "mostly background round the glyphs";
}

TEST(FpsText, CountsFramesOverHalfSeconds) {
    FpsOverlay o;
    // 15 frames of 1/30 s fill half a second, and 15 / 0.5 = 30. The next 60 frames of 1/120 s
    // fill another and give 120; a count that was not reset would show 75.
    for (int i = 0; i < 15; ++i) o.frame(1 / 30.f);
    EXPECT_EQ(o.text(), "30 fps");
    for (int i = 0; i < 60; ++i) o.frame(1 / 120.f);
    EXPECT_EQ(o.text(), "120 fps");
}

TEST(FrameStatsSummary, MeanMedianAndWorstOfTheFrameTimes) {
    const struct {
        const char* what;
        std::vector<double> frameMs;
        double meanMs, medianMs, worstMs;
    } cases[] = {
        {"odd count: the middle one", {10, 40, 20}, 70.0 / 3, 20, 40},
        {"even count: between the middle two", {10, 20, 40, 30}, 25, 25, 40},
        {"one frame", {16}, 16, 16, 16},
    };
    for (const auto& c : cases) {
        rt::app::FrameStats stats;
        // The step time is half the frame time and the swap time is 1, so their means must be half
        // the mean frame time and exactly 1. The times are not all given in order: in 10, 20, 40,
        // 30 the median is 25 only after sorting.
        for (double ms : c.frameMs) stats.add(ms, ms / 2, 1);
        auto s = stats.summary();
        EXPECT_EQ(s.frames, int(c.frameMs.size())) << c.what;
        EXPECT_DOUBLE_EQ(s.meanMs, c.meanMs) << c.what;
        EXPECT_DOUBLE_EQ(s.medianMs, c.medianMs) << c.what;
        EXPECT_DOUBLE_EQ(s.worstMs, c.worstMs) << c.what;
        EXPECT_DOUBLE_EQ(s.medianFps, 1000 / c.medianMs) << c.what;
        EXPECT_DOUBLE_EQ(s.stepMs, c.meanMs / 2) << c.what;
        EXPECT_DOUBLE_EQ(s.swapMs, 1) << c.what;
    }
    auto none = rt::app::FrameStats{}.summary();
    EXPECT_EQ(none.frames, 0);
    EXPECT_EQ(none.meanFps, 0) << "no frames, no division by zero";
}

TEST(FrameStatsRun, EndsTheLoopAfterTheTimedSeconds) {
    testing_display::VirtualDisplay::get();
    Display::close();
    rt::app::WindowHostOptions o;
    o.display.width = 160;
    o.display.height = 100;
    o.display.vsync = false;
    // A time above zero makes the host measure its frames and end the loop by itself.
    o.frameStatsSeconds = 0.25;
    rt::app::WindowHost host(o);
    std::string error;
    if (!host.open(error)) GTEST_SKIP() << "no display: " << error;
    GameObject::create("Camera")->addComponent<Camera>();
    auto start = std::chrono::steady_clock::now();
    // Counts the settling frames as well, so it must come out above the host's own count. The cap
    // in the loop keeps the test from hanging if the host never ends.
    int frames = 0;
    while (host.frame() && frames < 100000) ++frames;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 1.25) << "a second to settle, then the timed quarter";
    EXPECT_GT(host.frameStats().frames(), 0);
    EXPECT_LT(host.frameStats().frames(), frames) << "the settling frames are not counted";
    EXPECT_FALSE(host.frame()) << "stays ended";
}

TEST(CameraChoice, HighestDepthThenMainCameraTag) {
    struct Cam {
        float depth;
        bool mainTag;
        bool enabled;
    };
    const struct {
        const char* what;
        std::vector<Cam> cams;
        // The drawing camera and the main camera are chosen separately. With depths 2 and 0 and
        // the tag on the second, the first draws while the second is main. Without a tag, main is
        // the camera that draws.
        int drawing;  // index into cams, -1 none
        int main;
    } cases[] = {
        {"highest depth draws", {{0, false, true}, {1, false, true}}, 1, 1},
        {"tag breaks a tie", {{0, false, true}, {0, true, true}}, 1, 1},
        {"depth beats the tag", {{2, false, true}, {0, true, true}}, 0, 1},
        {"disabled cameras do not count", {{5, false, false}, {0, false, true}}, 1, 1},
        {"none", {}, -1, -1},
    };
    for (const auto& c : cases) {
        // Each case gets its own host, so cameras from the case before cannot win; the last case
        // relies on there being none at all.
        rt::app::HeadlessHost host;
        std::vector<Camera*> made;
        for (const Cam& k : c.cams) {
            GameObject* g = GameObject::create("Cam");
            if (k.mainTag) g->tag = "MainCamera";
            Camera* cam = g->addComponent<Camera>();
            cam->depth = k.depth;
            cam->setEnabled(k.enabled);
            made.push_back(cam);
        }
        EXPECT_EQ(Camera::current(), c.drawing < 0 ? nullptr : made[size_t(c.drawing)]) << c.what;
        EXPECT_EQ(Camera::main(), c.main < 0 ? nullptr : made[size_t(c.main)]) << c.what;
    }
}

}  // namespace
