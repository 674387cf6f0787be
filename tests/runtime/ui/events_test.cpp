// Pointer events: what is hit, who gets down, up, click, drag, enter and exit, and in which
// order, for the mouse and for fingers.

#include "runtime/core/time.h"
#include "runtime/ui/text.h"
#include "ui_fixture.h"

namespace {

using rt::input::TouchPhase;
using Strings = std::vector<std::string>;
using Events = uitest::Ui;

// Boxes overlap in pairs, so a point inside a pair shows which rule picks the winner. Sort order
// comes first: HighBox (5) beats LowTop (0), though LowTop was made later. With equal orders the
// later canvas wins: x = 170 lies in both LowBox (100 to 200) and LaterBox (150 to 250) and gives
// LaterBox.
TEST_F(Events, TopmostHitAcrossCanvasesAndSiblings) {
    auto* low = canvas("Low", 0);
    auto* high = canvas("High", 5);
    auto* later = canvas("Later", 0);
    box(low, "LowBox", 100, 100, 100, 100);
    box(later, "LaterBox", 150, 100, 100, 100);
    box(high, "HighBox", 400, 100, 100, 100);
    box(low, "LowTop", 400, 100, 100, 100);
    auto* first = box(later, "First", 600, 100, 100, 100);
    box(later, "Second", 600, 100, 100, 100);
    auto* off = box(later, "NoHits", 800, 100, 100, 100);
    off->getComponent<rt::ui::Image>()->raycastTarget = false;
    box(low, "Under", 800, 100, 100, 100);
    auto* clear = box(later, "Clear", 1000, 100, 100, 100);
    clear->getComponent<rt::ui::Image>()->color.a = 0;
    host.frame();

    struct Case {
        float x, y;
        const char* hit;  // null: nothing
    };
    const Case cases[] = {
        {120, 120, "LowBox"},  {170, 120, "LaterBox"}, {450, 150, "HighBox"}, {650, 150, "Second"},
        {850, 150, "Under"},   {1050, 150, "Clear"},   {50, 50, nullptr},
    };
    auto hitName = [](float x, float y) -> std::string {
        auto* g = rt::ui::EventSystem::raycast({x, y});
        return g ? g->gameObject().name : "none";
    };
    for (const Case& c : cases) EXPECT_EQ(hitName(c.x, c.y), c.hit ? c.hit : "none") << c.x << ", " << c.y;

    // First becomes the last sibling. No frame runs before the raycast, so the hit test must read
    // the hierarchy as it stands now.
    first->transform().setSiblingIndex(first->transform().parent()->childCount() - 1);
    EXPECT_EQ(hitName(650, 150), "First") << "sibling order is hit order";
    high->setEnabled(false);
    EXPECT_EQ(hitName(450, 150), "LowTop") << "a disabled canvas takes no hits";
    EXPECT_TRUE(high->gameObject().activeSelf());
    // Now below Low's 0, so the point that gave LaterBox gives LowBox.
    later->sortOrder = -1;
    EXPECT_EQ(hitName(170, 120), "LowBox");
}

// The three parts share one pointer: where it rests after one part decides whether the next begins
// with an enter. The press target is kept from down to up and gets the drag and the up wherever
// the pointer goes; a click also needs the release to be over it.
TEST_F(Events, MouseClickAndReleaseElsewhere) {
    auto* c = canvas();
    auto* a = box(c, "A", 100, 100, 100, 100);
    auto* b = box(c, "B", 300, 100, 100, 100);
    journaled(a);
    journaled(b);
    press(150, 150);
    release(160, 140);
    EXPECT_EQ(take(), (Strings{"A enter", "A down", "A drag", "A up", "A click"})) << "the pointer may move inside";

    // The pointer is still inside A from the release at (160, 140), so no second enter comes.
    press(150, 150);
    mouseAt(350, 150);
    host.frame();
    release(350, 150);
    EXPECT_EQ(take(), (Strings{"A down", "A exit", "B enter", "A drag", "A up"}))
        << "up goes to the press target, over B; no click anywhere";

    press(350, 150);
    release(700, 600);
    EXPECT_EQ(take(), (Strings{"B down", "B exit", "B drag", "B up"})) << "released outside every rect";
}

TEST_F(Events, DownAndUpInOnePollStillClick) {
    auto* c = canvas();
    journaled(box(c, "A", 100, 100, 100, 100));
    mouseAt(150, 150);
    // Both edges are fed before one frame, so the button is already up when the frame looks; a
    // check of its current state alone would miss the click. Without movement there is no drag.
    rt::input::InputFeed::mouseButton(0, true);
    rt::input::InputFeed::mouseButton(0, false);
    host.frame();
    EXPECT_EQ(take(), (Strings{"A enter", "A down", "A up", "A click"}));
}

TEST_F(Events, HoverChangesSendExitsBeforeEnters) {
    auto* c = canvas();
    auto* a = box(c, "A", 100, 100, 100, 100);
    // Placed from A's corner, so it covers 110 to 130 on screen and (115, 115) is inside both.
    auto* icon = box(a->getComponent<rt::ui::RectTransform>(), "Icon", 10, 10, 20, 20);
    auto* b = box(c, "B", 200, 100, 100, 100);
    journaled(a);
    journaled(icon);
    journaled(b);
    struct Step {
        float x, y;
        Strings events;
    };
    // Hover covers the hit element and its ancestors: moving from A onto Icon keeps A hovered, and
    // moving back brings no second A enter.
    const Step steps[] = {
        {150, 150, {"A enter"}},
        {115, 115, {"Icon enter"}},           // onto its own child: nothing to A
        {150, 150, {"Icon exit"}},
        {250, 150, {"A exit", "B enter"}},    // straight from A to B
        {250, 150, {}},                       // still: nothing new
        {50, 50, {"B exit"}},
    };
    for (const Step& s : steps) {
        mouseAt(s.x, s.y);
        host.frame();
        EXPECT_EQ(take(), s.events) << s.x << ", " << s.y;
    }
    // A panel that opens under a still pointer gets its enter at the next frame.
    mouseAt(250, 150);
    // B is hidden before a frame sees the move, so the pointer comes to rest over nothing and the
    // later enter is due to B appearing, not to motion.
    b->setActive(false);
    host.frame();
    take();
    b->setActive(true);
    host.frame();
    EXPECT_EQ(take(), Strings{"B enter"});
}

TEST_F(Events, TapsOnAChildBubbleToTheFirstHandler) {
    auto* c = canvas();
    auto* button = box(c, "Button", 100, 100, 200, 100);
    auto* label = box(button->getComponent<rt::ui::RectTransform>(), "Label", 0, 0, 200, 100, false);
    label->addComponent<rt::ui::Text>()->text = "Play";
    // Label has no journal, so events that hit it climb to the button. Hover is switched off to
    // leave the press events alone in the list.
    auto* j = journaled(button);
    j->hover = false;
    press(150, 150);
    release(150, 150);
    EXPECT_EQ(take(), (Strings{"Button down", "Button up", "Button click"}));
    EXPECT_EQ(rt::ui::EventSystem::raycast({150, 150})->gameObject().name, "Label");
}

TEST_F(Events, FingersAreIndependentPointers) {
    auto* c = canvas();
    auto* pad = box(c, "Pad", 0, 0, 400, 400);
    auto* fire = box(c, "Fire", 900, 100, 200, 200);
    journaled(pad);
    journaled(fire);
    finger(1, TouchPhase::Began, 100, 100);
    finger(2, TouchPhase::Began, 1000, 200);
    host.frame();
    EXPECT_EQ(take(), (Strings{"Pad enter #1", "Pad down #1", "Fire enter #2", "Fire down #2"}));
    // Finger 1 keeps the pad as its press target, so the drag still goes there from outside, with
    // 600 - 100 = 500 as its x delta.
    finger(1, TouchPhase::Moved, 600, 100);  // drags off the pad, past its edge
    host.frame();
    EXPECT_EQ(take(), (Strings{"Pad exit #1", "Pad drag #1"}));
    EXPECT_EQ(pad->getComponent<uitest::Journal>()->lastDelta, rt::Vector2(500, 0));
    finger(2, TouchPhase::Ended, 1000, 200);
    host.frame();
    EXPECT_EQ(take(), (Strings{"Fire up #2", "Fire click #2", "Fire exit #2"})) << "up, click, then exit";
    finger(1, TouchPhase::Ended, 600, 100);
    host.frame();
    EXPECT_EQ(take(), (Strings{"Pad up #1"}));
}

// A press belongs to its finger, not to the pad: a second down arrives while the first is held,
// and lifting finger 1 leaves finger 2's press and click intact.
TEST_F(Events, TwoFingersOnOnePadEachGetDownAndUp) {
    auto* c = canvas();
    auto* pad = box(c, "Pad", 0, 0, 400, 400);
    journaled(pad)->hover = false;
    finger(1, TouchPhase::Began, 100, 100);
    host.frame();
    finger(2, TouchPhase::Began, 200, 200);
    host.frame();
    finger(1, TouchPhase::Ended, 100, 100);
    host.frame();
    finger(2, TouchPhase::Ended, 200, 200);
    host.frame();
    EXPECT_EQ(take(), (Strings{"Pad down #1", "Pad down #2", "Pad up #1", "Pad click #1", "Pad up #2", "Pad click #2"}));
}

TEST_F(Events, TapShorterThanAFrameIsWhole) {
    auto* c = canvas();
    journaled(box(c, "Grenade", 100, 100, 100, 100));
    finger(3, TouchPhase::Began, 150, 150);
    finger(3, TouchPhase::Ended, 150, 150);
    // Three frames are taken together, so the test fixes the order of the events but not the frame
    // in which each one comes.
    host.frames(3);
    EXPECT_EQ(take(), (Strings{"Grenade enter #3", "Grenade down #3", "Grenade up #3", "Grenade click #3",
                               "Grenade exit #3"}));
}

TEST_F(Events, HiddenPressTargetGetsItsUpAtOnce) {
    auto* c = canvas();
    auto* panel = box(c, "Panel", 0, 0, 600, 600, false);
    auto* fire = box(panel->getComponent<rt::ui::RectTransform>(), "Fire", 100, 100, 100, 100);
    journaled(fire)->hover = false;
    finger(1, TouchPhase::Began, 150, 150);
    host.frame();
    // Hiding the parent takes Fire out too: the press ends with an up at the next frame, while the
    // finger is still down, and gives no click.
    panel->setActive(false);
    host.frame();
    EXPECT_EQ(take(), (Strings{"Fire down #1", "Fire up #1"}));
    // Fire is back under the finger before it lifts, which would expose a press that was still
    // remembered.
    panel->setActive(true);
    finger(1, TouchPhase::Ended, 150, 150);
    host.frames(2);
    EXPECT_EQ(take(), Strings{}) << "nothing more when the finger lifts";
}

TEST_F(Events, DisabledCanvasStillDeliversTheUpOfAPress) {
    auto* c = canvas();
    journaled(box(c, "Stick", 100, 100, 100, 100))->hover = false;
    finger(1, TouchPhase::Began, 150, 150);
    host.frame();
    // The canvas goes and the finger lifts before the same frame. The up follows the remembered
    // press target, not a new hit test; a click would need a hit.
    c->setEnabled(false);
    finger(1, TouchPhase::Ended, 150, 150);
    host.frame();
    EXPECT_EQ(take(), (Strings{"Stick down #1", "Stick up #1"}));
}

TEST_F(Events, LockedCursorSendsNothingFromTheMouse) {
    auto* c = canvas();
    journaled(box(c, "A", 100, 100, 100, 100));
    rt::input::Input::setCursorLocked(true);
    press(150, 150);
    release(150, 150);
    EXPECT_EQ(take(), Strings{});
    // The cursor is still locked; this flag alone lets the mouse through. The enter shows that the
    // locked frames recorded no hover.
    rt::ui::EventSystem::mouseWhileLocked = true;
    press(150, 150);
    EXPECT_EQ(take(), (Strings{"A enter", "A down"}));
}

TEST_F(Events, EventsRunAtTimeScaleZero) {
    auto* c = canvas();
    journaled(box(c, "Resume", 100, 100, 100, 100))->hover = false;
    rt::Time::setTimeScale(0);
    press(150, 150);
    release(150, 150);
    EXPECT_EQ(take(), (Strings{"Resume down", "Resume up", "Resume click"}));
    // The time scale is shared state, so it is put back for later tests.
    rt::Time::setTimeScale(1);
}

}  // namespace

#include "runtime/core/scene_manager.h"

namespace {

// A scene load releases every press (the held button hears its up) and forgets every hover.
TEST_F(Events, SceneLoadReleasesPressesAndDropsHovers) {
    // The entry's builder does nothing, so loading index 0 adds no objects that could take the
    // finger.
    rt::SceneManager::setBuildList({{"Menu", "", [] {}}});
    auto* c = canvas();
    journaled(box(c, "Fire", 100, 100, 100, 100));
    finger(1, TouchPhase::Began, 150, 150);
    host.frame();
    rt::SceneManager::loadScene(0);
    host.frame();
    EXPECT_EQ(take(), (Strings{"Fire enter #1", "Fire down #1", "Fire up #1"}));
    finger(1, TouchPhase::Ended, 150, 150);
    host.frames(2);
    EXPECT_EQ(take(), Strings{});
    rt::SceneManager::setBuildList({});
}

}  // namespace
