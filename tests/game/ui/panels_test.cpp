// Panels: when their hooks run against real and game time, what cancels what, that the manager
// subscribes hidden panels, and the touch buttons' animations.

#include "game/ui/base_button.h"
#include "game/ui/base_text.h"
#include "game/ui/game_screens.h"
#include "tests/game/ui/ui_fixture.h"

namespace {

using Kestrune::Events;
using Calls = std::vector<std::string>;

// Writes down each hook as it runs. The tests compare the whole list, so an extra call or a wrong
// order fails as surely as a missing one.
class Probe : public CanvasElement {
public:
    Calls calls;
    void OnStartShowing() override { calls.push_back("start showing"); }
    void OnFinishShowing() override { calls.push_back("finish showing"); }
    void OnStartHiding() override { calls.push_back("start hiding"); }
    void OnFinishHiding() override { calls.push_back("finish hiding"); }
};

class Panels : public uitest::LevelCanvas {
protected:
    // The default step is 0.1 s, which lets the tests count delays in frames: five frames make 0.5
    // s.
    explicit Panels(float frameTime = 0.1f) : LevelCanvas(frameTime) {}
    // With active false the panel starts hidden and has not woken when the test first calls it.
    Probe* probe(float showTime, float hideTime, bool active = true) {
        auto* g = element("Panel", 640, 360, 200, 200, nullptr, active);
        auto* p = g->addComponent<Probe>();
        p->showTime = showTime;
        p->hideTime = hideTime;
        return p;
    }
};

TEST_F(Panels, ShowWithNoDelayFinishesOnTheNextFrameNotTheSame) {
    Probe* p = probe(0, 0, false);
    host.frame();
    // Show switches the panel on and runs the start hook before it returns. The finish hook waits
    // for the next frame even when the delay is zero.
    p->Show();
    EXPECT_TRUE(p->gameObject().activeSelf());
    EXPECT_EQ(p->calls, Calls{"start showing"});
    host.frame();
    EXPECT_EQ(p->calls, (Calls{"start showing", "finish showing"}));
}

TEST_F(Panels, HideDelayCountsRealTimeWhileTheGameIsPaused) {
    Probe* p = probe(0, 0.5f);
    host.frame();
    // At time scale 0 game time stands still, so a delay counted in game time would never end and
    // the panel would stay.
    rt::Time::setTimeScale(0);
    p->Hide();
    host.frames(4);  // 0.4 s of real time, none of game time
    EXPECT_TRUE(p->gameObject().activeSelf());
    EXPECT_EQ(p->calls, Calls{"start hiding"});
    // Six frames make 0.6 s, past the 0.5 s delay. The fifth, which falls right on the limit, is
    // not checked.
    host.frames(2);
    EXPECT_FALSE(p->gameObject().activeSelf());
    EXPECT_EQ(p->calls, (Calls{"start hiding", "finish hiding"}));
}

TEST_F(Panels, HideOnAHiddenPanelCallsNothing) {
    Probe* p = probe(0, 0, false);
    // Both ways of hiding run on the same hidden panel, with a frame after each so that a finish
    // hook put off to the next frame would be caught too.
    for (auto hide : {&CanvasElement::Hide, &CanvasElement::InstantHide}) {
        (p->*hide)();
        host.frame();
    }
    EXPECT_TRUE(p->calls.empty());
}

TEST_F(Panels, ShowDuringTheHideDelayKeepsThePanelAndNeverFinishesHiding) {
    Probe* p = probe(0, 0.5f);
    host.frame();
    p->Hide();
    host.frame();
    p->Show();
    // The hide was 0.1 s into its 0.5 s when Show came. Ten more frames make a full second, so a
    // hide that had not been cancelled would have ended by now.
    host.frames(10);
    EXPECT_TRUE(p->gameObject().activeSelf());
    EXPECT_EQ(p->calls, (Calls{"start hiding", "start showing", "finish showing"}));
}

TEST_F(Panels, HideDuringTheShowDelayCancelsFinishShowing) {
    Probe* p = probe(0.5f, 0, false);
    p->Show();
    host.frame();
    p->Hide();
    // A full second again, twice the show delay: a finish still waiting from the Show would have
    // been recorded between or after the hiding calls.
    host.frames(10);
    EXPECT_FALSE(p->gameObject().activeSelf());
    EXPECT_EQ(p->calls, (Calls{"start showing", "start hiding", "finish hiding"}));
}

TEST_F(Panels, InstantFormsSkipTheDelays) {
    Probe* p = probe(5, 5, false);
    // The delays are 5 s and no frame is stepped, so all four hooks must run inside the two calls,
    // each start before its finish.
    p->InstantShow();
    p->InstantHide();
    EXPECT_FALSE(p->gameObject().activeSelf());
    EXPECT_EQ(p->calls, (Calls{"start showing", "finish showing", "start hiding", "finish hiding"}));
}

// The pause screen starts hidden: it has never woken, yet GamePaused shows it, and the resume
// event hides it again.
TEST_F(Panels, TheManagerSubscribesPanelsThatStartHidden) {
    auto* screen = element("Pause", 640, 360, 1280, 720, nullptr, false);
    Pause* pause = screen->addComponent<Pause>();
    CanvasManager* manager = manage();
    ASSERT_EQ(manager->canvasElements.size(), 1u);
    EXPECT_EQ(manager->canvasElements[0].get(), pause);
    host.frame();
    Events::GamePaused.Call();
    EXPECT_TRUE(screen->activeSelf());
    Events::GameResumed.Call();
    host.frame();
    EXPECT_FALSE(screen->activeSelf());
}

TEST_F(Panels, TheManagerGoingTakesThePanelsSubscriptionsWithIt) {
    auto* screen = element("Pause", 640, 360, 1280, 720, nullptr, false);
    screen->addComponent<Pause>();
    manage();
    // Counted after manage(), so the Pause panel's own subscription is included. The test compares
    // a difference, which keeps other subscribers to the same event out of the result.
    const size_t before = Events::GamePaused.subscriberCount();
    rt::destroy(root);
    // The frame lets the destruction take effect before the subscribers are counted again.
    host.frame();
    EXPECT_EQ(Events::GamePaused.subscriberCount(), before - 1);
}

// ---- buttons ------------------------------------------------------------------------------------

class Buttons : public Panels {
protected:
    // At 60 frames a second the button's 0.1 s animation spans six frames, so a test can look at
    // it halfway. The 0.1 s step of Panels would jump over it in one.
    Buttons() : Panels(1.0f / 60.0f) {}
};

// A press and release a frame apart, at time scale 0 as on the pause screen: the button shrinks
// toward 0.8 and comes back to exactly 1 within 0.1 s of the release.
TEST_F(Buttons, AQuickPressOfAScaleButtonEndsAtExactlyOne) {
    auto* g = element("Button", 640, 360, 200, 80);
    image(g);
    auto* button = g->addComponent<BaseButtonScale>();
    int clicks = 0;
    button->onClick.addListener([&](const rt::reflect::Value&) { ++clicks; });
    host.frame();
    rt::Time::setTimeScale(0);
    rt::input::InputFeed::mousePosition({640, 360});
    rt::input::InputFeed::mouseButton(0, true);
    // Two frames are about 0.03 s, too short to reach 0.8, so the scale must be strictly between
    // the two ends.
    host.frames(2);
    const float pressed = g->transform().localScale().x;
    EXPECT_LT(pressed, 1.0f);
    EXPECT_GT(pressed, 0.8f);
    rt::input::InputFeed::mouseButton(0, false);
    host.frames(7);  // 0.1 s and a frame
    EXPECT_EQ(g->transform().localScale(), rt::Vector3(1.0f));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Panels, ColourAndPictureButtonsShowThePressAndComeBack) {
    auto* a = element("Colour", 300, 360, 200, 80);
    rt::ui::Image* tinted = image(a);
    // Nothing else tells the button its resting colour: it has to take it from the image and bring
    // it back after the release.
    tinted->color = {0.2f, 0.4f, 0.6f, 1};
    a->addComponent<BaseButtonColor>();
    // Its pictures are set before it wakes, as a scene does.
    auto* b = element("Picture", 900, 360, 200, 80, nullptr, false);
    rt::ui::Image* pictured = image(b);
    auto* swap = b->addComponent<BaseButtonImage>();
    // The two empty textures are only told apart by address.
    rt::render::Texture2D normal, pressed;
    swap->normalimage = &normal;
    swap->pressedImage = &pressed;
    b->setActive(true);
    host.frame();
    EXPECT_EQ(pictured->picture.get(), &normal);

    press(300, 360);
    host.frames(3);
    // The pressed grey replaces the image's colour and does not multiply it: 0.2 x 200/255 would
    // give about 0.16 in red, not 0.78.
    EXPECT_EQ(tinted->color, (rt::Color{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1}));
    release(300, 360);
    host.frames(3);
    EXPECT_EQ(tinted->color, (rt::Color{0.2f, 0.4f, 0.6f, 1}));

    press(900, 360);
    // Unlike the colour, the picture is checked without extra frames for a fade: it is swapped
    // with the press and swapped back with the release.
    EXPECT_EQ(pictured->picture.get(), &pressed);
    release(900, 360);
    EXPECT_EQ(pictured->picture.get(), &normal);
}

TEST_F(Panels, ScaleShowOvershootsAndSettlesFadeShowRisesFromNothing) {
    auto* g = element("Button", 640, 360, 200, 80);
    image(g);
    auto* button = g->addComponent<BaseButton>();
    host.frame();
    button->AnimateScaleShow(0.5f);
    // The scale drops to zero inside the call, so the button cannot flash at full size for a frame
    // before it grows.
    EXPECT_EQ(g->transform().localScale(), rt::Vector3(0.0f));
    // The overshoot exists only partway through, so the largest scale is kept over all the frames.
    // Six frames make 0.6 s, past the 0.5 s of the animation, and the end must be exactly 1.
    float most = 0;
    for (int i = 0; i < 6; ++i) {
        host.frame();
        most = std::max(most, g->transform().localScale().x);
    }
    EXPECT_GT(most, 1.0f);
    EXPECT_EQ(g->transform().localScale(), rt::Vector3(1.0f));

    button->AnimateFadeShow(0.5f);
    EXPECT_EQ(button->GetFade(), 0.0f);
    host.frames(6);
    EXPECT_EQ(button->GetFade(), 1.0f);
}

TEST_F(Panels, RaycastTargetIsTheImagesHitFlag) {
    auto* g = element("Button", 640, 360, 200, 80);
    image(g);
    auto* button = g->addComponent<BaseButton>();
    int clicks = 0;
    button->onClick.addListener([&](const rt::reflect::Value&) { ++clicks; });
    host.frame();
    // With the flag off, a press on the middle of the button must not click it. The same press
    // after switching it on proves that the position was right and that the flag made the
    // difference.
    button->SetRaycastTarget(false);
    EXPECT_FALSE(button->IsRaycaseTarget());
    press(640, 360);
    release(640, 360);
    EXPECT_EQ(clicks, 0);
    button->SetRaycastTarget(true);
    press(640, 360);
    release(640, 360);
    EXPECT_EQ(clicks, 1);
}

// ---- text ---------------------------------------------------------------------------------------

TEST_F(Panels, TypedTextKeepsItsTagsWholeAndEndsOnTheTarget) {
    auto* g = element("Label", 640, 360, 400, 80);
    auto* text = g->addComponent<rt::ui::Text>();
    text->setText("old words");
    auto* helper = g->addComponent<BaseText>();
    host.frame();
    ASSERT_EQ(helper->GetTextComponent(), text);
    helper->SetText(42);
    EXPECT_EQ(text->text, "42");
    helper->TweenText("<b>Level</b> 3", 1.0f);
    std::vector<std::string> seen;
    // Eleven frames make 1.1 s, just past the one second of typing, so the last text seen must be
    // the whole target.
    for (int i = 0; i < 11; ++i) {
        host.frame();
        seen.push_back(text->text);
    }
    EXPECT_EQ(seen.back(), "<b>Level</b> 3");
    for (const std::string& s : seen) {
        // A tag is never cut: every '<' has its '>'.
        EXPECT_EQ(std::count(s.begin(), s.end(), '<'), std::count(s.begin(), s.end(), '>')) << s;
        EXPECT_EQ(s.find("old"), std::string::npos) << s;
    }
    // After 0.3 s the text must still be incomplete; this rules out a tween that puts the whole
    // target in at once.
    EXPECT_NE(seen[2], seen.back());
}

}  // namespace
