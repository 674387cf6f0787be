// The level choice as the player meets it: a world's page built from the real tile template and
// laid out by the real grid, and the menu scene's pages, world gates and tiles under the mouse.

#include "game/meta/envoirement_lock.h"
#include "game/meta/level_buttons.h"
#include "game/meta/level_loader.h"
#include "game/meta/levels_manager.h"
#include "game/meta/pref_keys.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "runtime/data/loader.h"
#include "runtime/input/input.h"
#include "runtime/ui/canvas.h"
#include "runtime/ui/image.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/rect_transform.h"
#include "runtime/ui/text.h"
#include "runtime/ui/widgets.h"
#include "tests/game/meta/store_fixture.h"

#include <string>
#include <vector>

namespace {

using rt::store::Settings;

class LevelPageTest : public StoreFixture {
protected:
    void TearDown() override {
        rt::SceneManager::resetState();
        rt::Engine::instance().reset();
        StoreFixture::TearDown();
    }
    // Stores the flags of all thirty levels, the listed ones open, as a later run finds them.
    static void StoreProgress(std::initializer_list<const char*> open) {
        for (int w = 0; w < 3; ++w)
            for (int l = 0; l < 10; ++l) Settings::setString("lvl" + std::to_string(w) + std::to_string(l), "false");
        for (const char* key : open) Settings::setString(key, "true");
    }
    void LoadMenu() {
        rt::SceneManager::loadScene(0);
        // The load, the first frame (the pages are shown), and the frame that lays them out.
        host.frames(3);
        ASSERT_EQ(rt::SceneManager::activeScene().buildIndex, 0);
    }
    void Click(rt::Vector2 at) {
        rt::input::InputFeed::mousePosition(at);
        rt::input::InputFeed::mouseButton(0, true);
        host.frame();
        rt::input::InputFeed::mouseButton(0, false);
        host.frame();
        host.frame();  // what the click showed is laid out
    }
    // An object by its path from the menu's canvas ("Level Pages/Panel").
    static rt::GameObject* Find(const std::string& path) {
        rt::GameObject* canvas = rt::GameObject::find("Canvas");
        rt::Transform* t = canvas ? canvas->transform().find(path) : nullptr;
        return t ? &t->gameObject() : nullptr;
    }
    static std::vector<LevelButton*> Tiles(int world) {
        const std::string path = "Level Pages/Panel/Page " + std::to_string(world + 1) + "/View/Levels";
        rt::GameObject* row = Find(path);
        EXPECT_NE(row, nullptr) << path;
        std::vector<LevelButton*> tiles;
        if (!row) return tiles;
        for (rt::Transform* child : row->transform().children())
            if (auto* b = child->gameObject().getComponent<LevelButton>()) tiles.push_back(b);
        return tiles;
    }
    static rt::Vector2 Centre(rt::Component* c) { return c->getComponent<rt::ui::RectTransform>()->screenRect().center(); }
    static bool ShowsOpen(const LevelButton* b) { return b->LockImage->picture.get() == b->UnLockIcon.get(); }

    rt::app::HeadlessHost host;
};

// With house-ad tiles before levels 0 and 5 the row holds twelve tiles, in that order, and is
// as wide as twelve cells with their spacing and the 5 of each; the grid places them one cell
// apart from the row's left edge, which sits at the left of the view.
TEST_F(LevelPageTest, HouseAdTilesWidenTheRowTheGridLaysOut) {
    rt::GameObject::create("Levels")->addComponent<LevelsManager>();
    host.frame();
    rt::GameObject* canvas = rt::GameObject::create("Canvas");
    canvas->addComponent<rt::ui::RectTransform>();
    canvas->addComponent<rt::ui::Canvas>();
    rt::GameObject* row = rt::GameObject::create("Row");
    row->setActive(false);
    row->transform().setParent(&canvas->transform(), false);
    auto* rect = row->addComponent<rt::ui::RectTransform>();
    rect->anchorMin = rect->anchorMax = {0, 0.5f};
    rect->sizeDelta = {0, 220};
    auto* grid = row->addComponent<rt::ui::GridLayout>();
    grid->cellSize = {180, 180};
    grid->spacing = {20, 0};
    grid->constraint = rt::ui::GridConstraint::FixedRowCount;
    grid->constraintCount = 1;
    std::string error;
    rt::GameObject* ad = rt::data::buildTemplateFromText(
        R"({"root": {"name": "House Ad", "components": [{"type": "RectTransform"}, {"type": "Image"}]}})", "ad.json", &error);
    ASSERT_NE(ad, nullptr) << error;
    auto* page = row->addComponent<LevelsButtonsManager>();
    page->levelButton = rt::data::loadTemplate("templates/ui/level_button.json", &error);
    ASSERT_TRUE(page->levelButton) << error;
    page->houseAdsTile = ad;
    page->houseAdsIndex = {0, 5};
    // Part of the page itself: hidden, so neither laid out nor destroyed with the tiles.
    rt::GameObject* kept = rt::GameObject::create("Kept");
    kept->setActive(false);
    kept->transform().setParent(&row->transform(), false);

    for (int shown = 0; shown < 2; ++shown) {
        row->setActive(true);
        host.frame();
        std::vector<std::string> names;
        for (rt::Transform* child : row->transform().children())
            if (child->gameObject().activeSelf()) names.push_back(child->gameObject().name);
        std::vector<std::string> expected(12, "Level Button(Clone)");
        expected[0] = expected[6] = "House Ad(Clone)";
        ASSERT_EQ(names, expected) << "showing " << shown;
        EXPECT_FLOAT_EQ(rect->rect().width, 12 * (180 + 20 + 5));
        EXPECT_FLOAT_EQ(rect->getAnchoredPosition().x, 12 * (180 + 20 + 5) * 0.5f);
        EXPECT_FLOAT_EQ(rect->screenRect().x, 0);
        int level = 0;
        for (int i = 0; i < 12; ++i) {
            rt::GameObject& tile = row->transform().child(i + 1)->gameObject();
            EXPECT_FLOAT_EQ(tile.getComponent<rt::ui::RectTransform>()->screenRect().x, float(i * 200)) << i;
            if (auto* b = tile.getComponent<LevelButton>()) {
                EXPECT_EQ(b->myIndex, level);
                EXPECT_EQ(b->LevelNameText->text, "Level " + std::to_string(++level));
            }
        }
        EXPECT_EQ(level, 10);
        // Hidden, the page lets go of its tiles and keeps what was inactive.
        row->setActive(false);
        host.frame();
        ASSERT_EQ(row->transform().childCount(), 1);
        EXPECT_EQ(row->transform().child(0)->gameObject().name, "Kept");
    }
}

TEST_F(LevelPageTest, FirstRunShowsWorldOnesFirstLevelOpenAndTheWorldsShut) {
    LoadMenu();
    const std::vector<LevelButton*> tiles = Tiles(0);
    ASSERT_EQ(tiles.size(), 10u);
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->isUnLocked, i == 0) << i;
        EXPECT_EQ(ShowsOpen(tiles[i]), i == 0) << i;
        EXPECT_EQ(tiles[i]->LevelNameText->text, "Level " + std::to_string(i + 1));
    }
    for (const char* world : {"World 2", "World 3"}) {
        rt::GameObject* button = Find(std::string("Level Pages/Panel/Worlds/") + world);
        ASSERT_NE(button, nullptr) << world;
        EXPECT_FALSE(button->getComponent<rt::ui::Button>()->interactable) << world;
        EXPECT_TRUE(button->getComponent<EnvoirementLock>()->lockObject->activeSelf()) << world;
    }
}

