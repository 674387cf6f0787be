// Where UI rectangles land on the screen: anchors, pivot, stretch, scale and rotation about the
// pivot, the canvas scale, and the one placement shared with the Transform.

#include "runtime/render/screen.h"
#include "ui_fixture.h"

#include <cmath>
#include <sstream>

namespace {

using rt::Vector2;
using rt::Vector3;
using rt::ui::Rect;
using rt::ui::RectTransform;

// Compares each field by absolute difference. A NaN on either side makes its comparison false, so
// a broken rectangle fails instead of passing.
bool near(const Rect& a, const Rect& b, float eps = 1e-3f) {
    return std::abs(a.x - b.x) < eps && std::abs(a.y - b.y) < eps && std::abs(a.width - b.width) < eps &&
           std::abs(a.height - b.height) < eps;
}
std::string str(const Rect& r) {
    // A stream, not a chain of string additions: GCC 12 at -O3 warns wrongly about those.
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
    return out.str();
}

using Placement = uitest::Ui;

// One child serves all the cases, so each case must set every property, scale and rotation
// included, or values from the case before would leak in. screenRect is read with no frame in
// between and must reflect the new values at once.
TEST_F(Placement, ScreenRectOfAChildOfAPanel) {
    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        float scale, degrees;
        Rect expected;  // in a panel at (100, 50), 400 x 200, on an unscaled 1280 x 720 canvas
    };
    // The anchor point is taken in the panel and moved by anchoredPosition, and the pivot is put
    // there. Centred with offset: (100 + 200 + 10, 50 + 100 - 20) = (310, 130), less half of 100 x
    // 40, gives (260, 110). Stretched anchors add the panel's size to sizeDelta: 400 - 20 = 380. A
    // quarter turn about the corner swings the width upwards and the height to the left, so x
    // starts at 100 - 40 = 60.
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, 1, 0, {250, 130, 100, 40}},
        {"centred, offset", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -20}, {100, 40}, 1, 0, {260, 110, 100, 40}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {20, 10}, 1, 0, {105, 55, 20, 10}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {20, 10}, 1, 0, {480, 240, 20, 10}},
        {"stretched, 10-unit margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, 1, 0, {110, 60, 380, 180}},
        {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 30}, 1, 0, {100, 220, 400, 30}},
        {"half scale about a centre pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, 0.5f, 0, {275, 140, 50, 20}},
        {"half scale about a corner pivot", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 40}, 0.5f, 0, {100, 50, 50, 20}},
        {"quarter turn about a centre pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, 1, 90, {280, 100, 40, 100}},
        {"quarter turn about a corner pivot", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 40}, 1, 90, {60, 50, 40, 100}},
        {"scale 0", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, 0, 0, {300, 150, 0, 0}},
    };
    auto* c = canvas();
    auto* panel = box(c, "Panel", 100, 50, 400, 200);
    auto* child = box(panel->getComponent<RectTransform>(), "Child", 0, 0, 1, 1);
    auto* r = child->getComponent<RectTransform>();
    for (const Case& k : cases) {
        r->anchorMin = k.anchorMin;
        r->anchorMax = k.anchorMax;
        r->pivot = k.pivot;
        r->setAnchoredPosition(k.anchoredPosition);
        r->sizeDelta = k.sizeDelta;
        child->transform().setLocalScale(Vector3(k.scale, k.scale, 1));
        child->transform().setLocalEulerAngles({0, 0, k.degrees});
        EXPECT_TRUE(near(r->screenRect(), k.expected)) << k.name << ": " << str(r->screenRect());
    }
}

TEST_F(Placement, ChildrenTurnAndScaleWithTheirParent) {
    auto* c = canvas();
    auto* panel = box(c, "Panel", 600, 300, 100, 100);
    auto* pr = panel->getComponent<RectTransform>();
    // anchoredPosition places the pivot, so moving the pivot to the centre would by itself shift
    // the panel; the next line puts the centre back at (600 + 50, 300 + 50).
    pr->pivot = {0.5f, 0.5f};
    pr->setAnchoredPosition({650, 350});  // centre of the panel at (650, 350)
    auto* dot = box(pr, "Dot", 0, 0, 10, 10);
    auto* r = dot->getComponent<RectTransform>();
    r->anchorMin = r->anchorMax = {1, 0.5f};  // the middle of the panel's right edge
    r->pivot = {0.5f, 0.5f};
    r->setAnchoredPosition({0, 0});
    panel->transform().setLocalEulerAngles({0, 0, 90});
    panel->transform().setLocalScale({2, 2, 1});
    // Right edge middle: 50 right of the centre, doubled and turned up: (650, 450).
    EXPECT_TRUE(near(r->screenRect(), {640, 440, 20, 20})) << str(r->screenRect());
    Vector2 local;
    // Local points count from the dot's own pivot, so the pivot's place on screen maps to zero.
    ASSERT_TRUE(r->screenPointToLocal({650, 450}, local));
    EXPECT_LT(glm::length(local), 1e-3f);
    ASSERT_TRUE(r->screenPointToLocal({650, 460}, local));
    EXPECT_LT(glm::length(local - Vector2(5, 0)), 1e-3f) << "10 px up is 5 units along the turned x axis";
    panel->transform().setLocalScale({0, 0, 1});
    EXPECT_FALSE(r->screenPointToLocal({650, 450}, local)) << "a scale of 0 cannot be inverted";
}

