// The behaviour base: delayed actions against the time scale, tweens of its own object, and the
// sequences it keeps and kills.

#include "game/core/base.h"

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/ui/image.h"
#include "runtime/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks delays, tweens and sequences by counting frames of 0.1 seconds, so a duration of 0.2 is
// over after two of them. The fixture puts one Base on an object; tests start work on it, step the
// host, and then read the object's state, the list of sequences or the text the callbacks left.
// Members are built before the constructor body runs, so the Base already exists during the first
// frame. The time scale is shared by the whole runtime, and a change to it reaches the frame time
// only with the next frame.
class BaseTest : public ::testing::Test {
protected:
    BaseTest() { host.frame(); }  // as in a running game: the last frame time is known
    rt::app::HeadlessHost host{0.1f};
    rt::GameObject* object = rt::GameObject::create("Panel");
    Base* base = object->addComponent<Base>();
    std::string journal;
};

TEST_F(BaseTest, DelayActionCountsFrameTimesDown) {
    struct Case {
        float delay;
        bool timeIndependent;
        float timeScale;
        int runsOnFrame;  // 0: at once, -1: not within ten frames
    };
    const Case cases[] = {
        {0, false, 1, 1},       // the next frame, not now
        {-1, false, 1, 0},      // at once
        {0.25f, false, 1, 3},   // 0.25 - 0.1 (this frame) - 0.1 - 0.1 < 0
        {0, false, 0, -1},      // scaled time does not run while paused
        {0.25f, false, 0, -1},
        {0, true, 0, 1},        // real time does
        {0.25f, true, 0, 3},
    };
    for (const Case& c : cases) {
        rt::Time::setTimeScale(c.timeScale);
        host.frame();  // the frame time now follows the time scale
        // Stays -1 if the action never runs, which is also the value the table expects for that
        // outcome.
        int ranOn = -1;
        int frame = 0;
        base->DelayAction(c.delay, [&] { ranOn = frame; }, c.timeIndependent);
        while (ranOn < 0 && frame < 10) {
            // Raised before the frame is stepped, so the action reads the number of the frame it
            // runs in, or 0 when it runs inside DelayAction itself.
            ++frame;
            host.frame();
        }
        EXPECT_EQ(ranOn, c.runsOnFrame) << "delay " << c.delay << " independent " << c.timeIndependent << " scale "
                                        << c.timeScale;
        // A delay that did not run is still waiting and holds references to this pass's locals, so
        // it must be stopped before they go.
        base->stopAllRoutines();
    }
}

// While paused, each frame takes 0 off the delay, so a delay of 0 stays at 0 and never drops below
// it, however many frames pass.
TEST_F(BaseTest, PausedScaledDelayRunsOnceTimeResumes) {
    rt::Time::setTimeScale(0);
    host.frame();
    int runs = 0;
    base->DelayAction(0, [&] { ++runs; }, false);
    host.frames(30);
    EXPECT_EQ(runs, 0);
    rt::Time::setTimeScale(1);
    host.frame();  // the first frame of running time is counted down
    EXPECT_EQ(runs, 0);
    host.frame();
    EXPECT_EQ(runs, 1);
    // More frames show that the action is not repeated.
    host.frames(5);
    EXPECT_EQ(runs, 1);
}

TEST_F(BaseTest, ActivateAndDeactivateByName) {
    auto* other = rt::GameObject::create("Other")->addComponent<Base>();
    EXPECT_TRUE(other->callMethod("Deactivate"));
    EXPECT_FALSE(other->gameObject().activeSelf());
    other->Activate();
    EXPECT_TRUE(other->gameObject().activeSelf());
}

