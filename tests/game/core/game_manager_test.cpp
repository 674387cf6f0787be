// The level's pause/finish state driven through the bus, and the replay and home loads.

#include "game/core/events.h"
#include "game/core/game_manager.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"
#include "tests/game/core/bus_journal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using Names = std::vector<std::string>;

namespace {

// The names handed to the bus journal. The expected lists are compared with it exactly, order
// included, so an extra or missing notification fails a test just as a wrong one does.
const Names kNotifications = {"GamePaused", "GameResumed", "GameFinished", "GameReplay", "GameLoadHomeScene",
                              "SceneUnload"};

// Each build callback notes its scene's name and creates a new GameManager, so builds_ tells which
// scenes were really loaded and how often. Tests start in World, index 1, which keeps a replay
// (back to 1) distinct from a trip home (0).
class GameManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        builds_.clear();
        rt::SceneManager::setBuildList({
            {"Home", "", [this] { built("Home"); }},
            {"World", "", [this] { built("World"); }},
            {"Second world", "", [this] { built("Second world"); }},
        });
        rt::SceneManager::loadScene(1);
        // The load takes effect as a frame runs, so the active scene can only be checked after
        // this.
        host.frame();
        ASSERT_EQ(rt::SceneManager::activeScene().name, "World");
        // Drops the World build made by the set-up itself; from here on builds_ holds only the
        // loads a test causes.
        builds_.clear();
    }

    void built(const std::string& scene) {
        builds_.push_back(scene);
        rt::GameObject::create("Game")->addComponent<GameManager>();
    }
    // Looked up anew on each call, because a scene load destroys the manager and builds another; a
    // kept pointer would dangle.
    GameManager* manager() { return rt::Engine::instance().findObjectOfType<GameManager>(); }

    rt::app::HeadlessHost host;
    Names builds_;
};

TEST_F(GameManagerTest, LevelStateTable) {
    struct Case {
        const char* what;
        Names requests;  // raised in order; "GameFinished" stands for the level flow's own raise
        // Set just before the requests. The 0.5 row shows that a resume without a pause leaves the
        // scale alone instead of forcing it to 1.
        float timeScaleBefore;
        // Independent flags: a death during a pause leaves both true, and a resume then clears
        // only the first.
        bool paused, finished;
        float timeScale;
        Names notifications;
    };
    // Take "die while paused, resume": the pause sets the scale to 0, the death adds the finished
    // flag but keeps the 0, and the resume brings back 1 while finished stays true. Only
    // PlayerDied sets that flag: a bare GameFinished leaves it false, so a later pause still
    // works, whereas after a death it is ignored. Replay and home restore the scale at once but
    // leave the flags as they were.
    const Case cases[] = {
        {"pause", {"GamePauseRequested"}, 1, true, false, 0, {"GamePaused"}},
        {"pause twice", {"GamePauseRequested", "GamePauseRequested"}, 1, true, false, 0, {"GamePaused"}},
        {"pause and resume", {"GamePauseRequested", "GameResumeRequested"}, 1, false, false, 1,
         {"GamePaused", "GameResumed"}},
        {"resume while running", {"GameResumeRequested"}, 0.5f, false, false, 0.5f, {}},
        {"die", {"PlayerDied"}, 1, false, true, 1, {"GameFinished"}},
        {"die twice", {"PlayerDied", "PlayerDied"}, 1, false, true, 1, {"GameFinished"}},
        {"pause after death", {"PlayerDied", "GamePauseRequested"}, 1, false, true, 1, {"GameFinished"}},
        {"die while paused", {"GamePauseRequested", "PlayerDied"}, 1, true, true, 0, {"GamePaused", "GameFinished"}},
        {"die while paused, resume", {"GamePauseRequested", "PlayerDied", "GameResumeRequested"}, 1, false, true, 1,
         {"GamePaused", "GameFinished", "GameResumed"}},
        {"die while paused, pause", {"GamePauseRequested", "PlayerDied", "GamePauseRequested"}, 1, true, true, 0,
         {"GamePaused", "GameFinished"}},
        {"won level then pause", {"GameFinished", "GamePauseRequested"}, 1, true, false, 0,
         {"GameFinished", "GamePaused"}},
        {"replay after death", {"PlayerDied", "GameReplayRequested"}, 1, false, true, 1,
         {"GameFinished", "GameReplay", "SceneUnload"}},
        {"replay while paused", {"GamePauseRequested", "GameReplayRequested"}, 1, true, false, 1,
         {"GamePaused", "GameReplay", "SceneUnload"}},
        {"home while paused and dead", {"GamePauseRequested", "PlayerDied", "GameLoadHomeSceneRequested"}, 1, true,
         true, 1, {"GamePaused", "GameFinished", "GameLoadHomeScene", "SceneUnload"}},
    };
    // No frame runs inside this loop, so a load asked for by a replay or home row never gets to
    // happen; the next row destroys the manager that was waiting for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh level: a new GameManager resets the flags.
        rt::Engine::instance().destroyImmediate(&manager()->gameObject());
        // The previous manager is already gone here, so two of them never answer the same request.
        rt::GameObject::create("Game")->addComponent<GameManager>();
        ASSERT_FALSE(GameManager::IsGamePaused);
        ASSERT_FALSE(GameManager::IsGameFinished);
        rt::Time::setTimeScale(c.timeScaleBefore);

        // Made after the manager and anew for each row, so it holds only what this row's requests
        // raise.
        BusJournal journal(kNotifications);
        std::string error;
        for (const std::string& r : c.requests) ASSERT_TRUE(Kestrune::Events::raiseByName(r, std::nullopt, error)) << error;
        EXPECT_EQ(GameManager::IsGamePaused, c.paused);
        EXPECT_EQ(GameManager::IsGameFinished, c.finished);
        EXPECT_FLOAT_EQ(rt::Time::timeScale(), c.timeScale);
        EXPECT_EQ(journal.names, c.notifications);
        // A row can end at 0 or 0.5; the next manager, and whatever follows the loop, should start
        // at normal speed.
        rt::Time::setTimeScale(1);
    }
}