// Local position and anchored position differ by the anchor's offset from the panel's pivot, here
// (100, 100). The steps write one side and read the other: the setters and the getter agree at
// once, while the anchoredPosition field is checked, or taken in, after a frame.
TEST_F(Placement, TransformAndAnchoredPositionAreOnePlacement) {
    auto* c = canvas();
    auto* panel = box(c, "Panel", 100, 100, 200, 200);
    auto* item = box(panel->getComponent<RectTransform>(), "Item", 0, 0, 20, 20);
    auto* r = item->getComponent<RectTransform>();
    r->anchorMin = r->anchorMax = {0.5f, 0.5f};
    r->pivot = {0.5f, 0.5f};
    r->setAnchoredPosition({0, 0});
    // The panel's pivot is its bottom-left corner: the centre anchor is (100, 100) from it.
    EXPECT_EQ(item->transform().localPosition(), Vector3(100, 100, 0));

    r->setAnchoredPosition({30, -10});
    EXPECT_EQ(item->transform().localPosition(), Vector3(130, 90, 0)) << "anchored moves the Transform";

    // 110 - 100 and 120 - 100 give the anchored (10, 20). On screen the pivot is at (100 + 110,
    // 100 + 120), and half of 20 comes off each: (200, 210).
    item->transform().setLocalPosition({110, 120, 7});
    EXPECT_EQ(r->getAnchoredPosition(), Vector2(10, 20)) << "the Transform moves the rect";
    EXPECT_TRUE(near(r->screenRect(), {200, 210, 20, 20})) << str(r->screenRect());
    EXPECT_EQ(item->transform().localPosition().z, 7) << "z stays and changes nothing on screen";

    // World 550 is 450 from the panel's corner and so 350 from its centre anchor. The current y is
    // handed back because setPosition takes the whole vector.
    item->transform().setPosition({550, item->transform().position().y, 0});
    host.frame();
    EXPECT_EQ(r->anchoredPosition.x, 350) << "a world x in pixels, taken in by the frame's pass";
    EXPECT_TRUE(near(r->screenRect(), {540, 210, 20, 20})) << str(r->screenRect());

    // Authored anchored positions written as fields are taken in too.
    r->anchoredPosition = {-50, 0};
    host.frame();
    EXPECT_EQ(item->transform().localPosition(), Vector3(50, 100, 0));
}

TEST_F(Placement, WidthSetThroughTheSizeDeltaWhateverTheAnchors) {
    auto* c = canvas();
    auto* panel = box(c, "Panel", 0, 0, 400, 100);
    auto* content = box(panel->getComponent<RectTransform>(), "Content", 0, 0, 0, 0);
    auto* r = content->getComponent<RectTransform>();
    // Width is the anchors' share of the panel's 400 plus sizeDelta.x, so 960 needs a different
    // sizeDelta.x each time: 960, then 560, then 760.
    for (auto [lo, hi] : {std::pair{0.0f, 0.0f}, std::pair{0.0f, 1.0f}, std::pair{0.25f, 0.75f}}) {
        r->anchorMin = {lo, 0};
        r->anchorMax = {hi, 1};
        r->setWidth(960);
        EXPECT_FLOAT_EQ(r->rect().width, 960) << lo << ".." << hi;
        EXPECT_FLOAT_EQ(r->rect().height, r->sizeDelta.y + 100) << "height unchanged";
    }
}

TEST_F(Placement, CanvasScaleFollowsTheScreen) {
    struct Case {
        int w, h;
        float match;
        float scale;
    };
    // The ratios to 1280 x 720 are blended as powers, not averaged: 2560 x 720 has ratios 2 and 1,
    // and a match of 0.5 gives the square root of 2, not 1.5. At 1280 x 1440, match 0 takes the
    // width's 1 and match 1 the height's 2.
    const Case cases[] = {
        {1280, 720, 0.5f, 1}, {2560, 1440, 0.5f, 2}, {1280, 1440, 0, 1}, {1280, 1440, 1, 2}, {2560, 720, 0.5f, std::sqrt(2.0f)},
    };
    auto* c = canvas();
    auto* panel = box(c, "Panel", 100, 100, 200, 50);
    for (const Case& k : cases) {
        rt::render::Screen::setSize(k.w, k.h);
        c->matchWidthOrHeight = k.match;
        host.frame();
        EXPECT_NEAR(c->scaleFactor(), k.scale, 1e-4f) << k.w << "x" << k.h << " match " << k.match;
        // The root rectangle is in canvas units, so on a given screen it shrinks as the scale
        // grows; units times scale must come back to the screen's pixels.
        const Rect root = c->rectTransform()->rect();
        EXPECT_NEAR(root.width * k.scale, float(k.w), 1e-2f);
        const Rect r = panel->getComponent<RectTransform>()->screenRect();
        EXPECT_NEAR(r.x, 100 * k.scale, 1e-2f);
        EXPECT_NEAR(r.width, 200 * k.scale, 1e-2f);
    }
    // The screen size is shared state, so it is put back for later tests.
    rt::render::Screen::setSize(1280, 720);
}

