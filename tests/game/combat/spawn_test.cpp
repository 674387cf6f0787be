// Level spawning (the player at its level's point, the level's enemies over random points) and
// the wave spawner (next wave the moment the last enemy of a wave dies).

#include "game/combat/enemy_behaviour.h"
#include "game/combat/enemy_generator.h"
#include "game/combat/spawn_manager.h"
#include "game/core/events.h"
#include "game/meta/levels_manager.h"
#include "game/meta/pref_keys.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/core/random.h"
#include "runtime/data/loader.h"
#include "runtime/store/settings.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using rt::store::Settings;

// How far from a point an enemy stands, seen from above: it settles under gravity in the frame it
// is made.
float Off(const rt::Transform& enemy, const rt::Transform& point) {
    const rt::Vector3 d = enemy.position() - point.position();
    return std::sqrt(d.x * d.x + d.z * d.z);
}

// Point i sits at x0 + 10 * i along x and at i along z, so no two points of a holder share a
// position and an exact match tells which child was used. With x0 = -100, child 4 is at (-60, 0,
// 4). The ten player points end at x = -10 and the enemy points start at 0, so a mix-up of the two
// holders shows as well.
rt::Transform* Points(const char* name, int n, float x0) {
    rt::GameObject* holder = rt::GameObject::create(name);
    for (int i = 0; i < n; ++i) {
        rt::GameObject* p = rt::GameObject::create(std::string(name) + " " + std::to_string(i));
        p->transform().setParent(&holder->transform());
        p->transform().setPosition({x0 + float(i) * 10, 0, float(i)});
    }
    return &holder->transform();
}

// What the game registry heard, in order: "player" or "enemy", with the object.
struct Announcements {
    // The handlers capture this object, so it must be made before the frame that spawns and must
    // stay at one address while they are subscribed.
    Announcements() {
        Shooter::Events::OnPlayerSpawn += Shooter::Callback::keyed<rt::GameObject*>(
            this, [this](rt::GameObject* g) { heard.emplace_back("player", g); });
        Shooter::Events::OnEnimySpawn += Shooter::Callback::keyed<rt::GameObject*>(
            &heard, [this](rt::GameObject* g) {
                heard.emplace_back("enemy", g);
                // The place is copied inside the handler, because gravity moves the enemy later in
                // the same frame and its position would then no longer equal the point's exactly.
                at.push_back(g->transform().position());
            });
    }
    ~Announcements() {
        Shooter::Events::OnPlayerSpawn = nullptr;
        Shooter::Events::OnEnimySpawn = nullptr;
    }
    int count(const char* what) const {
        int n = 0;
        for (const auto& h : heard) n += h.first == what;
        return n;
    }
    std::vector<std::pair<std::string, rt::GameObject*>> heard;
    std::vector<rt::Vector3> at;  // where each enemy stood when it was announced
};

class SpawnTest : public ::testing::Test {
protected:
    // Some tests call this again in mid-body after an engine reset, so it has to work more than
    // once per test and makes both templates anew. The fixed seed lets the random choice of points
    // repeat from run to run. A failed assertion here returns from this method alone, not from the
    // test that called it.
    void SetUp() override {
        Settings::reopen();
        rt::Random::seed(7);
        std::string error;
        enemyTemplate = rt::data::loadTemplate("templates/enemies/target.json", &error);
        ASSERT_NE(enemyTemplate, nullptr) << error;
        playerTemplate = rt::Engine::instance().createObject("Player", true);
    }
    void TearDown() override {
        rt::Engine::instance().reset();
        Settings::close();
    }

