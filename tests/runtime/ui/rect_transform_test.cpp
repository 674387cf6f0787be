// Placement of UI rectangles inside their parent, and the image's fill.

#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"
#include "runtime/ui/image.h"
#include "runtime/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using rt::Vector2;
using rt::ui::Rect;

// rectIn takes the parent rectangle as an argument, so no canvas, hierarchy or frame is needed and
// plain field writes are enough.
TEST(RectTransform, RectangleInsideItsParent) {
    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect expected;  // inside a parent at (100, 50), 400 x 200
    };
    // Top-right corner: the anchor is at (500, 250), and a pivot of (1, 1) takes the full 20 x 10
    // off, giving (480, 240). Across the top: width 400 + 0, height 0 + 30, hung by its top edge
    // from y = 250, so it starts at 220.
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, {250, 130, 100, 40}},
        {"centred, offset", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -20}, {100, 40}, {260, 110, 100, 40}},
        {"bottom-left corner, pivot at its own corner", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {20, 10}, {105, 55, 20, 10}},
        {"top-right corner, pivot at its own corner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {20, 10}, {480, 240, 20, 10}},
        {"stretched with 10-unit margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {110, 60, 380, 180}},
        {"stretched across, fixed height at the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 30}, {100, 220, 400, 30}},
    };
    rt::app::HeadlessHost host;
    auto* r = rt::GameObject::create("Panel")->addComponent<rt::ui::RectTransform>();
    for (const Case& c : cases) {
        r->anchorMin = c.anchorMin;
        r->anchorMax = c.anchorMax;
        r->pivot = c.pivot;
        r->anchoredPosition = c.anchoredPosition;
        r->sizeDelta = c.sizeDelta;
        // Exact equality works because the inputs are whole numbers and halves, which floats store
        // without error.
        EXPECT_EQ(r->rectIn(Rect{100, 50, 400, 200}), c.expected) << c.name;
    }
}

TEST(RectTransform, ParentRectSkipsPlainObjects) {
    rt::app::HeadlessHost host;
    auto* canvas = rt::GameObject::create("Canvas");
    auto* top = canvas->addComponent<rt::ui::RectTransform>();
    auto* group = rt::GameObject::create("Group");  // no rectangle of its own
    group->transform().setParent(&canvas->transform());
    auto* button = rt::GameObject::create("Button");
    button->transform().setParent(&group->transform());
    auto* r = button->addComponent<rt::ui::RectTransform>();
    // Compared as pointers: the search passes over Group and stops at the nearest ancestor with a
    // rectangle; with none left it gives null.
    EXPECT_EQ(r->parentRect(), top);
    EXPECT_EQ(top->parentRect(), nullptr);
}

TEST(Image, FillAmountIsClamped) {
    rt::app::HeadlessHost host;
    auto* image = rt::GameObject::create("Bar")->addComponent<rt::ui::Image>();
    struct Case {
        float in, out;
    };
    // NaN needs a case of its own: comparisons with it are false, so a plain clamp would let it
    // through.
    for (Case c : {Case{0.4f, 0.4f}, Case{-0.5f, 0}, Case{1.5f, 1}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        image->setFillAmount(c.in);
        EXPECT_EQ(image->fillAmount, c.out) << c.in;
    }
}

}  // namespace
