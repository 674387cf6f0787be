// Buttons, sliders, toggles, pointer triggers, callback lists and the grid layout.

#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/widgets.h"
#include "ui_fixture.h"

namespace {

using rt::Vector2;
using rt::input::TouchPhase;
using rt::ui::CallArgument;
using rt::ui::Callback;
using Strings = std::vector<std::string>;
using Widgets = uitest::Ui;

// A target for callbacks by name.
class Receiver : public rt::Component {
public:
    // Each method appends its name and argument as text, and nothing clears the list, so a test
    // compares the whole history and a repeated or missing call shows up.
    std::vector<std::string> calls;
    void Ping() { calls.push_back("Ping"); }
    void SetQuality(int q) { calls.push_back("SetQuality " + std::to_string(q)); }
    // std::to_string writes a float with six decimals, so 0.375 is recorded as "Fill 0.375000".
    void Fill(float f) { calls.push_back("Fill " + std::to_string(f)); }
    void SetSceneName(std::string s) { calls.push_back("SetSceneName " + s); }
    void Mute(bool b) { calls.push_back(std::string("Mute ") + (b ? "true" : "false")); }
};

}  // namespace

// The strings registered here are the names a Callback's method field is matched with; "Nope" in
// the first test is deliberately not among them.
RT_COMPONENT(Receiver) {
    t.method("Ping", &Receiver::Ping)
        .method("SetQuality", &Receiver::SetQuality)
        .method("Fill", &Receiver::Fill)
        .method("SetSceneName", &Receiver::SetSceneName)
        .method("Mute", &Receiver::Mute);
}