TEST_F(Placement, RectOutsideAnyCanvasIsItsSizeDelta) {
    auto* g = rt::GameObject::create("Template");
    auto* r = g->addComponent<RectTransform>();
    // Full stretch would add the parent's size, but there is no parent rectangle here, so
    // sizeDelta alone remains.
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {30, 44};
    EXPECT_EQ(r->rect().height, 44);
    EXPECT_EQ(r->rect().width, 30);
}

}  // namespace

#include "runtime/ui/pass.h"

namespace {

// The UI pass places each element from its parent's rectangle handed down the walk; reading an
// element asks its chain instead. Both must give the same numbers to the bit, through plain
// objects, a nested canvas, stretched anchors and a resized screen, whether the frame only
// arranges (a locked mouse) or also lists what is where.
TEST_F(Placement, TheWalkDownPlacesAsTheChainUpReads) {
    auto* c = canvas();
    c->matchWidthOrHeight = 0.3f;  // a scale that is not a round number on the screens below
    auto* panel = box(c, "Panel", 37, 21, 611, 333);
    auto* pr = panel->getComponent<RectTransform>();
    // Ties the panel to the canvas size, so a new screen size changes the numbers down the whole
    // chain.
    pr->anchorMax = {0.9f, 0.7f};
    auto* plain = rt::GameObject::create("Plain");  // no rectangle: its children use the panel's
    plain->transform().setParent(&panel->transform(), false);
    auto* inner = rt::GameObject::create("Inner");
    inner->transform().setParent(&plain->transform(), false);
    auto* ir = inner->addComponent<RectTransform>();
    ir->anchorMin = {0.1f, 0.2f};
    ir->anchorMax = {0.8f, 0.9f};
    ir->pivot = {0.3f, 0.6f};
    ir->sizeDelta = {-13, -7};
    inner->addComponent<rt::ui::Image>();
    auto* nested = box(ir, "Nested", 3, 5, 0, 0);
    nested->addComponent<rt::ui::Canvas>();  // only switches its subtree
    auto* nr = nested->getComponent<RectTransform>();
    nr->anchorMax = {1, 1};
    auto* leaf = box(nr, "Leaf", 0, 0, 17, 19);
    auto* lr = leaf->getComponent<RectTransform>();
    lr->anchorMin = lr->anchorMax = {0.75f, 0.25f};
    lr->pivot = {0.25f, 0.9f};
    lr->anchoredPosition = {-4.5f, 2.25f};
    const std::pair<const char*, RectTransform*> elements[] = {{"Panel", pr}, {"Inner", ir}, {"Nested", nr}, {"Leaf", lr}};

    struct Case {
        const char* name;
        int w, h;
        bool locked;
    };
    const Case cases[] = {{"listing", 1280, 720, false}, {"arranging", 1280, 720, true},
                          {"listing, other screen", 1000, 777, false}, {"arranging, other screen", 1919, 1033, true}};
    for (const Case& k : cases) {
        rt::render::Screen::setSize(k.w, k.h);
        rt::input::Input::setCursorLocked(k.locked);
        // A fresh size in each case: a placement left over from the case before could not match.
        pr->sizeDelta += Vector2(7.3f, -3.1f);  // every element below moves with it
        host.frame();
        for (auto [name, r] : elements) {
            const Vector3 at = r->transform().localPosition();
            // The Transform holds what the pass wrote on its way down, while anchorReference is
            // asked afresh here. Exact comparison is the point: the same sums done in another
            // order can differ in the last bit, so a change to either path has to keep the
            // arithmetic alike.
            const Vector2 want = r->anchorReference() + r->anchoredPosition;
            EXPECT_EQ(at.x, want.x) << k.name << ": " << name;
            EXPECT_EQ(at.y, want.y) << k.name << ": " << name;
        }
        if (k.locked) continue;
        for (const rt::ui::Element& e : rt::ui::layoutPass())
            EXPECT_EQ(e.local, e.rect->localRect()) << k.name << ": " << e.rect->gameObject().name;
    }
    rt::input::Input::setCursorLocked(false);
    rt::render::Screen::setSize(1280, 720);
}

}  // namespace