TEST_F(GameManagerTest, DestroyedManagerNoLongerAnswers) {
    // A Ref turns false once its object is destroyed, which a plain pointer could not show.
    rt::Ref<GameManager> first(manager());
    rt::destroy(&manager()->gameObject());
    // Unlike destroyImmediate, destroy is carried out by the frame; before it the manager would
    // still be there to answer.
    host.frame();
    ASSERT_FALSE(first);
    rt::LogCapture log;
    BusJournal journal(kNotifications);
    Kestrune::Events::GamePauseRequested.Call();
    Kestrune::Events::PlayerDied.Call();
    EXPECT_TRUE(journal.names.empty());
    // The flag is static and can be read without a manager; a handler still subscribed would have
    // set it.
    EXPECT_FALSE(GameManager::IsGamePaused);
    // Unsubscribed cleanly: nothing was left behind to skip.
    EXPECT_TRUE(log.records().empty());
}

TEST_F(GameManagerTest, ReplayAnnouncesUnloadWaitsATenthOfASecondAndReloadsTheActiveScene) {
    rt::Ref<GameManager> before(manager());
    // Both flags are set first, so finding them false at the end proves that the reload reset
    // them.
    Kestrune::Events::GamePauseRequested.Call();
    Kestrune::Events::PlayerDied.Call();
    BusJournal journal({"GameReplay", "SceneUnload"});
    Kestrune::Events::GameReplayRequested.Call();
    // Both are raised inside the request call, before any frame has run.
    EXPECT_EQ(journal.names, (Names{"GameReplay", "SceneUnload"}));

    // Frames of a sixteenth of a second add up exactly, so the frame that ends the wait is known.
    host.setFrameTime(1.0f / 16);
    const double asked = rt::Time::time();
    // With frames of 0.0625 the loop runs twice: 0.0625 is still below 0.1, 0.125 is not. Nothing
    // may be built in either frame.
    while (rt::Time::time() - asked < 0.1) {
        host.frame();
        EXPECT_TRUE(builds_.empty()) << "loaded in the frame the wait ended or earlier, not through the held-back load";
    }
    // The wait ended in this frame: the load has only been read in the background, its
    // activation held back until the next frame lets it through.
    EXPECT_TRUE(before);
    host.frame();
    EXPECT_EQ(builds_, Names{"World"});
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 1);
    EXPECT_FALSE(before);
    ASSERT_NE(manager(), nullptr);
    EXPECT_FALSE(GameManager::IsGamePaused);
    EXPECT_FALSE(GameManager::IsGameFinished);
    EXPECT_FLOAT_EQ(rt::Time::timeScale(), 1);
    // Unchanged since the request: the reload itself announces nothing a second time.
    EXPECT_EQ(journal.names, (Names{"GameReplay", "SceneUnload"}));
}