// A click on an open tile stores its world and level and loads the world after the loading
// panel has stood; a click on a locked one changes nothing.
TEST_F(LevelPageTest, ClickingATileSelectsItsLevelOnlyWhenOpen) {
    StoreProgress({"lvl00", "lvl01"});
    LoadMenu();
    std::vector<LevelButton*> tiles = Tiles(0);
    ASSERT_EQ(tiles.size(), 10u);
    EXPECT_TRUE(tiles[1]->isUnLocked);
    EXPECT_TRUE(ShowsOpen(tiles[1]));
    EXPECT_FALSE(tiles[2]->isUnLocked);
    rt::GameObject* loading = Find("Loading");
    ASSERT_NE(loading, nullptr);

    rt::LogCapture log;
    Click(Centre(tiles[2]));
    EXPECT_TRUE(log.contains("Level 2And World 0 Selected"));
    EXPECT_TRUE(log.contains("Locked"));
    EXPECT_FALSE(Settings::hasKey(PrefKeys::LEVEL_LOCAL_KEY));
    EXPECT_FALSE(loading->activeSelf());
    host.seconds(6);
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 0);

    Click(Centre(tiles[1]));
    EXPECT_TRUE(log.contains("Loading Started"));
    EXPECT_TRUE(loading->activeSelf());
    EXPECT_EQ(Settings::getInt(PrefKeys::WORLD_KEY), 0);
    EXPECT_EQ(Settings::getInt(PrefKeys::LEVEL_LOCAL_KEY), 1);
    host.seconds(5);
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 0) << "the panel stands FakeTime + 0.2 seconds";
    host.seconds(0.3);
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 1);
}

// World 2 opens once level 10 is unlocked: its button can be pressed and shows world 2's page,
// whose first level is playable though its own flag is still "false"; the loader then loads
// world 2. While shut its button does nothing.
TEST_F(LevelPageTest, AWorldButtonShowsItsPageOnceTheGateIsOpen) {
    struct Case {
        std::initializer_list<const char*> open;
        bool world2Open;
    };
    for (const Case& c : {Case{{"lvl00"}, false}, Case{{"lvl00", "lvl09"}, true}}) {
        StoreProgress(c.open);
        LoadMenu();
        rt::GameObject* world2 = Find("Level Pages/Panel/Worlds/World 2");
        ASSERT_NE(world2, nullptr);
        EXPECT_EQ(world2->getComponent<rt::ui::Button>()->interactable, c.world2Open);
        Click(Centre(world2->getComponent<EnvoirementLock>()));
        rt::GameObject* page1 = Find("Level Pages/Panel/Page 1");
        rt::GameObject* page2 = Find("Level Pages/Panel/Page 2");
        EXPECT_EQ(page1->activeSelf(), !c.world2Open);
        EXPECT_EQ(page2->activeSelf(), c.world2Open);
        auto* loader = Find("Level Pages")->getComponent<LevelLoader>();
        EXPECT_EQ(loader->sceneName, c.world2Open ? "World2" : "World1");
        if (c.world2Open) {
            const std::vector<LevelButton*> tiles = Tiles(1);
            ASSERT_EQ(tiles.size(), 10u);
            EXPECT_EQ(Settings::getString("lvl10"), "false");
            EXPECT_TRUE(tiles[0]->isUnLocked);
            EXPECT_TRUE(ShowsOpen(tiles[0]));
            EXPECT_FALSE(tiles[1]->isUnLocked);
            Click(Centre(tiles[0]));
            EXPECT_EQ(Settings::getInt(PrefKeys::WORLD_KEY), 1);
            EXPECT_EQ(Settings::getInt(PrefKeys::LEVEL_LOCAL_KEY), 0);
            host.seconds(5.3);
            EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 2);
        }
        rt::SceneManager::resetState();
        rt::Engine::instance().reset();
        Settings::deleteAll();
    }
}

}  // namespace