namespace {

// Builds a callback without its constant: intValue, floatValue and stringValue keep their
// defaults, and the caller sets the one that matches the argument kind. With None the method is
// looked up as taking no arguments.
Callback call(Receiver* r, const char* method, CallArgument arg = CallArgument::None) {
    Callback c;
    c.target = r;
    c.method = method;
    c.argument = arg;
    return c;
}

// One list mixes all five argument kinds, so the recorded order shows both that the calls run in
// the order they were added and that each gets its own value.
TEST_F(Widgets, CallbackListCallsInOrderWithEachKindOfArgument) {
    auto* r = rt::GameObject::create("Settings")->addComponent<Receiver>();
    rt::ui::CallbackList list;
    list.calls.push_back(call(r, "Ping"));
    auto q = call(r, "SetQuality", CallArgument::Int);
    // The constant has to be set before push_back, which stores a copy; changing q afterwards
    // would not reach the list.
    q.intValue = 2;
    list.calls.push_back(q);
    auto f = call(r, "Fill", CallArgument::Float);
    f.floatValue = 0.375f;
    list.calls.push_back(f);
    auto s = call(r, "SetSceneName", CallArgument::String);
    s.stringValue = "World 1";
    list.calls.push_back(s);
    // EventValue stores no constant: the argument is whatever invoke is given, here true, hence
    // "Mute true".
    list.calls.push_back(call(r, "Mute", CallArgument::EventValue));
    int listened = 0;
    // Code listeners stand beside the named calls and run once per invoke, whatever the number of
    // calls.
    list.addListener([&](const rt::reflect::Value&) { ++listened; });
    list.invoke(rt::reflect::Value(true));
    EXPECT_EQ(r->calls, (Strings{"Ping", "SetQuality 2", "Fill 0.375000", "SetSceneName World 1", "Mute true"}));
    EXPECT_EQ(listened, 1);

    // The capture has to exist before bad.invoke() so that it sees the message. The text names the
    // target's object, its type, the method and the argument count.
    rt::LogCapture log;
    rt::ui::CallbackList bad;
    bad.calls.push_back(call(r, "Nope"));
    bad.calls.push_back(call(r, "Ping"));
    bad.invoke();
    EXPECT_EQ(log.count("UI callback on Settings: Receiver has no method Nope taking 0 arguments"), 1);
    // The last entry was "Mute true" before this invoke, so "Ping" at the end can only come from
    // the call after the failing one.
    EXPECT_EQ(r->calls.back(), "Ping") << "the rest go on";
}

// Two boxes share one rectangle, the button added last and so on top. The journal on the lower one
// would record any press that got through.
TEST_F(Widgets, ButtonClicksOnlyWhileInteractableAndAlwaysBlocks) {
    auto* c = canvas();
    auto* behind = box(c, "Behind", 100, 100, 200, 200);
    // Hover notes are switched off so that the journal holds presses, releases, clicks and drags
    // only, and an empty journal means that none of these arrived.
    journaled(behind)->hover = false;
    auto* g = box(c, "Button", 100, 100, 200, 200);
    auto* button = g->addComponent<rt::ui::Button>();
    auto* r = g->addComponent<Receiver>();
    button->onClick.calls.push_back(call(r, "Ping"));
    press(150, 150);
    // press() has already run a frame with the button held, so the pressed state and its tint can
    // be read here, before the release.
    EXPECT_EQ(button->state(), rt::ui::Button::State::Pressed);
    EXPECT_EQ(g->getComponent<rt::ui::Image>()->tint, button->pressedColor);
    release(150, 150);
    EXPECT_EQ(r->calls, Strings{"Ping"});
    // The pointer still lies over the button after the release, so it rests in Highlighted.
    EXPECT_EQ(button->state(), rt::ui::Button::State::Highlighted);

    button->interactable = false;
    press(150, 150);
    release(150, 150);
    EXPECT_EQ(r->calls, Strings{"Ping"}) << "no click";
    // The journal was last emptied in SetUp, so this covers the enabled click as well as the
    // disabled one: a button that is not interactable still takes the hit.
    EXPECT_EQ(take(), Strings{}) << "nothing behind it is reached";
    EXPECT_EQ(g->getComponent<rt::ui::Image>()->tint, button->disabledColor);
}

// The track runs from x = 100 to 300, so a pointer at x stands for (x - 100) / 200 of the range,
// limited to its ends.
TEST_F(Widgets, SliderFollowsThePointerAndIsSilentFromCode) {
    auto* c = canvas();
    auto* g = box(c, "Volume", 100, 100, 200, 20);
    auto* fill = box(g->getComponent<rt::ui::RectTransform>(), "Fill", 0, 0, 0, 0);
    auto* fr = fill->getComponent<rt::ui::RectTransform>();
    // Both anchors are at x = 0 and sizeDelta is zero, so the fill spans the track's height with
    // no width. The width checked below therefore comes from the slider.
    fr->anchorMax = {0, 1};
    auto* slider = g->addComponent<rt::ui::Slider>();
    slider->fillRect = fr;
    std::vector<float> seen;
    slider->onValueChanged.addListener([&](const rt::reflect::Value& v) {
        // -1 lies outside the slider's range at this point, so a value that failed to convert
        // would stand out in the list.
        double d = -1;
        v.toDouble(d);
        seen.push_back(float(d));
    });
    press(150, 110);  // a quarter along
    EXPECT_FLOAT_EQ(slider->getValue(), 0.25f);
    // (20 - 100) / 200 is -0.4, which is held at 0. The pointer has also left the box, yet the
    // slider that took the press goes on following it.
    mouseAt(20, 110);  // dragged past the start
    host.frame();
    EXPECT_EQ(slider->getValue(), 0.0f);
    // Releasing at the same spot changes no value, so the list stays at two entries.
    release(20, 110);
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.0f})) << "exactly 0 at the end";

    slider->setValue(0.5f);
    EXPECT_EQ(seen.size(), 2u) << "a value from code fires nothing";
    // The fill is placed during a frame, so its width is read only after one: 0.5 of 200 is 100.
    host.frame();
    EXPECT_FLOAT_EQ(fr->rect().width, 100) << "the fill follows the value";

    slider->minValue = 0, slider->maxValue = 100, slider->wholeNumbers = true;
    // 150 is over the new maximum and is held at 100.
    slider->setValue(150);
    EXPECT_EQ(slider->getValue(), 100);
    // (151 - 100) / 200 of 100 is 25.5. It becomes 26, which tells rounding from cutting off the
    // fraction, as that would give 25.
    press(151, 110);
    EXPECT_EQ(slider->getValue(), 26) << "whole numbers";
    release(151, 110);
}

// The test never sets isOn first: a new toggle is on, so the first click turns it off.
TEST_F(Widgets, ToggleFlipsOnClickAndShowsItsMark) {
    auto* c = canvas();
    auto* g = box(c, "Mute", 100, 100, 50, 50);
    // The mark covers the whole toggle, so the click at (120, 120) falls on both, and the toggle
    // above it in the hierarchy must still get it.
    auto* mark = box(g->getComponent<rt::ui::RectTransform>(), "Mark", 0, 0, 50, 50);
    auto* toggle = g->addComponent<rt::ui::Toggle>();
    toggle->graphic = mark->getComponent<rt::ui::Image>();
    auto* r = g->addComponent<Receiver>();
    toggle->onValueChanged.calls.push_back(call(r, "Mute", CallArgument::EventValue));
    press(120, 120);
    release(120, 120);
    EXPECT_FALSE(toggle->isOn);
    EXPECT_FALSE(mark->getComponent<rt::ui::Image>()->enabled());
    EXPECT_EQ(r->calls, Strings{"Mute false"});
    // Setting the state from code moves the mark at once, without a frame, but calls nothing: the
    // receiver still has its single entry.
    toggle->setIsOn(true);
    EXPECT_EQ(r->calls.size(), 1u);
    EXPECT_TRUE(mark->getComponent<rt::ui::Image>()->enabled());
}

