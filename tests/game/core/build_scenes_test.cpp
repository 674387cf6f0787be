// The game's own scenes loaded one after another as a run goes: the run-long managers stay single
// and kept, whichever scene the run starts in, and each level's GameManager lives and dies with
// its level, so a replay or a return home is answered once.

#include "game/core/application_manager.h"
#include "game/core/events.h"
#include "game/core/game_manager.h"
#include "game/meta/music_manager.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"
#include "runtime/store/settings.h"
#include "tests/game/core/bus_journal.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

template <class T> std::vector<T*> Alive() {
    std::vector<T*> all;
    rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
        if (g.isTemplate()) return;
        if (T* c = g.getComponent<T>()) all.push_back(c);
    });
    return all;
}

class BuildScenesTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::store::Settings::reopen();
        host.emplace();
    }
    void TearDown() override {
        host.reset();
        rt::store::Settings::close();
    }
    // A fresh runtime, as at the start of a run.
    void newRun() {
        host.reset();
        host.emplace();
    }

    void load(int buildIndex) {
        rt::SceneManager::loadScene(buildIndex);
        host->frames(2);  // a copy placed by the new scene goes at the end of its first frame
        ASSERT_EQ(rt::SceneManager::activeScene().buildIndex, buildIndex);
    }
    // The run-long managers are the ones made first, alone on kept objects of their own.
    void expectTheRunLongManagers() {
        ASSERT_EQ(Alive<ApplicationManager>().size(), 1u);
        ASSERT_EQ(Alive<MusicManager>().size(), 1u);
        EXPECT_EQ(Alive<ApplicationManager>()[0], application.get());
        EXPECT_EQ(Alive<MusicManager>()[0], music.get());
        EXPECT_EQ(MusicManager::Singleton(), music.get());
        for (rt::GameObject* kept : {&application->gameObject(), &music->gameObject()}) {
            EXPECT_EQ(kept->sceneHandle(), rt::Engine::instance().keptSceneHandle()) << kept->name;
            EXPECT_EQ(kept->getComponent<GameManager>(), nullptr) << kept->name << " carries the level's manager";
        }
    }

    TempFolder folder;
    ScopedEnv dataDir{"ARDENTFALL_DATA_DIR", folder.path().c_str()};
    std::optional<rt::app::HeadlessHost> host;
    rt::Ref<ApplicationManager> application;
    rt::Ref<MusicManager> music;
};

TEST_F(BuildScenesTest, ReplaysAndReturningHomeLeaveOneManagerOfEachKind) {
    load(1);
    application = Alive<ApplicationManager>().at(0);
    music = Alive<MusicManager>().at(0);
    for (int replay = 1; replay <= 3; ++replay) {
        SCOPED_TRACE(replay);
        rt::Ref<GameManager> before(Alive<GameManager>().at(0));
        BusJournal journal({"GameReplay", "SceneUnload", "SceneLoaded"});
        Kestrune::Events::GameReplayRequested.Call();
        host->seconds(1.5);  // the loading screen stands about its second while the level is read
        EXPECT_EQ(journal.names, (std::vector<std::string>{"GameReplay", "SceneUnload", "SceneLoaded"}));
        EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 1);
        ASSERT_EQ(Alive<GameManager>().size(), 1u);
        EXPECT_FALSE(before) << "the replayed level's manager is gone";
        expectTheRunLongManagers();
    }
    BusJournal journal({"GameLoadHomeScene", "SceneLoaded"});
    Kestrune::Events::GameLoadHomeSceneRequested.Call();
    host->seconds(1.5);
    EXPECT_EQ(journal.names, (std::vector<std::string>{"GameLoadHomeScene", "SceneLoaded"}));
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 0);
    EXPECT_TRUE(Alive<GameManager>().empty()) << "a level's manager in the menu";
    expectTheRunLongManagers();
}

// Each scene places the run-long managers, so a run may start in any of them; going through the
// others and back keeps the first ones.
TEST_F(BuildScenesTest, WhicheverSceneTheRunStartsInTheManagersAreMadeOnceAndKept) {
    const int menu = 0;
    const std::vector<int> scenes = {menu, 1, 2, 3};
    for (int start : scenes) {
        SCOPED_TRACE("run started in scene " + std::to_string(start));
        newRun();
        load(start);
        ASSERT_EQ(Alive<ApplicationManager>().size(), 1u);
        application = Alive<ApplicationManager>()[0];
        music = MusicManager::Singleton();
        ASSERT_TRUE(music);
        for (int next : scenes) {
            SCOPED_TRACE("then scene " + std::to_string(next));
            load(next);
            expectTheRunLongManagers();
        }
    }
}

}  // namespace
