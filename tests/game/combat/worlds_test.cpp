// The three worlds as played: a chosen level puts the player on its own point in its world's
// scene, with that level's number of soldiers standing on the navigation mesh; the numbers rise
// through each world, and completing a level from inside a world opens the next.

#include "game/combat/enemy_behaviour.h"
#include "game/combat/spawn_manager.h"
#include "game/core/events.h"
#include "game/meta/levels_manager.h"
#include "game/meta/pref_keys.h"
#include "game/player/player_behaviour.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"
#include "runtime/nav/components.h"
#include "runtime/store/settings.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using rt::store::Settings;

// Soldiers placed in the scene are counted along with the spawned ones, unlike in the spawner's
// own list.
int LiveEnemies() {
    int n = 0;
    rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
        if (!g.isTemplate() && g.activeInHierarchy() && g.getComponent<EnemyBehaviour>()) ++n;
    });
    return n;
}

class WorldsTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::reopen(); }
    void TearDown() override {
        rt::Engine::instance().reset();
        Settings::close();
    }
    TempFolder folder;
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", folder.path().c_str()};
    rt::app::HeadlessHost host;
};

TEST_F(WorldsTest, EachLevelPutsThePlayerOnItsPointWithItsSoldiers) {
    // World 1's five placed patrollers are in every one of its levels.
    const int placed[3] = {5, 0, 0};
    for (int world = 0; world < 3; ++world) {
        // The count has to rise strictly from level 0 to 4 to 9. Starting at -1 lets a world's
        // first level have any count from 0 up, and the restart per world means that worlds are
        // not compared with one another.
        int previous = -1;
        for (int level : {0, 4, 9}) {
            Settings::setInt(PrefKeys::WORLD_KEY, world);
            Settings::setInt(PrefKeys::LEVEL_LOCAL_KEY, level);
            // World 0 is scene 1 in the build order. The engine is not reset between levels, so
            // soldiers left over from the scene before would make the live count below too high.
            rt::SceneManager::loadScene(world + 1);
            // The load is still pending when loadScene returns; the frames carry it out and let
            // the spawner do its work.
            host.frames(2);
            SpawnManager* spawner = rt::Engine::instance().findObjectOfType<SpawnManager>();
            ASSERT_NE(spawner, nullptr) << "world " << world;
            ASSERT_EQ(spawner->SpawnPointsHolder->childCount(), 10) << "world " << world;
            const LevelsManager* levels = LevelsManager::manager;
            ASSERT_NE(levels, nullptr);
            const int count = levels->EnemyCount(world, level);
            EXPECT_GT(count, previous) << "world " << world << " level " << level;
            previous = count;
            EXPECT_EQ(int(spawner->EnimiesList.size()), count);
            EXPECT_EQ(LiveEnemies(), count + placed[world]) << "world " << world << " level " << level;

            PlayerBehaviour* player = PlayerBehaviour::instance.get();
            ASSERT_NE(player, nullptr);
            EXPECT_EQ(spawner->Player.get(), &player->gameObject());
            const rt::Vector3 point = spawner->SpawnPointsHolder->child(level)->position();
            // Height is left out, and a small tolerance allows for movement in the frames already
            // run.
            EXPECT_NEAR(player->transform().position().x, point.x, 0.05f);
            EXPECT_NEAR(player->transform().position().z, point.z, 0.05f);
            // Every soldier can find its way: it stands on the mesh.
            for (const rt::Ref<rt::GameObject>& enemy : spawner->EnimiesList) {
                rt::nav::NavMeshHit hit;
                EXPECT_TRUE(rt::nav::NavMesh::SamplePosition(enemy->transform().position(), 1.0f, hit))
                    << "world " << world << " level " << level << " at " << enemy->transform().position().x << ", "
                    << enemy->transform().position().z;
            }
        }
    }
}

TEST_F(WorldsTest, CompletingTheLastLevelOfAWorldOpensTheNextWorldAndItsSceneLoads) {
    rt::SceneManager::loadScene(1);
    host.frames(2);
    // This event takes the level before the world, while OnLevelUnlocked below takes the world
    // first: both calls mean level 9 of world 0. A world is loaded beforehand so that its objects
    // are there to hear them.
    Shooter::Events::OnLevelSelected.Invoke(9, 0, false);
    host.frames(2);
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 1);
    Shooter::Events::OnLevelUnlocked.Invoke(0, 9);
    // The unlock is stored as the text "true", and it is there at once, with no frame in between.
    EXPECT_EQ(Settings::getString("lvl10"), "true");
    // The event carries no level, so the target follows from the one selected earlier: after level
    // 9 of world 0 comes level 0 of world 1.
    Shooter::Events::onNextLevel.Invoke();
    host.frames(2);
    EXPECT_EQ(rt::SceneManager::activeScene().name, "World2");
    // The spawner is looked up after the load, because it has to be the new scene's own.
    SpawnManager* spawner = rt::Engine::instance().findObjectOfType<SpawnManager>();
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->world, 1);
    EXPECT_EQ(spawner->currentLocalLevel, 0);
    EXPECT_EQ(int(spawner->EnimiesList.size()), LevelsManager::manager->EnemyCount(1, 0));
}

}  // namespace