TEST_F(Widgets, PointerTriggerMapsDownAndUpEvenWhenReleasedOutside) {
    auto* c = canvas();
    auto* g = box(c, "Grenade", 100, 100, 100, 100);
    auto* trigger = g->addComponent<rt::ui::PointerTrigger>();
    auto* r = g->addComponent<Receiver>();
    auto down = call(r, "SetQuality", CallArgument::Int);
    down.intValue = 1;
    // intValue is left at its default of 0, which is what tells the release from the press in the
    // recorded calls.
    auto up = call(r, "SetQuality", CallArgument::Int);
    trigger->onPointerDownEvent.calls.push_back(down);
    trigger->onPointerUpEvent.calls.push_back(up);
    // finger() only feeds the input and runs no frame, unlike press(), so each phase gets a frame
    // of its own to be handled separately.
    finger(0, TouchPhase::Began, 150, 150);
    host.frame();
    // (900, 600) is far outside the box, which ends at 200 both ways. The release still belongs to
    // the trigger that took the press.
    finger(0, TouchPhase::Moved, 900, 600);
    host.frame();
    finger(0, TouchPhase::Ended, 900, 600);
    host.frame();
    EXPECT_EQ(r->calls, (Strings{"SetQuality 1", "SetQuality 0"}));
}

TEST_F(Widgets, GridPlacesActiveChildrenInSiblingOrder) {
    // corners[i] belongs to the i-th visible tile, so the hidden one has no entry. The top row is
    // at y = 300 - 5 - 50 = 245 and the next at 245 - 50 - 20 = 175; columns start at 5 and step
    // by 110. Flexible stops at three because a fourth column would end at 435, past 400.
    // UpperRight reverses the order within the two-column block, which stays at the left padding.
    struct Case {
        const char* name;
        rt::ui::GridCorner corner;
        rt::ui::GridAxis axis;
        rt::ui::GridConstraint constraint;
        int count;
        std::vector<Vector2> corners;  // bottom-left of each cell, canvas pixels
    };
    using rt::ui::GridAxis;
    using rt::ui::GridConstraint;
    using rt::ui::GridCorner;
    // A 400 x 300 page at (0, 0); cells 100 x 50, spacing (10, 20), padding 5 left and 5 top.
    const Case cases[] = {
        {"three columns", GridCorner::UpperLeft, GridAxis::Horizontal, GridConstraint::FixedColumnCount, 3,
         {{5, 245}, {115, 245}, {225, 245}, {5, 175}}},
        {"two rows, down first", GridCorner::UpperLeft, GridAxis::Vertical, GridConstraint::FixedRowCount, 2,
         {{5, 245}, {5, 175}, {115, 245}, {115, 175}}},
        {"flexible fits three", GridCorner::UpperLeft, GridAxis::Horizontal, GridConstraint::Flexible, 0,
         {{5, 245}, {115, 245}, {225, 245}, {5, 175}}},
        {"from the upper right", GridCorner::UpperRight, GridAxis::Horizontal, GridConstraint::FixedColumnCount, 2,
         {{115, 245}, {5, 245}, {115, 175}, {5, 175}}},
        {"one row of four", GridCorner::UpperLeft, GridAxis::Horizontal, GridConstraint::FixedRowCount, 1,
         {{5, 245}, {115, 245}, {225, 245}, {335, 245}}},
    };
    auto* c = canvas();
    auto* page = box(c, "Page", 0, 0, 400, 300, false);
    auto* grid = page->addComponent<rt::ui::GridLayout>();
    grid->cellSize = {100, 50};
    grid->spacing = {10, 20};
    grid->padding = {5, 0, 5, 0};
    std::vector<rt::GameObject*> tiles;
    for (const char* n : {"T0", "T1", "Hidden", "T2", "T3"})
        tiles.push_back(box(page->getComponent<rt::ui::RectTransform>(), n, 0, 0, 10, 10));
    // An inactive child takes no cell, so T2 moves up into the third place.
    tiles[2]->setActive(false);
    // The scale must not disturb the cell position. With the pivot at the bottom left the scaled
    // tile keeps that corner; a centred pivot would shift it by 10 and 5 pixels.
    tiles[3]->transform().setLocalScale({0.8f, 0.8f, 1});
    tiles[3]->getComponent<rt::ui::RectTransform>()->pivot = {0, 0};
    // The same tiles are arranged again for each case. All four settings are replaced, so nothing
    // carries over from the case before.
    for (const Case& k : cases) {
        grid->startCorner = k.corner;
        grid->startAxis = k.axis;
        grid->constraint = k.constraint;
        grid->constraintCount = k.count;
        host.frame();
        const int shown[] = {0, 1, 3, 4};
        for (int i = 0; i < 4; ++i) {
            auto* r = tiles[size_t(shown[i])]->getComponent<rt::ui::RectTransform>();
            // rect() leaves out the tile's own scale, so the scaled tile also reports the full
            // cell. The 10 x 10 it was created with has been replaced by the cell size.
            EXPECT_EQ(r->rect().size(), Vector2(100, 50)) << k.name;
            // Tile 2 keeps its 0.8 scale about its own corner pivot.
            const rt::ui::Rect s = r->screenRect();
            // The canvas reference equals the screen size, so canvas pixels and screen pixels
            // agree. Only the corner is compared, because the scaled tile's screen size differs.
            EXPECT_NEAR(s.x, k.corners[size_t(i)].x, 1e-3f) << k.name << " tile " << i;
            EXPECT_NEAR(s.y, k.corners[size_t(i)].y, 1e-3f) << k.name << " tile " << i;
        }
    }
    // A clone added this frame is in place before the frame's hits.
    grid->constraint = GridConstraint::FixedColumnCount;
    grid->constraintCount = 3;
    grid->startCorner = GridCorner::UpperLeft;
    grid->startAxis = GridAxis::Horizontal;
    // The clone becomes the fifth visible child. In three columns that is the second row's middle
    // cell, from (115, 175) to (215, 225), which contains (120, 185).
    auto* clone = rt::instantiate(*tiles[0], &page->transform());
    clone->name = "Clone";
    // No frame runs after the clone is added, so the raycast itself has to bring the layout up to
    // date.
    EXPECT_EQ(rt::ui::EventSystem::raycast({120, 185})->gameObject().name, "Clone");
}

}  // namespace

