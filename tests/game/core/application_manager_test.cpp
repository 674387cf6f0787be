// The application's lifecycle relayed to the bus: scene loads, focus and suspension.

#include "game/core/application_manager.h"
#include "game/core/game_manager.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/application.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"
#include "tests/game/core/bus_journal.h"

#include <gtest/gtest.h>

using Names = std::vector<std::string>;

namespace {

// Steps an ApplicationManager through a headless host and compares what reached the bus with what
// was expected. SetUp registers scenes as lambdas, so their objects come into being when a test
// loads them by index. From there each test changes the loaded scene, the host's focus or its
// suspension, or calls the handlers by name. A BusJournal has to be built before the step it
// watches, since it records only raises made during its life. The host is a member, so each test
// gets its own.
class ApplicationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::SceneManager::setBuildList({
            {"Home", "", [] {
                 auto* app = rt::GameObject::create("Application")->addComponent<ApplicationManager>();
                 app->isNeedToChangeTimeScale = true;
             }},
            {"World", "", [] { rt::GameObject::create("Game")->addComponent<GameManager>(); }},
        });
    }
    // Looks the manager up afresh on each call, so comparing the result with a stored Ref shows
    // whether the same instance is still in charge.
    ApplicationManager* app() { return rt::Engine::instance().findObjectOfType<ApplicationManager>(); }

    rt::app::HeadlessHost host;
};

// Three loads give three announcements: scene 0, then scene 1 directly, then scene 1
// asynchronously. The first counts even though the manager is created by that very load. Scene 1
// places no manager, so the later two can only come from the one that was kept.
TEST_F(ApplicationManagerTest, AnnouncesEveryLoadIncludingItsOwnSceneAndSurvivesLoads) {
    BusJournal journal({"SceneLoaded"});
    rt::SceneManager::loadScene(0);
    host.frame();
    EXPECT_EQ(journal.names, Names{"SceneLoaded"});
    // A Ref turns false once its object is destroyed, which makes the later check on it a test of
    // survival.
    rt::Ref<ApplicationManager> kept(app());
    ASSERT_TRUE(kept);

    rt::SceneManager::loadScene(1);
    host.frame();
    auto op = rt::SceneManager::loadSceneAsync(1);
    host.frames(3);
    ASSERT_TRUE(op->isDone());
    EXPECT_EQ(journal.names, (Names{"SceneLoaded", "SceneLoaded", "SceneLoaded"}));
    EXPECT_TRUE(kept);
    // Loads spare the manager because its object now belongs to the engine's kept scene and no
    // longer to the scene that created it.
    EXPECT_EQ(kept->gameObject().sceneHandle(), rt::Engine::instance().keptSceneHandle());
}

// Counts objects that carry the component, not components, and skips templates, which are not part
// of the running scene.
int ApplicationManagersAlive() {
    int n = 0;
    rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
        if (!g.isTemplate() && g.getComponent<ApplicationManager>()) ++n;
    });
    return n;
}

// Every scene may place its own copy; the first one made lasts the run and the later ones go, so
// each load is announced once. Once the live one is gone, the next copy made takes over.
TEST_F(ApplicationManagerTest, OneForTheWholeRunWhateverTheScenesPlace) {
    // Replaces the list from SetUp. Here scene 1 places a manager too and leaves its flag at the
    // default, so the flag tells the first instance from a later copy.
    rt::SceneManager::setBuildList({
        {"Home", "", [] {
             auto* app = rt::GameObject::create("Application")->addComponent<ApplicationManager>();
             app->isNeedToChangeTimeScale = true;
         }},
        {"Level with its own", "", [] {
             rt::GameObject::create("Game")->addComponent<GameManager>();
             rt::GameObject::create("Application")->addComponent<ApplicationManager>();
         }},
    });
    BusJournal journal({"SceneLoaded"});
    rt::SceneManager::loadScene(0);
    host.frame();
    rt::Ref<ApplicationManager> kept(app());
    ASSERT_TRUE(kept);

    // Odd loads are direct and even ones asynchronous. Scene 0 was announced before the loop, so
    // after load n the journal holds n + 1 names, 5 after the last.
    for (int load = 1; load <= 4; ++load) {
        SCOPED_TRACE(load);
        if (load % 2) rt::SceneManager::loadScene(1);
        else rt::SceneManager::loadSceneAsync(1);
        // Enough frames both for the asynchronous load to finish and for the scene's extra copy to
        // be removed.
        host.frames(3);
        EXPECT_EQ(journal.names.size(), size_t(load + 1));
        EXPECT_EQ(ApplicationManagersAlive(), 1);
        EXPECT_EQ(app(), kept.get());
        EXPECT_TRUE(kept->isNeedToChangeTimeScale);
        EXPECT_NE(rt::GameObject::find("Game"), nullptr) << "the level's own objects stay";
    }

    // Destroyed at once, so that the copy placed by the next load finds no live manager and stays.
    rt::Engine::instance().destroyImmediate(&kept->gameObject());
    rt::SceneManager::loadScene(1);
    host.frames(2);
    rt::Ref<ApplicationManager> next(app());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->gameObject().sceneHandle(), rt::Engine::instance().keptSceneHandle());
    // Drops the names gathered so far, so that only the load of scene 0, which places yet another
    // copy, is compared.
    journal.names.clear();
    rt::SceneManager::loadScene(0);
    host.frames(2);
    EXPECT_EQ(journal.names, Names{"SceneLoaded"});
    EXPECT_EQ(app(), next.get());
    EXPECT_EQ(ApplicationManagersAlive(), 1);

    // A copy is still there until its frame ends, and keeps quiet meanwhile.
    rt::Ref<ApplicationManager> late(rt::GameObject::create("Late")->addComponent<ApplicationManager>());
    // Two managers exist at this point. If both listened, each name would appear twice.
    BusJournal focus({"ApplicationPaused", "ApplicationResumed"});
    rt::Application::setFocused(false);
    rt::Application::setFocused(true);
    EXPECT_EQ(focus.names, (Names{"ApplicationPaused", "ApplicationResumed"}));
    host.frame();
    EXPECT_FALSE(late);
    // Removing the extra copy must not clear or redirect the static instance.
    EXPECT_EQ(ApplicationManager::instance.get(), next.get());
}

