// Level progression: the unlock flags in the store, unlocking on completion, the choice of a
// level and its loading, the world locks and the level page's tiles.

#include "game/core/events.h"
#include "game/meta/envoirement_lock.h"
#include "game/meta/level_buttons.h"
#include "game/meta/level_loader.h"
#include "game/meta/levels_manager.h"
#include "game/meta/pref_keys.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "tests/game/meta/store_fixture.h"

#include <map>
#include <optional>

namespace {

using rt::store::Settings;

// One digit for the world and one for the level, so Key(1, 3) is "lvl13". With three worlds of ten
// levels the keys cannot clash, and the digits read as the level's index, world * 10 + level.
std::string Key(int w, int l) { return "lvl" + std::to_string(w) + std::to_string(l); }

// Every stored flag, "-" for a key without a value.
std::map<std::string, std::string> Flags() {
    // Tests compare this whole snapshot instead of single keys, so a flag changed by mistake
    // anywhere among the thirty shows up as well.
    std::map<std::string, std::string> out;
    for (int w = 0; w < 3; ++w)
        for (int l = 0; l < 10; ++l)
            out[Key(w, l)] = Settings::hasKey(Key(w, l)) ? Settings::getString(Key(w, l)) : "-";
    return out;
}

// Runs a LevelsManager on a headless host over the test store. The manager is driven through the
// game's event slots, and the results are read back both from its own status list and from the
// stored flags.
class LevelsTest : public StoreFixture {
protected:
    void TearDown() override {
        // The objects go first, while the store they work with is still in place.
        rt::Engine::instance().reset();
        StoreFixture::TearDown();
    }
    LevelsManager* make() {
        LevelsManager* m = rt::GameObject::create("Levels")->addComponent<LevelsManager>();
        // The frame lets the new manager start. The returned pointer is good only until the next
        // engine reset, which is why the tests call make again after each one.
        host.frame();
        return m;
    }
    // Selects a level through the game registry, as its button does, then completes it.
    void PlayAndComplete(int world, int level) {
        // The two slots take their arguments in opposite order: the selection is (level, world,
        // locked), the unlock is (world, level). Swapping them would still compile, as all are
        // ints.
        Shooter::Events::OnLevelSelected.Invoke(level, world, false);
        Shooter::Events::OnLevelUnlocked.Invoke(world, level);
    }
    rt::app::HeadlessHost host;
};

TEST_F(LevelsTest, FirstRunStoresEveryFlagWithOnlyTheFirstLevelOpen) {
    LevelsManager* m = make();
    ASSERT_EQ(m->levelKeys.size(), 30u);
    EXPECT_EQ(m->levelKeys.front(), "lvl00");
    // The position in the list is world * 10 + level, so index 13 is world 1, level 3. IsUnlocked
    // takes the same index.
    EXPECT_EQ(m->levelKeys[13], "lvl13");
    EXPECT_EQ(m->levelKeys.back(), "lvl29");
    for (const auto& [key, value] : Flags()) EXPECT_EQ(value, key == "lvl00" ? "true" : "false") << key;
    ASSERT_EQ(m->LevelsStatus.size(), 30u);
    EXPECT_TRUE(m->IsUnlocked(0));
    for (int i = 1; i < 30; ++i) EXPECT_FALSE(m->IsUnlocked(i)) << i;

    // A later run finds the flags and leaves them as they are.
    Settings::setString("lvl05", "true");
    rt::Engine::instance().reset();
    // Closing the store makes the second manager work from what was written, not from values still
    // held open by the first.
    Settings::close();
    LevelsManager* again = make();
    EXPECT_TRUE(again->IsUnlocked(5));
    // Level 5 kept its "true" and level 1 its "false", so the first-run values are not written
    // over flags that exist.
    EXPECT_EQ(Settings::getString("lvl01"), "false");
}

TEST_F(LevelsTest, CompletingALevelOpensTheNextOneOnlyInsideTheThirtyLevels) {
    struct Case {
        int world, level;
        const char* opened;  // null: nothing changes
    };
    // The tenth level of a world opens the first of the next: 0/9 is index 9, and index 10 is
    // lvl10. For 2/9 the next index would be 30, past the last flag, so nothing opens.
    for (Case c : {Case{0, 3, "lvl04"}, Case{0, 0, "lvl01"}, Case{0, 9, "lvl10"}, Case{1, 9, "lvl20"},
                   Case{1, 4, "lvl15"}, Case{2, 9, nullptr}}) {
        // Each case starts from an empty store, so the manager writes the first-run flags anew and
        // no unlock carries over from the case before.
        Settings::deleteAll();
        LevelsManager* m = make();
        const auto before = Flags();
        PlayAndComplete(c.world, c.level);
        auto expected = before;
        // The expected state is the earlier snapshot with one flag changed, so the comparison also
        // fails when a second level opens.
        if (c.opened) expected[c.opened] = "true";
        EXPECT_EQ(Flags(), expected) << c.world << "/" << c.level;
        if (c.opened) {
            const auto at = std::find(m->levelKeys.begin(), m->levelKeys.end(), c.opened);
            // The manager's own list must follow the store at once, without a refresh or a
            // restart.
            EXPECT_TRUE(m->IsUnlocked(int(at - m->levelKeys.begin()))) << c.opened;
        }
        // The default of -1 tells a missing key from a stored 0, which is a real world and level.
        // The selection is stored even where no further level opens.
        EXPECT_EQ(Settings::getInt(PrefKeys::WORLD_KEY, -1), c.world);
        EXPECT_EQ(Settings::getInt(PrefKeys::LEVEL_LOCAL_KEY, -1), c.level);
        rt::Engine::instance().reset();
    }
}

TEST_F(LevelsTest, ALockedLevelOnlyLogsAndStoresNothing) {
    LevelsManager* m = make();
    rt::LogCapture log;
    // The order is level, world, locked: level 4 of world 1. Being locked, it leaves the keys
    // unwritten and the manager's last selection at 0/0.
    Shooter::Events::OnLevelSelected.Invoke(4, 1, true);
    EXPECT_TRUE(log.contains("Level 4And World 1 Selected"));
    EXPECT_TRUE(log.contains("Locked"));
    EXPECT_FALSE(Settings::hasKey(PrefKeys::WORLD_KEY));
    EXPECT_FALSE(Settings::hasKey(PrefKeys::LEVEL_LOCAL_KEY));
    EXPECT_EQ(m->lastWorld, 0);
    EXPECT_EQ(m->lastLevelLocal, 0);
}

TEST_F(LevelsTest, NextLevelSelectsTheFollowingLevelAndStopsAfterTheLast) {
    struct Case {
        int world, level;
        std::optional<std::pair<int, int>> next;  // (world, level)
    };
    for (Case c : {Case{0, 3, {{0, 4}}}, Case{0, 9, {{1, 0}}}, Case{2, 8, {{2, 9}}}, Case{2, 9, std::nullopt}}) {
        LevelsManager* m = make();
        Shooter::Events::OnLevelSelected.Invoke(c.level, c.world, false);
        std::vector<std::tuple<int, int, bool>> selected;
        int key = 0;
        // The listener is added after the first selection, so it records only the one that
        // onNextLevel causes. The slot passes level before world, while the tuple stores world
        // first.
        Shooter::Events::OnLevelSelected += Shooter::Callback::keyed<int, int, bool>(
            &key, [&](int l, int w, bool locked) { selected.emplace_back(w, l, locked); });
        Shooter::Events::onNextLevel.Invoke();
        // A keyed callback is removed by its key, so the empty lambda only has to carry the same
        // one. It must go before selected and key leave scope, because the listener refers to
        // them.
        Shooter::Events::OnLevelSelected -= Shooter::Callback::keyed<int, int, bool>(&key, [](int, int, bool) {});
        if (c.next) {
            ASSERT_EQ(selected.size(), 1u);
            // The following level is announced as not locked although the test never completed the
            // one before it.
            EXPECT_EQ(selected[0], std::make_tuple(c.next->first, c.next->second, false));
            EXPECT_EQ(m->lastWorld, c.next->first);
            EXPECT_EQ(m->lastLevelLocal, c.next->second);
        } else {
            EXPECT_TRUE(selected.empty());
        }
        // After the last level there is nothing to select, so the stored choice stays at 2/9.
        const std::pair<int, int> stored = c.next.value_or(std::make_pair(c.world, c.level));
        EXPECT_EQ(Settings::getInt(PrefKeys::WORLD_KEY), stored.first);
        EXPECT_EQ(Settings::getInt(PrefKeys::LEVEL_LOCAL_KEY), stored.second);
        rt::Engine::instance().reset();
    }
}

// A flag in the store that is not "true"/"false" (a number, another word) reads as locked with
// one clear line; the other flags keep their stored state.
TEST_F(LevelsTest, AFlagThatIsNotABooleanTextReadsAsLockedWithALogLine) {
    // This first manager only fills the store with good flags. Each round then spoils lvl02 alone,
    // between an open lvl01 and the other flags.
    make();
    Settings::setString("lvl01", "true");
    rt::Engine::instance().reset();
    for (auto store : std::vector<std::function<void()>>{[] { Settings::setInt("lvl02", 1); },
                                                          [] { Settings::setFloat("lvl02", 1.0f); },
                                                          [] { Settings::setString("lvl02", "yes"); },
                                                          [] { Settings::setString("lvl02", ""); }}) {
        store();
        rt::LogCapture log;
        LevelsManager* m = make();
        EXPECT_EQ(log.count("LevelsManager: the stored flag lvl02 is not \"true\" or \"false\"; the level counts as "
                            "locked"),
                  1);
        // The spoiled flag still takes its place in the list. If it were left out, every later
        // level would move down by one index.
        ASSERT_EQ(m->LevelsStatus.size(), 30u);
        EXPECT_TRUE(m->IsUnlocked(0));
        EXPECT_TRUE(m->IsUnlocked(1));
        EXPECT_FALSE(m->IsUnlocked(2));
        // Completing the level before it stores a good flag again.
        PlayAndComplete(0, 1);
        EXPECT_EQ(Settings::getString("lvl02"), "true");
        EXPECT_TRUE(m->IsUnlocked(2));
        rt::Engine::instance().reset();
    }
}

TEST_F(LevelsTest, UnlockAllOpensEveryLevel) {
    LevelsManager* m = make();
    m->UnlockAllLevels();
    for (const auto& [key, value] : Flags()) EXPECT_EQ(value, "true") << key;
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(m->IsUnlocked(i)) << i;
}

TEST_F(LevelsTest, ALaterCopyDestroysItselfAndDoesNotAnswer) {
    LevelsManager* first = make();
    rt::GameObject* late = rt::GameObject::create("LateLevels");
    late->addComponent<LevelsManager>();
    EXPECT_EQ(LevelsManager::manager, first);
    // Both events go out before the frame that removes the late copy, so it must stay silent
    // already while its object is still waiting to be destroyed.
    Shooter::Events::OnLevelSelected.Invoke(2, 0, false);
    Shooter::Events::OnLevelUnlocked.Invoke(0, 2);
    host.frame();
    EXPECT_EQ(rt::GameObject::find("LateLevels"), nullptr);
    EXPECT_EQ(Settings::getString("lvl03"), "true");
    // One listener is left, the first manager's. A second would handle every selection twice.
    EXPECT_EQ(Shooter::Events::OnLevelSelected.size(), 1u);
}

// Selecting from a world loads the chosen world at once; from the main menu the loader does it
// after its panel has stood FakeTime + 0.2 seconds.
class LevelLoadingTest : public LevelsTest {
protected:
    void SetUp() override {
        LevelsTest::SetUp();
        // The order of this list sets the build indices: the menu is 0 and world w is w + 1. Each
        // scene leaves a marker object, by which a test can see that it was really built.
        rt::SceneManager::setBuildList({{"MainMenu", "", [] { rt::GameObject::create("MenuMarker"); }},
                                        {"World1", "", [] { rt::GameObject::create("World1Marker"); }},
                                        {"World2", "", [] { rt::GameObject::create("World2Marker"); }},
                                        {"World3", "", [] { rt::GameObject::create("World3Marker"); }}});
    }
    void TearDown() override {
        rt::SceneManager::resetState();
        LevelsTest::TearDown();
    }
};

TEST_F(LevelLoadingTest, FromAWorldTheChosenWorldLoadsAtOnce) {
    rt::SceneManager::loadScene(1);
    // The flush carries out the requested load right away, so the manager is made with the world
    // already active.
    rt::SceneManager::flushPendingLoad();
    make();
    Shooter::Events::OnLevelSelected.Invoke(0, 2, false);
    host.frame();
    // World 2 counts from zero, so its scene is "World3" at index 3.
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 3);
    EXPECT_NE(rt::GameObject::find("World3Marker"), nullptr);
    // The manager was made in the scene that was left and must outlive the change, as later
    // selections depend on it.
    EXPECT_NE(LevelsManager::manager.get(), nullptr);
}