#include "runtime/input/input.h"

namespace {

// Aiming with a locked mouse lists nothing under the pointer, but the layout still follows
// what the game changes: a grid re-arranges and an anchored position moves its transform.
TEST_F(Widgets, LayoutKeepsUpWhileTheMouseIsLocked) {
    // The first frame is laid out with one column, so A and B start one above the other. Two
    // columns put them on one row, which is why equal y values prove a new arrangement.
    auto* c = canvas();
    auto* page = box(c, "Page", 0, 0, 400, 300, false);
    auto* grid = page->addComponent<rt::ui::GridLayout>();
    grid->cellSize = {100, 50};
    grid->constraint = rt::ui::GridConstraint::FixedColumnCount;
    grid->constraintCount = 1;
    auto* a = box(page->getComponent<rt::ui::RectTransform>(), "A", 0, 0, 10, 10);
    auto* b = box(page->getComponent<rt::ui::RectTransform>(), "B", 0, 0, 10, 10);
    auto* label = box(c, "Label", 0, 0, 10, 10);
    host.frame();
    rt::input::Input::setCursorLocked(true);
    grid->constraintCount = 2;
    // Both positions are taken after the lock but before the next frame, so any difference comes
    // from a layout done while locked.
    const rt::Vector3 before = b->transform().localPosition();
    const rt::Vector3 labelBefore = label->transform().localPosition();
    label->getComponent<rt::ui::RectTransform>()->anchoredPosition += rt::Vector2(10, 0);
    host.frame();
    EXPECT_EQ(a->transform().localPosition().y, b->transform().localPosition().y) << "side by side now";
    EXPECT_NE(b->transform().localPosition(), before);
    EXPECT_NEAR(label->transform().localPosition().x - labelBefore.x, 10.0f, 1e-4f);
    // The lock is set through a static call rather than on the fixture, so it is given back here.
    // EXPECT checks do not return early, so this runs even when one fails.
    rt::input::Input::setCursorLocked(false);
}

}  // namespace

#include "runtime/data/loader.h"

