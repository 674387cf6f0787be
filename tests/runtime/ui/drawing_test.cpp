// The UI as drawn over the scene, read back from screenshots (Xvfb or SDL's offscreen driver).

#include "runtime/render/display.h"
#include "runtime/render/texture.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/pass.h"
#include "runtime/ui/text.h"
#include "tests/runtime/render/virtual_display.h"
#include "ui_fixture.h"

#include <cstdlib>

namespace {

using rt::Color;
using rt::render::Display;
using rt::render::Image;

// Draws UI in a hidden window and checks single pixels or counts of them in a captured frame. The
// fixture opens the display or skips the test; a test then builds boxes on a canvas, runs one
// frame so that they are laid out, and takes a shot. Pixels are read at the same coordinates the
// boxes were placed with, which ties the checks to the window size set in SetUp.
struct Rgb {
    int r, g, b;
};
// Pixels from the bottom left, as the UI places them.
Rgb at(const Image& img, int x, int y) {
    // Image rows count from the top and UI coordinates from the bottom, so y = 150 in a 720-pixel
    // image is row 569. Nothing checks the range here; callers stay inside the picture.
    const uint8_t* p = img.pixel(x, img.height - 1 - y);
    return {p[0], p[1], p[2]};
}
// The tolerance applies to each channel by itself. It absorbs rounding in blending: half of 255 is
// 127.5 and may come out as 127 or 128.
bool near(Rgb a, Rgb b, int tol = 4) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
std::string str(Rgb c) { return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")"; }

class Drawing : public uitest::Ui {
protected:
    void SetUp() override {
        uitest::Ui::SetUp();
        testing_display::VirtualDisplay::get();
        // An open display is used again by later tests, so opening happens only when there is
        // none. The skip leaves SetUp at once, and the test body does not run.
        if (!Display::isOpen()) {
            rt::render::DisplayOptions hidden;
            hidden.visible = false;
            std::string error;
            if (!Display::open(hidden, error)) GTEST_SKIP() << "no display: " << error;
        }
        // Set for every test, even on a display that was already open, because its size may have
        // been changed since.
        Display::setWindowSize(1280, 720);
    }
    Image shot() {
        Image img;
        EXPECT_TRUE(rt::render::captureFrame(img));
        // With the variable set, each shot is also saved under the name of the running test, so a
        // second shot in one test replaces the first. Whether saving works has no effect on the
        // result.
        if (const char* dir = std::getenv("ARDENTFALL_UI_SHOTS")) {
            std::string error;
            rt::render::savePng(std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                    ".png",
                                img, error);
        }
        return img;
    }
    // Places the box by its bottom left corner and colours the Image that box() gives it. Boxes
    // meant to hold something else pass false to box() and add their own component.
    rt::ui::Image* image(rt::Component* parent, const char* name, float x, float y, float w, float h, Color c) {
        auto* im = box(parent, name, x, y, w, h)->getComponent<rt::ui::Image>();
        im->color = c;
        return im;
    }
};

TEST_F(Drawing, ImagesTextsAndFillsInOneDrawCall) {
    auto* c = canvas();
    image(c, "Red", 100, 100, 200, 100, {1, 0, 0, 1});
    // Covers x 200 to 400 while the red box ends at 300, so one veil is seen both over red and
    // over the black background.
    image(c, "Veil", 200, 100, 200, 100, {0, 0, 1, 0.5f});
    auto* hp = image(c, "Health", 500, 100, 200, 40, {0, 1, 0, 1});
    hp->type = rt::ui::ImageType::Filled;
    // 0.375 of 200 is 75, so the bar is green from x = 500 to 575; the probes at 510 and 690 lie
    // on either side.
    hp->setFillAmount(0.375f);
    auto* radial = image(c, "Radial", 800, 100, 100, 100, {1, 1, 0, 1});
    radial->type = rt::ui::ImageType::Filled;
    radial->fillMethod = rt::ui::FillMethod::Radial360;
    radial->fillOrigin = 2;  // from the top, clockwise: the right half at 0.5
    radial->setFillAmount(0.5f);
    image(c, "Hidden", 1000, 100, 100, 100, {1, 1, 1, 0});
    auto* label = box(c, "Label", 100, 400, 600, 100, false)->addComponent<rt::ui::Text>();
    label->text = "Kills: <color=#ff0000>3</color>/12";
    label->fontSize = 48;
    auto* turned = image(c, "Turned", 1000, 400, 100, 20, {1, 1, 1, 1});
    turned->rectTransform()->pivot = {0.5f, 0.5f};
    // With the pivot in the middle this position names the centre, which is 1000 + 50 and 400 +
    // 10. After the quarter turn the bar covers x 1040 to 1060 and y 360 to 460. Unturned it would
    // miss the probe at y = 445 and cover the one at x = 1080.
    turned->rectTransform()->setAnchoredPosition({1050, 410});
    turned->gameObject().transform().setLocalEulerAngles({0, 0, 90});
    host.frame();

    Image img = shot();
    ASSERT_EQ(img.width, 1280);
    struct Probe {
        int x, y;
        Rgb expected;
        const char* what;
    };
    const Probe probes[] = {
        {150, 150, {255, 0, 0}, "red"},
        {250, 150, {128, 0, 128}, "half blue over red"},
        {350, 150, {0, 0, 128}, "half blue over black"},
        {510, 120, {0, 255, 0}, "filled part of the bar"},
        {690, 120, {0, 0, 0}, "unfilled part of the bar"},
        {870, 150, {255, 255, 0}, "right half of the radial"},
        {830, 150, {0, 0, 0}, "left half of the radial"},
        {1050, 150, {0, 0, 0}, "alpha 0 draws nothing"},
        {1050, 445, {255, 255, 255}, "turned upright: 20 wide, 100 tall"},
        {1080, 410, {0, 0, 0}, "beside the turned bar"},
    };
    for (const Probe& p : probes) EXPECT_TRUE(near(at(img, p.x, p.y), p.expected)) << p.what << ": " << str(at(img, p.x, p.y));
    int lit = 0, red = 0;
    for (int y = 400; y < 500; ++y)
        for (int x = 100; x < 700; ++x) {
            Rgb p = at(img, x, y);
            // White needs both red and green high, the red digit needs green low, so no pixel
            // counts twice. Faint edge pixels count as neither, and the limits below are low
            // enough not to depend on exact glyph shapes.
            if (p.r > 200 && p.g > 200) ++lit;
            if (p.r > 200 && p.g < 60) ++red;
        }
    EXPECT_GT(lit, 500) << "white glyphs";
    EXPECT_GT(red, 50) << "the coloured digit";
    EXPECT_EQ(rt::ui::lastDrawStats().drawCalls, 1) << "one atlas page, one call";
}

TEST_F(Drawing, CanvasesDrawInSortOrderAndADisabledOneNotAtAll) {
    // The upper canvas is made first, so drawing in order of creation would leave red on top.
    auto* top = canvas("Top", 10);
    auto* bottom = canvas("Bottom", 0);
    image(top, "Green", 100, 100, 100, 100, {0, 1, 0, 1});
    image(bottom, "Red", 100, 100, 100, 100, {1, 0, 0, 1});
    auto* off = canvas("Off", 20);
    image(off, "White", 100, 100, 100, 100, {1, 1, 1, 1});
    off->setEnabled(false);
    host.frame();
    // One pixel settles both rules: red would mean a wrong order, and white that the disabled
    // canvas, highest of the three, was drawn.
    EXPECT_TRUE(near(at(shot(), 150, 150), {0, 255, 0}));
}

TEST_F(Drawing, PictureFromAFileIsDrawnThroughTheAtlas) {
    auto* c = canvas();
    auto* tex = rt::render::Texture2D::load("ui/hud/crosshair.png");
    ASSERT_NE(tex, nullptr);
    auto* im = image(c, "Crosshair", 600, 300, 64, 64, {1, 1, 1, 1});
    im->picture = tex;
    host.frame();
    Image img = shot();
    // A plain white square would make all 4096 pixels bright and a missing picture none, so the
    // count must lie between the two limits.
    int bright = 0;
    for (int y = 300; y < 364; ++y)
        for (int x = 600; x < 664; ++x)
            if (at(img, x, y).r > 128) ++bright;
    EXPECT_GT(bright, 20);
    EXPECT_LT(bright, 64 * 64 / 2) << "the picture, not a plain square";
}

}  // namespace

namespace {

TEST_F(Drawing, MaskClipsWhatItsChildrenDraw) {
    auto* c = canvas();
    auto* view = box(c, "View", 100, 100, 200, 200, false);
    view->addComponent<rt::ui::RectMask>();
    // The position is relative to the masked view, so the child covers x 50 to 450 and the mask
    // keeps 100 to 300. The probes at 80 and 320 lie on the child but outside the mask.
    image(view->getComponent<rt::ui::RectTransform>(), "Wide", -50, 50, 400, 100, {1, 0, 0, 1});
    host.frame();
    Image img = shot();
    EXPECT_TRUE(near(at(img, 110, 200), {255, 0, 0})) << "inside";
    EXPECT_TRUE(near(at(img, 290, 200), {255, 0, 0})) << "inside";
    EXPECT_TRUE(near(at(img, 80, 200), {0, 0, 0})) << "cut on the left";
    EXPECT_TRUE(near(at(img, 320, 200), {0, 0, 0})) << "cut on the right";
    // Clipping must not split the drawing into further calls.
    EXPECT_EQ(rt::ui::lastDrawStats().drawCalls, 1);
}

}  // namespace