    // The levels manager with world w's counts, and a spawner over `points` enemy points.
    SpawnManager* Level(std::vector<int> counts, int points, int world = 1) {
        auto* levels = rt::GameObject::create("Levels")->addComponent<LevelsManager>();
        // There are three worlds, so world must be 0, 1 or 2. The two that are not asked for keep
        // empty counts, and a spawner that read the wrong world would find no numbers there.
        levels->Enimies.resize(3);
        levels->Enimies[size_t(world)].Enimies = std::move(counts);
        rt::GameObject* go = rt::GameObject::create("Spawner");
        // The object stays inactive while the component is added and filled, so activation finds
        // the fields set. A test may still change fields on the returned spawner before the first
        // frame, which is when the spawning happens.
        go->setActive(false);
        auto* spawner = go->addComponent<SpawnManager>();
        spawner->PlayerObject = playerTemplate;
        spawner->SpawnPointsHolder = Points("Player points", 10, -100);
        spawner->enimiesSpawnPoints = Points("Enemy points", points, 0);
        spawner->EnimiesObjects = {enemyTemplate};
        go->setActive(true);
        return spawner;
    }

    // The folder is declared before dataDir, whose initializer reads its path. Members are
    // destroyed in reverse order, so the folder also outlasts dataDir.
    TempFolder folder;
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", folder.path().c_str()};
    rt::app::HeadlessHost host;
    rt::GameObject* enemyTemplate = nullptr;
    rt::GameObject* playerTemplate = nullptr;
};

TEST_F(SpawnTest, ThePlayerStartsAtItsLevelsPointAndTheLevelsEnemiesAtEnemyPoints) {
    struct Case {
        int count, points;
    };
    // More enemies than points still spawns the whole count, some sharing a point.
    for (Case c : {Case{3, 6}, Case{6, 6}, Case{9, 4}, Case{3, 1}, Case{0, 5}}) {
        Settings::setInt(PrefKeys::WORLD_KEY, 1);
        Settings::setInt(PrefKeys::LEVEL_LOCAL_KEY, 4);
        Announcements heard;
        // Level 4's count is the last entry. The other levels hold 1, which none of the cases
        // uses, so a count taken from the wrong level fails the size check below.
        SpawnManager* s = Level({1, 1, 1, 1, c.count}, c.points);
        host.frame();
        ASSERT_TRUE(s->Player) << c.count;
        EXPECT_FALSE(s->Player->isTemplate());
        EXPECT_EQ(s->Player->transform().position(), s->SpawnPointsHolder->child(4)->position());
        EXPECT_EQ(s->Player->transform().rotation(), rt::math::identity());
        ASSERT_EQ(int(s->EnimiesList.size()), c.count) << c.count << " on " << c.points;
        ASSERT_EQ(int(s->usedPoints.size()), c.count);
        // One announcement for the player and one per enemy: the case of 3 enemies gives 4, and
        // the case of none still gives 1. The player comes first, so enemy i is entry i + 1 in
        // heard but entry i in at.
        ASSERT_EQ(int(heard.heard.size()), c.count + 1);
        EXPECT_EQ(heard.heard[0], std::make_pair(std::string("player"), s->Player.get()));
        for (int i = 0; i < c.count; ++i) {
            const int point = s->usedPoints[size_t(i)];
            ASSERT_TRUE(point >= 0 && point < c.points) << point;
            rt::GameObject* enemy = s->EnimiesList[size_t(i)].get();
            EXPECT_EQ(heard.heard[size_t(i) + 1], std::make_pair(std::string("enemy"), enemy));
            EXPECT_NE(enemy->getComponent<EnemyBehaviour>(), nullptr);
            EXPECT_EQ(heard.at[size_t(i)], s->enimiesSpawnPoints->child(point)->position());
        }
        if (c.points == 1) {
            EXPECT_EQ(s->usedPoints, std::vector<int>(size_t(c.count), 0));
        }
        // The next case needs an engine without this case's spawner and enemies. SetUp must follow
        // the reset, since Level uses the template pointers that it fills.
        rt::Engine::instance().reset();
        SetUp();
    }
}