TEST_F(BaseTest, MoveTakesTheAnchoredPositionOfAUiRectangle) {
    auto* parent = rt::GameObject::create("Root");
    // The offset separates world from local coordinates: moving to y -20 in the world means a
    // local y of -30 under this parent.
    parent->transform().setPosition({0, 10, 0});
    object->transform().setParent(&parent->transform(), false);
    for (bool ui : {false, true}) {
        // The plain pass has to come first, because the rectangle added here stays on the object.
        if (ui) object->addComponent<rt::ui::RectTransform>();
        base->Move({30, -20, 5}, 0.2f);
        host.frames(2);
        if (ui) {
            // A rectangle is moved in two dimensions and relative to its parent, so the z of 5 is
            // dropped and the parent's height plays no part.
            EXPECT_EQ(object->getComponent<rt::ui::RectTransform>()->anchoredPosition, rt::Vector2(30, -20));
            EXPECT_EQ(base->GetPosition(), rt::Vector3(30, -20, 0));
            EXPECT_EQ(object->transform().localPosition(), rt::Vector3(30, -20, 0)) << "the transform follows the rect";
        } else {
            EXPECT_LT(glm::length(object->transform().position() - rt::Vector3(30, -20, 5)), 1e-4f) << "world position";
            object->transform().setLocalPosition({0, 0, 0});
        }
    }
}

// Without an image, reading gives 0, setting does nothing, and fading returns an inactive tween
// that a sequence still accepts. Once the image is there, the same calls work on its alpha.
TEST_F(BaseTest, FadeNeedsAnImageOnTheSameObject) {
    rt::LogCapture log;
    EXPECT_EQ(base->GetFade(), 0.0f);
    base->SetFade(0.5f);
    EXPECT_FALSE(base->Fade(1, 0.1f).isActive());
    base->Sequence(base->Fade(1, 0.1f));
    host.frames(2);
    EXPECT_TRUE(log.records().empty()) << "no image is not an error";

    auto* image = object->addComponent<rt::ui::Image>();
    base->SetFade(0.2f);
    EXPECT_FLOAT_EQ(image->color.a, 0.2f);
    EXPECT_FLOAT_EQ(base->GetFade(), 0.2f);
    base->Fade(0.9f, 0.1f);
    host.frame();
    EXPECT_FLOAT_EQ(base->GetFade(), 0.9f);
}

// The move takes two frames and the delay two more, so the callback writes "4". A second call
// would have added another digit.
TEST_F(BaseTest, SequenceOfTweensDelaysAndCallbacksUnlistsItselfAtTheEnd) {
    int frame = 0;
    rt::tween::Sequence s =
        base->Sequence(base->MoveX(2, 0.2f), base->Delay(0.2f), base->OnFinish([&] { journal += std::to_string(frame); }));
    EXPECT_EQ(base->sequences.size(), 1u);
    for (; frame < 6; ) {
        ++frame;
        host.frame();
    }
    EXPECT_EQ(journal, "4");
    EXPECT_FALSE(s.isActive());
    EXPECT_TRUE(base->sequences.empty());
}

TEST_F(BaseTest, KillSequencesNewestFirst) {
    for (bool complete : {false, true}) {
        journal.clear();
        // Both passes start from scale 1, whatever the pass before left behind.
        object->transform().setLocalScale({1, 1, 1});
        for (const char* name : {"A", "B", "C"})
            base->Sequence(base->Scale(2.0f, 1.0f)).onComplete([this, name] { journal += name; });
        host.frames(2);
        base->KillSequences(complete);
        EXPECT_EQ(journal, complete ? "CBA" : "");
        EXPECT_TRUE(base->sequences.empty());
        // Two frames into a one-second tween the scale is still short of 2. Completing jumps to
        // the end value; a plain kill leaves it where it was.
        EXPECT_EQ(object->transform().localScale().x < 2.0f, !complete) << complete;
        // Two seconds, longer than the tweens would have lasted, so a surviving sequence would
        // show itself.
        host.frames(20);
        EXPECT_EQ(journal, complete ? "CBA" : "") << "killed sequences never come back";
    }
}