// Each case resets the state, puts the host in the opposite state, fires one trigger and checks
// the time scale, the raised name and the player's own pause. Scene 1 is loaded first for its
// GameManager, which the pause request needs.
TEST_F(ApplicationManagerTest, FocusAndSuspension) {
    enum class Trigger { FocusLost, FocusGained, Suspended, ResumedFromSuspension };
    struct Case {
        const char* what;
        bool changeTimeScale;
        bool playerPaused;  // the player paused the level before
        Trigger trigger;
        // Expected after the trigger. With the flag on, a pause gives 0 and a return gives 1; with
        // it off, the scale stays as it was before.
        float timeScale;
        Names raised;
    };
    const Case cases[] = {
        {"focus lost, time kept", false, false, Trigger::FocusLost, 1, {"ApplicationPaused"}},
        {"focus lost, time stopped", true, false, Trigger::FocusLost, 0, {"ApplicationPaused"}},
        {"focus back, time kept", false, true, Trigger::FocusGained, 0, {"ApplicationResumed"}},
        {"focus back over the player's pause", true, true, Trigger::FocusGained, 1, {"ApplicationResumed"}},
        {"suspended", true, false, Trigger::Suspended, 0, {"ApplicationPaused"}},
        {"suspended, time kept", false, false, Trigger::Suspended, 1, {"ApplicationPaused"}},
        {"resumed from suspension", true, true, Trigger::ResumedFromSuspension, 1, {"ApplicationResumed"}},
    };
    rt::SceneManager::loadScene(1);
    host.frame();
    auto* manager = rt::GameObject::create("Application")->addComponent<ApplicationManager>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::Time::setTimeScale(1);
        GameManager::IsGamePaused = false;
        if (c.playerPaused) Kestrune::Events::GamePauseRequested.Call();
        ASSERT_EQ(GameManager::IsGamePaused, c.playerPaused);
        manager->isNeedToChangeTimeScale = c.changeTimeScale;
        // The host reports the opposite state first, so that the trigger is a change.
        rt::Application::setFocused(c.trigger != Trigger::FocusGained);
        rt::Application::setSuspended(c.trigger == Trigger::ResumedFromSuspension);
        // Reporting the opposite state may itself have changed the scale, so it is put back to
        // what the player left. The cases that get here have the player's pause on, so it becomes
        // 0: "focus back, time kept" then stays at 0, while the cases with the flag on rise to 1.
        if (c.trigger == Trigger::FocusGained || c.trigger == Trigger::ResumedFromSuspension)
            rt::Time::setTimeScale(c.playerPaused ? 0 : 1);

        // Created after the preparation, so the raises caused by the opposite state are not
        // listed.
        BusJournal journal({"ApplicationPaused", "ApplicationResumed"});
        switch (c.trigger) {
        case Trigger::FocusLost: rt::Application::setFocused(false); break;
        case Trigger::FocusGained: rt::Application::setFocused(true); break;
        case Trigger::Suspended: rt::Application::setSuspended(true); break;
        case Trigger::ResumedFromSuspension: rt::Application::setSuspended(false); break;
        }
        EXPECT_FLOAT_EQ(rt::Time::timeScale(), c.timeScale);
        EXPECT_EQ(journal.names, c.raised);
        // Losing or regaining the application must leave the player's pause flag alone, even where
        // the time scale runs again.
        EXPECT_EQ(GameManager::IsGamePaused, c.playerPaused);
        // Leaves the host focused and not suspended for the next case.
        rt::Application::setFocused(true);
        rt::Application::setSuspended(false);
    }
}

TEST_F(ApplicationManagerTest, ConfiguredAndCalledByName) {
    const rt::ComponentType* type = rt::ComponentRegistry::find("ApplicationManager");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->findField("isNeedToChangeTimeScale"), nullptr);
    auto* manager = rt::GameObject::create("Application")->addComponent<ApplicationManager>();
    EXPECT_FALSE(manager->isNeedToChangeTimeScale);
    BusJournal journal({"ApplicationPaused", "ApplicationResumed"});
    // The same false means opposite things to the two handlers: focus is lost, which pauses, but
    // the application is not paused, which resumes. Hence one name of each kind.
    const rt::reflect::Value lost[] = {rt::reflect::Value(false)};
    EXPECT_TRUE(manager->callMethod("OnApplicationFocus", lost));
    EXPECT_TRUE(manager->callMethod("OnApplicationPause", lost));
    EXPECT_EQ(journal.names, (Names{"ApplicationPaused", "ApplicationResumed"}));
}

}  // namespace