TEST_F(SpawnTest, MultiplayerSpawnsTheStoredRoomSizeAndNothingWithoutOne) {
    struct Case {
        std::function<void()> store;
        int expected;
        bool logged;
    };
    // With nothing stored the size is 0 and that is no error. The text "15" also gives 0, but with
    // a log line: the stored type decides, even where the text could be read as a number.
    for (const Case& c : {Case{[] {}, 0, false}, Case{[] { Settings::setInt(PrefKeys::ROOM_SIZE_KEY, 5); }, 5, false},
                          Case{[] { Settings::setString(PrefKeys::ROOM_SIZE_KEY, "15"); }, 0, true}}) {
        // The cases share one folder, so the room size of the case before has to be removed or the
        // next one could read it.
        Settings::deleteAll();
        c.store();
        rt::LogCapture log;
        // The level's own count is 7, which no case expects, so a spawner that ignored the
        // multiplayer flag would be noticed.
        SpawnManager* s = Level({7}, 4, 0);
        s->isMultiplayerScene = true;
        host.frame();
        EXPECT_EQ(int(s->EnimiesList.size()), c.expected);
        EXPECT_EQ(log.count(std::string("SpawnManager: the stored setting ") + std::string(PrefKeys::ROOM_SIZE_KEY) +
                            " is not a number; 0 is used"),
                  c.logged ? 1 : 0);
        rt::Engine::instance().reset();
        SetUp();
    }
}

// Bad stored progress never stops the level: a text where the level number belongs reads as the
// first level, and a level past the spawn points puts the player on the first point.
TEST_F(SpawnTest, BadStoredProgressStartsAtASanePlaceWithALogLine) {
    Settings::setInt(PrefKeys::WORLD_KEY, 1);
    Settings::setString(PrefKeys::LEVEL_LOCAL_KEY, "four");
    {
        rt::LogCapture log;
        SpawnManager* s = Level({2, 5}, 4);
        host.frame();
        EXPECT_TRUE(log.contains(std::string("SpawnManager: the stored setting ") +
                                 std::string(PrefKeys::LEVEL_LOCAL_KEY) + " is not a number; 0 is used"));
        EXPECT_EQ(s->currentLocalLevel, 0);
        // Two enemies, not five: the fallback to level 0 picks the enemy count as well as the
        // player's point.
        EXPECT_EQ(s->EnimiesList.size(), 2u);
        EXPECT_EQ(s->Player->transform().position(), s->SpawnPointsHolder->child(0)->position());
    }
    rt::Engine::instance().reset();
    SetUp();
    Settings::setInt(PrefKeys::LEVEL_LOCAL_KEY, 40);
    rt::LogCapture log;
    SpawnManager* s = Level({2, 5}, 4);
    host.frame();
    EXPECT_TRUE(log.contains("SpawnManager: there is no player spawn point for level 40; the first one is used."));
    EXPECT_EQ(s->Player->transform().position(), s->SpawnPointsHolder->child(0)->position());
    // The fallback to the first point is for the player alone. The counts have no entry 40, so no
    // enemies come, rather than the 2 of level 0.
    EXPECT_TRUE(s->EnimiesList.empty());
}

TEST_F(SpawnTest, APlayerPlacedInTheSceneIsMovedAndAnnouncedNotCloned) {
    Settings::setInt(PrefKeys::WORLD_KEY, 1);
    Settings::setInt(PrefKeys::LEVEL_LOCAL_KEY, 2);
    Announcements heard;
    rt::GameObject* placed = rt::GameObject::create("Placed player");
    rt::GameObject* guard = rt::GameObject::create("Placed guard");
    SpawnManager* s = Level({0, 0, 1}, 3);
    // This replaces the template that Level set, in time for the first frame. An object that
    // already stands in the scene is used as it is, which the pointer comparison below proves.
    s->PlayerObject = placed;
    s->sceneEnemies = {guard};
    host.frame();
    EXPECT_EQ(s->Player.get(), placed);
    EXPECT_EQ(placed->transform().position(), s->SpawnPointsHolder->child(2)->position());
    ASSERT_EQ(heard.heard.size(), 3u);
    EXPECT_EQ(heard.heard[0].second, placed);
    EXPECT_EQ(heard.heard[1], std::make_pair(std::string("enemy"), guard));
    EXPECT_EQ(heard.count("enemy"), 2);
    // The guard is announced like a spawned enemy but is not put in this list, which holds just
    // the one that level 2's count asks for.
    EXPECT_EQ(s->EnimiesList.size(), 1u);
}

