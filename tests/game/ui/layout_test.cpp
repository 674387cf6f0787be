// The level canvas as authored, on wide and squarer screens: everything stays on the screen,
// the crosshair sits on the centre the aim ray goes through, the corner pieces keep to their
// corners, and the pause screen's buttons stay apart and in view.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/data/loader.h"
#include "runtime/render/screen.h"
#include "runtime/ui/rect_transform.h"

#include <gtest/gtest.h>

namespace {

// A wrong path is recorded as a failure with its name and yields a default rect, so the remaining
// checks still run. An object that is found must have a RectTransform.
rt::ui::Rect At(rt::GameObject& root, const char* path) {
    rt::Transform* t = root.transform().find(path);
    EXPECT_NE(t, nullptr) << path;
    return t ? t->gameObject().getComponent<rt::ui::RectTransform>()->screenRect() : rt::ui::Rect{};
}

// The edges count as inside: a piece whose right side is exactly at w passes.
bool Inside(const rt::ui::Rect& r, int w, int h) { return r.x >= 0 && r.y >= 0 && r.x + r.width <= w && r.y + r.height <= h; }
// A gap along one axis is enough, and touching counts as apart: a piece ending at x = 100 and
// another starting at 100 do not overlap.
bool Apart(const rt::ui::Rect& a, const rt::ui::Rect& b) {
    return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

TEST(LevelCanvasLayout, FitsSixteenByNineAndFourByThreeScreens) {
    rt::app::HeadlessHost host;
    std::string error;
    rt::GameObject* canvasTemplate = rt::data::loadTemplate("templates/ui/level_canvas.json", &error);
    ASSERT_NE(canvasTemplate, nullptr) << error;
    // One canvas goes through all the sizes, so the test also covers a live canvas being laid out
    // again after the screen changes.
    rt::GameObject* canvas = rt::instantiate(*canvasTemplate);
    for (auto [w, h] : {std::pair{1280, 720}, {1920, 1080}, {1024, 768}, {2048, 1536}, {800, 600}}) {
        rt::render::Screen::setSize(w, h);
        rt::Transform* pause = canvas->transform().find("Pause");
        ASSERT_NE(pause, nullptr);
        // The pause screen is shown before the frame so that its buttons are laid out at this size
        // too. It is hidden again at the end of the pass.
        pause->gameObject().setActive(true);
        host.frame();
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const rt::ui::Rect crosshair = At(*canvas, "Player controls/Crosshair"),
                           health = At(*canvas, "Player controls/Health"),
                           bullets = At(*canvas, "Player controls/Bullets"),
                           radar = At(*canvas, "Player controls/Radar/Disc");
        EXPECT_NEAR(crosshair.center().x, w / 2.0f, 0.5f) << size;
        EXPECT_NEAR(crosshair.center().y, h / 2.0f, 0.5f) << size;
        for (const rt::ui::Rect& r : {crosshair, health, bullets, radar}) EXPECT_TRUE(Inside(r, w, h)) << size;
        // Screen y grows upwards, so a small x and y mean the lower left corner. At 1280x720 the
        // health bar must start within 128 and 72 pixels of it, while the radar's far edges must
        // lie beyond 1152 and 648, in the upper right.
        EXPECT_LT(health.x, w * 0.1f) << size;
        EXPECT_LT(health.y, h * 0.1f) << size;
        EXPECT_GT(bullets.x + bullets.width, w * 0.9f) << size;
        EXPECT_GT(radar.x + radar.width, w * 0.9f) << size;
        EXPECT_GT(radar.y + radar.height, h * 0.9f) << size;
        EXPECT_TRUE(Apart(radar, crosshair) && Apart(health, bullets)) << size;
        const rt::ui::Rect resume = At(*canvas, "Pause/Resume"), replay = At(*canvas, "Pause/Replay"),
                           home = At(*canvas, "Pause/Home"), title = At(*canvas, "Pause/Title");
        for (const rt::ui::Rect& r : {resume, replay, home, title}) EXPECT_TRUE(Inside(r, w, h)) << size;
        EXPECT_TRUE(Apart(resume, replay) && Apart(replay, home) && Apart(title, resume)) << size;
        pause->gameObject().setActive(false);
    }
    // The screen size is global state and would otherwise stay at 800x600 for the tests that
    // follow.
    rt::render::Screen::setSize(1280, 720);
}

}  // namespace