TEST_F(LevelLoadingTest, FromTheMenuTheLoaderLoadsAfterItsPanel) {
    rt::SceneManager::loadScene(0);
    rt::SceneManager::flushPendingLoad();
    make();
    rt::GameObject* panel = rt::GameObject::create("Loading panel");
    panel->setActive(false);
    auto* loader = rt::GameObject::create("Loader")->addComponent<LevelLoader>();
    loader->loaderBody = panel;
    // The panel should stand for 1 + 0.2 seconds. The checks sit on both sides of that: after 1.1
    // seconds the menu is still active, after 1.3 it is not.
    loader->FakeTime = 1;
    loader->setSceneName("World2");
    int told = 0;
    loader->OnLoadRequested += Shooter::Callback::keyed<>(&told, [&] { ++told; });
    host.frame();

    rt::LogCapture log;
    // The same selection is sent first as locked, which must neither start the loader nor show its
    // panel.
    Shooter::Events::OnLevelSelected.Invoke(3, 1, true);
    host.frame();
    EXPECT_FALSE(log.contains("Loading Started"));
    EXPECT_FALSE(panel->activeSelf());

    Shooter::Events::OnLevelSelected.Invoke(3, 1, false);
    // The log line and the panel are expected straight from the event, with no frame in between;
    // only the scene change waits.
    EXPECT_TRUE(log.contains("Loading Started"));
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(told, 1);
    host.seconds(1.1f);
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 0) << "still in the menu before FakeTime + 0.2";
    host.seconds(0.2f);
    EXPECT_EQ(rt::SceneManager::activeScene().name, "World2");
    EXPECT_EQ(Settings::getInt(PrefKeys::WORLD_KEY), 1);
    EXPECT_EQ(Settings::getInt(PrefKeys::LEVEL_LOCAL_KEY), 3);
}

