// The small parts of the level flow: the grenade count on the grenade button, the switch of the
// player's controls canvas and the fill animation.

#include "game/meta/fill_amount_lerp.h"
#include "game/meta/grenade_counter.h"
#include "game/meta/player_canvas_control.h"
#include "runtime/ui/canvas.h"
#include "runtime/ui/image.h"
#include "tests/game/meta/flow_fixture.h"

namespace {

TEST_F(FlowTest, TheGrenadeCountRunsOutOpensTheShopAndAPurchaseRefillsIt) {
    SetBalance(150);
    GamePlayManager* flow = MakeFlow();
    rt::GameObject* button = rt::GameObject::create("Grenade button");
    button->setActive(false);
    GrenadeCounter* counter = button->addComponent<GrenadeCounter>();
    rt::GameObject* overlay = Panel("Overlay");
    counter->overlayButton = overlay;
    counter->counterText = Label("Count");
    button->setActive(true);
    const rt::ui::Text* count = counter->counterText.get();

    Kestrune::Events::GrenadeFinishThrowRequest.Call();
    EXPECT_EQ(count->text, "1");
    EXPECT_FALSE(overlay->activeSelf());
    EXPECT_FALSE(grenadesPanel->activeSelf());
    Kestrune::Events::GrenadeFinishThrowRequest.Call();
    EXPECT_EQ(count->text, "0");
    EXPECT_TRUE(overlay->activeSelf());
    EXPECT_TRUE(grenadesPanel->activeSelf());
    EXPECT_TRUE(topMenu->activeSelf());

    flow->BuyGrenades();
    EXPECT_EQ(Balance(), 50);
    EXPECT_EQ(counter->totalGrenade, 2);
    EXPECT_EQ(count->text, "2");
    EXPECT_FALSE(overlay->activeSelf());
    EXPECT_FALSE(grenadesPanel->activeSelf());

    // Disabled, it neither counts nor refills.
    counter->setEnabled(false);
    Kestrune::Events::GrenadeFinishThrowRequest.Call();
    Shooter::Events::onGrenadePurchased.Invoke();
    EXPECT_EQ(count->text, "2");
    EXPECT_EQ(Shooter::Events::onGrenadePurchased.size(), 0u);
    counter->setEnabled(true);
    Kestrune::Events::GrenadeFinishThrowRequest.Call();
    EXPECT_EQ(count->text, "1");
}

TEST_F(FlowTest, ThePlayerCanvasIsSwitchedWhileItsObjectStaysActive) {
    GamePlayManager* flow = MakeFlow();
    rt::GameObject* controls = rt::GameObject::create("Controls");
    rt::ui::Canvas* canvas = controls->addComponent<rt::ui::Canvas>();
    controls->addComponent<PlayerCanvasControl>();
    Shooter::Events::onBulletsEmpty.Invoke();
    EXPECT_FALSE(canvas->enabled());
    EXPECT_TRUE(controls->activeSelf());
    flow->ResumeGame();
    EXPECT_TRUE(canvas->enabled());
    // The slot is assigned: one controls canvas answers, and it keeps the slot when disabled.
    controls->getComponent<PlayerCanvasControl>()->setEnabled(false);
    flow->HidePlayerCanvas();
    EXPECT_FALSE(canvas->enabled());
    EXPECT_EQ(Shooter::Events::PlayerCanvasToggle.size(), 1u);
}

TEST_F(FlowTest, TheFillGoesFromTheLastWrittenValueAndKeepsARunningClock) {
    rt::GameObject* bar = rt::GameObject::create("Bar");
    rt::ui::Image* image = bar->addComponent<rt::ui::Image>();
    image->type = rt::ui::ImageType::Filled;
    FillAmountLerp* fill = bar->addComponent<FillAmountLerp>();
    host.frame();
    const float dt = rt::Time::deltaTime();
    ASSERT_GT(dt, 0);
    fill->Fill(1);
    // Half way: f is the share of the duration gone.
    const int half = int(std::lround(0.25 / dt));
    for (int i = 0; i < half; ++i) host.frame();
    EXPECT_NEAR(image->fillAmount, half * dt / 0.5f, 1e-4);
    EXPECT_TRUE(fill->lerp);
    // A new target now starts from the value written last, on the clock already running.
    const float from = fill->lastFrom;
    fill->Fill(0);
    int frames = 0;
    while (fill->lerp) {
        host.frame();
        ++frames;
    }
    EXPECT_EQ(image->fillAmount, 0);
    EXPECT_EQ(fill->m_ActualLerpTime, 0);
    EXPECT_EQ(fill->m_FromLerp, from);
    // It ended half a second after the first Fill, a quarter after the second.
    EXPECT_NEAR((half + frames) * dt, 0.5f, dt + 1e-4);
    // Once ended, the next one runs its whole half second.
    fill->Fill(0.5f);
    frames = 0;
    while (fill->lerp) {
        host.frame();
        ++frames;
    }
    EXPECT_EQ(image->fillAmount, 0.5f);
    EXPECT_NEAR(frames * dt, 0.5f, dt + 1e-4);
}

}  // namespace