namespace {

// Authored pictures and fonts that cannot be read stop the load, naming the file and the place.
TEST(AuthoredUi, MissingPicturesAndFontsAreRefusedWithTheirPath) {
    rt::app::HeadlessHost host;
    struct Case {
        const char* component;
        const char* path;
    };
    // Each component is spliced into the same one-object scene beside a Canvas, so the two cases
    // differ only in the asset that is absent.
    const Case cases[] = {{R"({"type": "Image", "fields": {"picture": {"asset": "ui/nowhere.png"}}})", "ui/nowhere.png"},
                          {R"({"type": "Text", "fields": {"font": {"asset": "fonts/nowhere.ttf"}}})", "fonts/nowhere.ttf"}};
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}, )") +
                                 c.component + "]}]}";
        // The scene comes from the string. The second argument is the scene name that the error
        // has to carry along with the asset's path.
        rt::data::BuildResult r = rt::data::buildSceneFromText(json, "scenes/menu.json");
        EXPECT_FALSE(r.ok()) << c.path;
        EXPECT_NE(r.error.find(c.path), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("scenes/menu.json"), std::string::npos) << r.error;
    }
}

}  // namespace

namespace {

// The level page: twelve tiles in a row inside a 400-pixel viewport that clips and scrolls.
class Scrolling : public uitest::Ui {
protected:
    rt::ui::RectTransform* content = nullptr;
    void SetUp() override {
        uitest::Ui::SetUp();
        auto* c = canvas();
        auto* view = box(c, "View", 100, 100, 400, 100);
        view->addComponent<rt::ui::RectMask>();
        auto* scroll = view->addComponent<rt::ui::ScrollArea>();
        // The page is 1200 wide in a 400 view, so it can travel 800: its left edge on the screen
        // runs from 100 down to -700.
        auto* page = box(view->getComponent<rt::ui::RectTransform>(), "Page", 0, 0, 1200, 100, false);
        content = page->getComponent<rt::ui::RectTransform>();
        scroll->content = content;
        auto* grid = page->addComponent<rt::ui::GridLayout>();
        grid->cellSize = {100, 100};
        grid->constraint = rt::ui::GridConstraint::FixedRowCount;
        grid->constraintCount = 1;
        for (int i = 0; i < 12; ++i) {
            std::string name = "Tile" + std::to_string(i);
            // Tap handles no drags, so a drag begun on a tile goes up to the scroll area while the
            // tile keeps its press and release.
            box(content, name.c_str(), 0, 0, 10, 10)->addComponent<uitest::Tap>();
        }
        // The tiles get their 100-pixel cells in this frame, so the first press of a test already
        // meets the final layout.
        host.frame();
    }
};

// The cases build on each other and their order matters, since the page stays where the last drag
// left it: 100 - 5 = 95, then 95 - 150 = -55. There the pointer at 150 is 205 into the page, hence
// Tile2. Next, -55 + 400 is held at 100, and 100 - 2000 at -700.
TEST_F(Scrolling, DragScrollsAndCancelsTheClickOfTheTileItStartedOn) {
    struct Case {
        float dx;
        float contentX;  // the page's left edge on the screen afterwards
        Strings events;
    };
    const Case cases[] = {
        {-5, 95, {"Tile0 down", "Tile0 up", "Tile0 click"}},        // a few pixels: still a tap
        {-150, -55, {"Tile0 down", "Tile0 up"}},                    // scrolled: no click
        {400, 100, {"Tile2 down", "Tile2 up"}},                     // kept at the start
        {-2000, -700, {"Tile0 down", "Tile0 up"}},                  // kept at the end
    };
    for (const Case& k : cases) {
        press(150, 150);
        // The move gets a frame of its own while the button is held, so it arrives as a drag
        // before the release.
        mouseAt(150 + k.dx, 150);
        host.frame();
        release(150 + k.dx, 150);
        EXPECT_NEAR(content->screenRect().x, k.contentX, 1e-3f) << k.dx;
        EXPECT_EQ(take(), k.events) << k.dx;
    }
}

TEST_F(Scrolling, TilesOutsideTheViewportTakeNoHits) {
    // 450 is 350 into the page, in Tile3, and still inside the viewport, which ends at x = 500.
    EXPECT_EQ(rt::ui::EventSystem::raycast({450, 150})->gameObject().name, "Tile3");
    EXPECT_EQ(rt::ui::EventSystem::raycast({550, 150}), nullptr) << "Tile4 lies there, clipped away";
}

}  // namespace