TEST_F(LevelsTest, AWorldOpensOnceItsGateLevelIsUnlocked) {
    LevelsManager* m = make();
    auto lockFor = [](int gate, int worldIndex) {
        rt::GameObject* go = rt::GameObject::create("World button");
        // The button is made inactive so that its fields are filled in before it is activated,
        // which is when the lock looks at its gate level.
        go->setActive(false);
        auto* lock = go->addComponent<EnvoirementLock>();
        lock->lastLevelIndex = gate;
        lock->myworldIndex = worldIndex;
        lock->lockObject = rt::GameObject::create("Lock");
        return lock;
    };
    // Gate 9 is the last level of world 0, and world index 1 is the world it opens.
    EnvoirementLock* world2 = lockFor(9, 1);
    world2->gameObject().setActive(true);
    EXPECT_FALSE(world2->IsOpen());
    EXPECT_TRUE(world2->lockObject->activeSelf());
    // A shut gate leaves the flags alone; compare the same key once the gate is open.
    EXPECT_EQ(Settings::getString("lvl01"), "false");
    EXPECT_FALSE(LevelButtonLook::For(m->IsUnlocked(10), 0, 1, world2).isUnLocked);
    EXPECT_FALSE(LevelButtonLook::For(m->IsUnlocked(10), 0, 1, world2).showsUnlockIcon);

    // The gate is open but world 2's first flag stays "false": its first level is still playable.
    Settings::setString("lvl09", "true");
    // The flag was written straight to the store, so the manager's list does not know of it until
    // it is refreshed.
    m->RefreshStatus();
    EnvoirementLock* world2Again = lockFor(9, 1);
    world2Again->gameObject().setActive(true);
    EXPECT_TRUE(world2Again->IsOpen());
    EXPECT_FALSE(world2Again->lockObject->activeSelf());
    // With no selection in this run, the opening stores the level after world 0's first.
    EXPECT_EQ(Settings::getString("lvl01"), "true");
    EXPECT_EQ(Settings::getString("lvl10"), "false");
    // The level's own flag is still "false" here. The open world lock alone makes it playable, and
    // only at position 0 of the world: position 1, index 11, stays shut.
    const LevelButtonLook first = LevelButtonLook::For(m->IsUnlocked(10), 0, 1, world2Again);
    EXPECT_TRUE(first.isUnLocked);
    EXPECT_TRUE(first.showsUnlockIcon);
    EXPECT_EQ(first.LevelNameText, "Level 1");
    EXPECT_FALSE(LevelButtonLook::For(m->IsUnlocked(11), 1, 1, world2Again).isUnLocked);
    EXPECT_FALSE(LevelButtonLook::For(false, 0, 0, world2Again).isUnLocked) << "the first world has no lock";
}