TEST_F(GameManagerTest, HomeAlwaysLoadsBuildIndexZero) {
    // Starting from index 2 means that neither a reload of the active scene nor a return to World
    // could pass for home.
    rt::SceneManager::loadScene(2);
    host.frame();
    builds_.clear();
    Kestrune::Events::GameLoadHomeSceneRequested.Call();
    // Long enough for the wait before the load and for the later frame that activates it.
    host.seconds(0.3);
    EXPECT_EQ(builds_, Names{"Home"});
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 0);
}

TEST_F(GameManagerTest, ReplayOfASceneOpenedFromAFileReadsTheFileAgain) {
    int reads = 0;
    // Stands in for reading the file. It must create the manager itself, since the build list
    // callbacks play no part in a scene opened by path.
    rt::SceneManager::setSceneSource([&](const std::string& path, std::string&) {
        EXPECT_EQ(path, "scenes/loose.json");
        ++reads;
        rt::GameObject::create("Game")->addComponent<GameManager>();
        return true;
    });
    rt::SceneManager::loadSceneFile("scenes/loose.json");
    host.frame();
    ASSERT_EQ(reads, 1);
    rt::LogCapture log;
    manager()->Replay();
    host.seconds(0.3);
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(log.records().empty());
    // The source captures the local counter by reference, so it must not stay installed after this
    // test returns.
    rt::SceneManager::setSceneSource(nullptr);
}

// The loading routine driven by hand, one step a frame, so that its end can be seen: true when
// it ran to its end within `frames` frames. Only for loads that leave the manager in place: a
// load that works destroys it, and the engine stops its routines with it.
bool EndsWithin(rt::app::HeadlessHost& host, rt::Routine routine, int frames) {
    // release() hands over ownership: the Routine no longer frees the coroutine, so the destroy()
    // below has to.
    rt::Routine::Handle h = routine.release();
    bool ended = false;
    // Checking ended before each step matters, as resuming a finished coroutine is undefined
    // behaviour.
    for (int i = 0; i < frames && !ended; ++i) {
        h.resume();
        ended = h.done();
        host.frame();
    }
    // Valid both for a finished coroutine and for one still suspended when the frames ran out.
    h.destroy();
    return ended;
}

TEST_F(GameManagerTest, ALoadThatCannotStartEndsTheRoutineAndIsToldOnce) {
    struct Case {
        const char* what;
        int sceneIndex;
        const char* logged;
    };
    // -1: a scene made in code, with neither a build index nor a file to read again.
    for (Case c : {Case{"index past the list", 7, "build index 7"}, Case{"no index, no file", -1, "build index -1"}}) {
        SCOPED_TRACE(c.what);
        rt::LogCapture log;
        // The limit of 30 frames turns a routine that would wait forever into a failed check
        // instead of a hung test.
        EXPECT_TRUE(EndsWithin(host, manager()->LoadScene(c.sceneIndex), 30));
        EXPECT_EQ(log.countContaining(c.logged), 1);
        // Together with the count above, this shows that the one expected message is also the only
        // record.
        EXPECT_EQ(log.records().size(), 1u);
        EXPECT_EQ(rt::SceneManager::activeScene().name, "World");
        EXPECT_TRUE(builds_.empty());
    }
}

TEST_F(GameManagerTest, OperationsAreCallableByName) {
    const rt::ComponentType* type = rt::ComponentRegistry::find("GameManager");
    ASSERT_NE(type, nullptr);
    for (const char* m : {"PauseGame", "ResumeGame", "FinishGame", "Replay", "LoadHomeScene", "OnGamePauseRequested",
                          "OnGameResumeRequested", "OnGameReplayRequested", "OnGameLoadHomeSceneRequested",
                          "OnPlayerDied"})
        EXPECT_NE(type->findMethod(m, 0), nullptr) << m;
    BusJournal journal({"GamePaused"});
    // The lookups above only prove that the names are registered; this call shows that one of them
    // reaches the real method.
    ASSERT_TRUE(manager()->callMethod("PauseGame"));
    EXPECT_TRUE(GameManager::IsGamePaused);
    EXPECT_EQ(journal.names, Names{"GamePaused"});
}

}  // namespace
