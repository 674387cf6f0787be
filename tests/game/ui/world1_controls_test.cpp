// World 1 with its level canvas and level flow: the player's controls (crosshair, health, rounds,
// radar, car prompt) go when the level is complete or the shop for bullets opens, and come back
// with a purchase; and the loading screen after the finish screen counts through the percentages
// while the level is read again, rather than being replaced a few percent in.

#include "game/core/events.h"
#include "game/combat/enemy_behaviour.h"
#include "game/meta/game_play_manager.h"
#include "game/meta/pref_keys.h"
#include "game/ui/base_text.h"
#include "game/ui/game_screens.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"
#include "runtime/store/settings.h"
#include "runtime/ui/canvas.h"
#include "runtime/ui/pass.h"
#include "runtime/ui/text.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class World1Controls : public ::testing::Test {
protected:
    void SetUp() override {
        rt::store::Settings::reopen();
        rt::SceneManager::loadScene(1);
        host.frames(3);
        rt::GameObject* level = rt::GameObject::find("Level Canvas");
        ASSERT_NE(level, nullptr);
        levelCanvas = level;
        rt::Transform* c = level->transform().find("Player controls");
        ASSERT_NE(c, nullptr);
        controls = c->gameObject().getComponent<rt::ui::Canvas>();
        ASSERT_NE(controls, nullptr);
        rt::GameObject* flow = rt::GameObject::find("Level flow");
        ASSERT_NE(flow, nullptr);
        manager = flow->getComponent<GamePlayManager>();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        rt::Engine::instance().reset();
        rt::store::Settings::close();
    }

    // What the player sees of the controls: the crosshair in this frame's drawn elements, and
    // the component that draws them switched on; the objects themselves stay active throughout.
    bool crosshairDrawn() const {
        const rt::GameObject* crosshair = &controls->transform().find("Crosshair/Peaceful")->gameObject();
        for (const rt::ui::Element& e : rt::ui::layoutPass())
            if (&e.graphic->gameObject() == crosshair) return true;
        return false;
    }
    void expectControls(bool shown, const char* when) {
        EXPECT_EQ(controls->enabled(), shown) << when;
        EXPECT_EQ(crosshairDrawn(), shown) << when;
        EXPECT_TRUE(controls->gameObject().activeInHierarchy()) << when;
        EXPECT_TRUE(levelCanvas->getComponent<rt::ui::Canvas>()->enabled()) << when << ": the screens stay";
    }

    TempFolder folder;
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", folder.path().c_str()};
    rt::app::HeadlessHost host;
    rt::GameObject* levelCanvas = nullptr;
    rt::ui::Canvas* controls = nullptr;
    GamePlayManager* manager = nullptr;
};

TEST_F(World1Controls, TheShopForBulletsHidesTheControlsUntilAPurchase) {
    expectControls(true, "at the start");
    rt::store::Settings::setInt(PrefKeys::MONEY_KEY, 500);
    Shooter::Events::onBulletsEmpty.Invoke();
    host.frame();
    expectControls(false, "out of bullets");
    manager->BuyBullets();
    host.frame();
    expectControls(true, "after buying bullets");
}

TEST_F(World1Controls, TheControlsGoWhenTheLastSoldierDies) {
    std::vector<EnemyBehaviour*> soldiers;
    for (rt::Transform* root : rt::Engine::instance().rootsOf(*levelCanvas))
        root->gameObject().getComponentsInChildren<EnemyBehaviour>(soldiers);
    ASSERT_EQ(soldiers.size(), 5u);
    for (size_t i = 0; i + 1 < soldiers.size(); ++i) soldiers[i]->EnemyDie();
    host.frame();
    expectControls(true, "with one soldier left");
    soldiers.back()->EnemyDie();
    host.frame();
    ASSERT_TRUE(manager->victoryUi->activeSelf());
    expectControls(false, "level complete");
}

// The label reads whole percents of one second of game time; at 60 frames a second it passes
// 46 % and 48 %. Before the scene is replaced it must have come past the middle, and near 100 %.
TEST_F(World1Controls, TheLoadingScreenCountsThroughThePercentagesOfAReplay) {
    Kestrune::Events::PlayerDied.Call();
    host.frame();
    Finish* finish = levelCanvas->getComponentInChildren<Finish>(true);
    ASSERT_NE(finish, nullptr);
    ASSERT_TRUE(finish->gameObject().activeSelf());
    Downloading* loading = levelCanvas->getComponentInChildren<Downloading>(true);
    ASSERT_NE(loading, nullptr);
    rt::Ref<rt::ui::Text> label = loading->progressText->getComponent<rt::ui::Text>();
    ASSERT_NE(label.get(), nullptr);
    std::vector<int> shown;
    auto read = [&] {
        if (rt::ui::Text* t = label.get(); t && t->gameObject().activeInHierarchy()) {
            const int percent = std::stoi(t->text);
            if (shown.empty() || shown.back() != percent) shown.push_back(percent);
        }
    };
    finish->OnReplay();
    read();
    for (int frame = 0; frame < 600 && label.get(); ++frame) host.frame(), read();
    ASSERT_EQ(label.get(), nullptr) << "the level was not read again";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 0);
    bool middle = false;
    for (int p : shown) middle = middle || (p > 40 && p < 60);
    EXPECT_TRUE(middle) << "last shown " << shown.back() << "%";
    EXPECT_GE(shown.back(), 90);
    EXPECT_LT(shown.back(), 100);
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 1);
    EXPECT_EQ(rt::SceneManager::backgroundLoadFrames(), 1) << "later loads take their usual frame";
}

}  // namespace