class WavesTest : public SpawnTest {
protected:
    // The live enemies of the waves: alive and not templates.
    std::vector<EnemyBehaviour*> Alive() {
        std::vector<EnemyBehaviour*> out;
        rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
            auto* e = g.getComponent<EnemyBehaviour>();
            // A dead enemy's object may still exist, so being found is not enough. The order of
            // the result is the order in which the engine visits objects, and the tests rely on it
            // to pair enemy 0 with point 0.
            if (e && !g.isTemplate() && e->IsAlive()) out.push_back(e);
        });
        return out;
    }
    EnemyGenerator* Generator(std::vector<int> pointsPerWave) {
        rt::GameObject* go = rt::GameObject::create("Waves");
        go->setActive(false);
        auto* g = go->addComponent<EnemyGenerator>();
        // x runs on across the waves, so no two points coincide: {2, 1, 0, 3} puts the first wave
        // at 3 and 6, the second at 9 and the fourth at 12, 15 and 18.
        float x = 0;
        for (int n : pointsPerWave) {
            GenerationWave wave;
            wave.enemyPrefab = enemyTemplate;
            for (int i = 0; i < n; ++i) {
                rt::GameObject* p = rt::GameObject::create("Wave point");
                // The quarter turn differs from the identity, so the rotation check fails if an
                // enemy is made without its point's rotation.
                p->transform().setPositionAndRotation({x += 3, 0, 5}, rt::math::euler({0, 90, 0}));
                wave.spawnPoints.push_back(&p->transform());
            }
            g->generationWaves.push_back(std::move(wave));
        }
        go->setActive(true);
        return g;
    }
};

TEST_F(WavesTest, TheNextWaveComesInTheFrameTheLastEnemyDiesAndAnEmptyWaveEndsThem) {
    EnemyGenerator* g = Generator({2, 1, 0, 3});
    EXPECT_TRUE(Alive().empty()) << "waves start before the first frame, not at once";
    host.frame();
    std::vector<EnemyBehaviour*> first = Alive();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(g->_aliveEnemies, 2);
    EXPECT_LT(Off(first[0]->transform(), *g->generationWaves[0].spawnPoints[0]), 0.01f);
    EXPECT_EQ(first[0]->transform().rotation(), g->generationWaves[0].spawnPoints[0]->rotation());
    host.frame();

    first[0]->EnemyDie();
    // One of two is dead, so the wave must not move on yet.
    EXPECT_EQ(g->_currentWaveIndex, 0);
    EXPECT_EQ(Alive().size(), 1u);
    first[1]->EnemyDie();
    // No frame in between: the second wave stands already.
    EXPECT_EQ(g->_currentWaveIndex, 1);
    std::vector<EnemyBehaviour*> second = Alive();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_LT(Off(second[0]->transform(), *g->generationWaves[1].spawnPoints[0]), 0.01f);
    host.frame();

    // The third wave has no points: nothing of it can die, so the fourth never comes.
    second[0]->EnemyDie();
    // The index moves on to the empty wave although nothing was spawned for it.
    EXPECT_EQ(g->_currentWaveIndex, 2);
    EXPECT_EQ(g->_aliveEnemies, 0);
    // Many frames are run to show that no check made per frame skips the empty wave.
    host.frames(30);
    EXPECT_TRUE(Alive().empty());
    EXPECT_EQ(g->_currentWaveIndex, 2);
}

TEST_F(WavesTest, AfterTheLastWaveTheGeneratorStaysFinished) {
    EnemyGenerator* g = Generator({1});
    host.frames(2);
    Alive().at(0)->EnemyDie();
    // The index is now equal to the number of waves, one past the last, so it must not be used to
    // read a wave from here on.
    EXPECT_EQ(g->_currentWaveIndex, 1);
    host.frames(10);
    EXPECT_TRUE(Alive().empty());
}

}  // namespace