// The completion callback adds a sequence while KillSequences is still at work. That new one must
// be neither killed nor dropped, so a loop that ran until the list was empty would fail here.
TEST_F(BaseTest, CompletingMayStartNewSequencesThatStayListed) {
    base->Sequence(base->Delay(1)).onComplete([this] { base->Sequence(base->Delay(1)); });
    base->KillSequences(true);
    ASSERT_EQ(base->sequences.size(), 1u);
    EXPECT_TRUE(base->sequences[0].isActive());
}

TEST_F(BaseTest, DisablingKillsSequencesWithoutCompleting) {
    struct Case {
        const char* how;
        void (*disable)(Base&);
    };
    const Case cases[] = {
        {"component disabled", [](Base& b) { b.setEnabled(false); }},
        {"object deactivated", [](Base& b) { b.gameObject().setActive(false); }},
        {"object destroyed", [](Base& b) { rt::destroy(&b.gameObject()); }},
    };
    for (const Case& c : cases) {
        auto* b = rt::GameObject::create("Button")->addComponent<Base>();
        // Destroying the object leaves the raw pointer dangling, so the Ref decides whether it may
        // still be read below.
        const rt::Ref<Base> alive(b);
        std::string done;
        rt::tween::Sequence s = b->Sequence(b->Scale(0.8f, 1.0f)).onComplete([&] { done = "completed"; });
        // Five seconds long, so it cannot end by itself within the test; the active count reaches
        // 0 only if both sequences are killed.
        b->Sequence(b->Delay(5));
        host.frames(2);
        c.disable(*b);
        host.frame();
        EXPECT_FALSE(s.isActive()) << c.how;
        EXPECT_EQ(done, "") << c.how;
        EXPECT_EQ(rt::tween::activeCount(), 0) << c.how;
        if (alive) {
            EXPECT_TRUE(b->sequences.empty()) << c.how;
            EXPECT_GT(b->transform().localScale().x, 0.8f) << c.how << ": left where it was";
        }
    }
}

// A derived behaviour that animates on real time and extends onDisable, as panels and buttons do.
struct Panel : Base {
    int disabled = 0;
    // Set on construction, so it holds before the first tween is made.
    Panel() { unscaledTweens = true; }
    // An override has to pass the call on, since the base version is what kills the sequences.
    void onDisable() override {
        ++disabled;
        Base::onDisable();
    }
};
// Inheriting the registration is what lets Base's methods be called by name on a Panel.
RT_COMPONENT(Panel) { t.inherit<Base>(); }

TEST_F(BaseTest, DerivedBehavioursKeepTheBaseMethodsAndItsDisable) {
    auto* p = rt::GameObject::create("Pause")->addComponent<Panel>();
    p->Sequence(p->Delay(5));
    EXPECT_TRUE(p->callMethod("KillSequences", std::array{rt::reflect::Value(false)}));
    EXPECT_TRUE(p->sequences.empty());
    // A fresh sequence, as the first was already killed by name and disabling needs something to
    // kill.
    p->Sequence(p->Delay(5));
    p->setEnabled(false);
    EXPECT_EQ(p->disabled, 1);
    EXPECT_TRUE(p->sequences.empty());
}

TEST_F(BaseTest, UnscaledTweensGoOnWhilePaused) {
    auto* p = rt::GameObject::create("Pause")->addComponent<Panel>();
    rt::Time::setTimeScale(0);
    int shown = 0;
    // 0.2 and 0.1 seconds make three frames of real time, so the callback has run exactly once
    // when the third ends.
    p->Sequence(p->Scale(0.8f, 0.2f), p->Delay(0.1f), p->OnFinish([&] { ++shown; }));
    p->Move({0, 5, 0}, 0.2f);
    base->Sequence(base->Scale(0.8f, 0.2f));
    host.frames(3);
    EXPECT_EQ(p->transform().localScale(), rt::Vector3(0.8f));
    EXPECT_EQ(p->transform().position(), rt::Vector3(0, 5, 0));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(object->transform().localScale(), rt::Vector3(1.0f)) << "a plain Base holds while paused";
}

}  // namespace
