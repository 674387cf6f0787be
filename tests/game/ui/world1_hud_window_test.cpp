// World 1 on screen with its level canvas, through the scenario runner: aimed at a soldier, the
// picture shows the red crosshair, the radar's red dots, the green health bar and the rounds;
// after Escape the view is dimmed behind the pause screen's buttons and the crosshair is gone; a
// grenade in the hand carries its countdown over it.

#include "runtime/render/image.h"
#include "tests/runtime/render/virtual_display.h"
#include "tests/support/temp_folder.h"
#include "tools/ardentfall-sim/script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

namespace {

using Pixel = std::function<bool(const uint8_t*)>;

// Pixels in a box given from the top left, as the picture's rows run.
int Count(const rt::render::Image& img, int x0, int y0, int x1, int y1, const Pixel& is) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += is(img.pixel(x, y)) ? 1 : 0;
    return n;
}

double Brightness(const rt::render::Image& img, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += img.pixel(x, y)[0] + img.pixel(x, y)[1] + img.pixel(x, y)[2];
    return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

const Pixel red = [](const uint8_t* p) { return p[0] > 200 && p[1] < 90 && p[2] < 90; };
const Pixel green = [](const uint8_t* p) { return p[1] > 170 && p[0] < 130 && p[2] < 140; };
const Pixel white = [](const uint8_t* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; };

TEST(World1HudWindow, TheHudAndThePauseScreenShow) {
    testing_display::VirtualDisplay::get();
    TempFolder folder;
    const std::filesystem::path dir = folder.path();
    const std::string hud = (dir / "hud.png").string(), paused = (dir / "pause.png").string();
    std::istringstream script("scene 1\n"
                              "frames 30\n"
                              "aim Soldier 1/Hips/Spine/Chest\n"
                              "frames 10\n"
                              "get @PlayerBehaviour.FireHitObject\n"
                              "screenshot \"" + hud + "\"\n"
                              "key tap Escape\n"
                              "frames 3\n"
                              "screenshot \"" + paused + "\"\n");
    std::ostringstream out, err;
    ASSERT_EQ(sim::run(script, out, err, {}), sim::kOk) << err.str() << out.str();
    ASSERT_NE(out.str().find("FireHitObject = Soldier 1"), std::string::npos) << out.str();

    rt::render::Image a, b;
    std::string error;
    ASSERT_TRUE(rt::render::loadPng(hud, a, error)) << error;
    ASSERT_TRUE(rt::render::loadPng(paused, b, error)) << error;
    ASSERT_EQ(a.width, 1280);
    ASSERT_EQ(a.height, 720);
    SCOPED_TRACE(testing_display::VirtualDisplay::get().kind());

    // The 1280 x 720 layout: crosshair 48 px on the centre, radar 200 px 24 px off the top right,
    // health 320 x 40 at 32 px from the bottom left, rounds at the bottom right.
    EXPECT_GT(Count(a, 616, 336, 664, 384, red), 30) << "a red crosshair over the soldier";
    EXPECT_GT(Count(a, 1056, 24, 1256, 224, red), 5 * 30) << "five red soldiers on the radar";
    EXPECT_GT(Count(a, 32, 648, 352, 688, green), 5000) << "a full health bar";
    EXPECT_GT(Count(a, 988, 636, 1248, 692, white), 300) << "the rounds counter";

    EXPECT_EQ(Count(b, 616, 336, 664, 384, red), 0) << "no crosshair while paused";
    EXPECT_EQ(Count(b, 1056, 24, 1256, 224, red), 0) << "no radar while paused";
    EXPECT_GT(Count(b, 500, 280, 780, 290, white), 2500) << "the resume button";
    EXPECT_LT(Brightness(b, 0, 0, 400, 100), Brightness(a, 0, 0, 400, 100) * 0.6) << "the view dimmed";
}

}  // namespace

namespace {

// A grenade taken into the hand shows its countdown over it, on a dark plate turned to the
// camera, in yellow; before it is taken the same place is open sky.
TEST(World1HudWindow, TheGrenadeCountdownStandsOverTheGrenade) {
    testing_display::VirtualDisplay::get();
    TempFolder folder;
    const std::filesystem::path dir = folder.path();
    const std::string before = (dir / "before.png").string(), held = (dir / "held.png").string();
    std::istringstream script("scene scenes/world1.json\n"
                              "seconds 1.5\n"
                              "set @TPSCamera._newX -45.8\n"
                              "seconds 0.5\n"
                              "screenshot \"" + before + "\"\n"
                              "key down G\n"
                              "seconds 0.6\n"
                              "call @GrenadeExplosionDelay.Text\n"
                              "screenshot \"" + held + "\"\n");
    std::ostringstream out, err;
    ASSERT_EQ(sim::run(script, out, err, {}), sim::kOk) << err.str() << out.str();
    ASSERT_NE(out.str().find("Text -> Explode in 4"), std::string::npos) << out.str();

    rt::render::Image a, b;
    std::string error;
    ASSERT_TRUE(rt::render::loadPng(before, a, error)) << error;
    ASSERT_TRUE(rt::render::loadPng(held, b, error)) << error;
    SCOPED_TRACE(testing_display::VirtualDisplay::get().kind());
    const Pixel dark = [](const uint8_t* p) { return p[0] + p[1] + p[2] < 3 * 110; };
    const Pixel yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[2] < 120; };
    // The plate, 210 x 42 px here, over the grenade in the player's raised hand.
    EXPECT_GT(Count(b, 380, 222, 570, 255, dark), 4000) << "the dark plate";
    EXPECT_GT(Count(b, 380, 222, 570, 255, yellow), 300) << "the yellow countdown";
    EXPECT_LT(Count(a, 380, 222, 570, 255, dark), 100) << "open sky before the grenade";
}

}  // namespace