TEST(LevelsGridTest, HouseAdTilesComeBeforeTheirLevelsAndWidenTheRow) {
    // Positions count the ad tiles too: an ad at 0, levels 0 to 4 at 1 to 5, the second ad at 6,
    // then levels 5 to 9 at 7 to 11.
    const std::vector<LevelsGridTile> tiles = LevelsGrid::Tiles(10, {0, 5});
    ASSERT_EQ(tiles.size(), 12u);
    EXPECT_EQ(tiles[0], (LevelsGridTile{true, 0}));
    EXPECT_EQ(tiles[1], (LevelsGridTile{false, 0}));
    EXPECT_EQ(tiles[6], (LevelsGridTile{true, 5}));
    EXPECT_EQ(tiles[7], (LevelsGridTile{false, 5}));
    EXPECT_EQ(tiles[11], (LevelsGridTile{false, 9}));
    // Each tile, ads included, takes cell, spacing and a further 5, so twelve tiles are 12 * 175 =
    // 2100 wide and ten without ads 1750.
    EXPECT_FLOAT_EQ(LevelsGrid::Width(150, 20, 10, {0, 5}), 12 * (150 + 20 + 5));
    EXPECT_FLOAT_EQ(LevelsGrid::Width(150, 20, 10, {}), 10 * 175);
    EXPECT_EQ(LevelsGrid::Tiles(10, {}).size(), 10u);
}

}  // namespace
