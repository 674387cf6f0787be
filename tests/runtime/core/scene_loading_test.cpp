// Scene loads at once and in the background, and what survives them.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Loads scenes from a two-entry build list, at once or through an operation object, and steps the
// host to see when the change takes effect. Objects are watched through references that read as
// none once they are gone, and the scenes' own objects are looked up by name. The background tests
// hold activation back, then allow it, and compare progress and completion on both sides. Failing
// loads are checked through the operation's state and the log.
class SceneLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // An index is a position in this list: Menu is 0 and World is 1, so 7 and -1 match
        // nothing.
        rt::SceneManager::setBuildList({
            {"Menu", "", [] { rt::GameObject::create("MenuThing"); }},
            {"World", "", [] { rt::GameObject::create("WorldThing"); }},
        });
    }
    rt::app::HeadlessHost host;
};

TEST_F(SceneLoading, LoadHappensAtTheEndOfTheFrameAndKeptObjectsSurvive) {
    auto* kept = rt::GameObject::create("Kept");
    rt::dontDestroyOnLoad(*kept);
    auto* local = rt::GameObject::create("Local");
    rt::Ref<rt::GameObject> keptRef(kept), localRef(local);
    std::vector<std::string> loaded;
    rt::SceneManager::addSceneLoadedListener(*kept, [&](const rt::SceneInfo& s) { loaded.push_back(s.name); });

    // This only asks for the load; the local object is still alive until the frame has run.
    rt::SceneManager::loadScene("World");
    EXPECT_TRUE(localRef);
    host.frame();
    EXPECT_FALSE(localRef);
    EXPECT_TRUE(keptRef);
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 1);
    EXPECT_EQ(rt::SceneManager::activeScene().name, "World");
    EXPECT_NE(rt::GameObject::find("WorldThing"), nullptr);
    EXPECT_EQ(loaded, std::vector<std::string>{"World"});
}

TEST_F(SceneLoading, BackgroundLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    auto op = rt::SceneManager::loadSceneAsync(1);
    // Set before the first frame, so the load has no chance to activate.
    op->allowSceneActivation = false;
    host.frames(5);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(rt::GameObject::find("WorldThing"), nullptr);
    op->allowSceneActivation = true;
    host.frame();
    EXPECT_TRUE(op->isDone());
    EXPECT_NE(rt::GameObject::find("WorldThing"), nullptr);
}

// Progress climbs in steps a loading screen can show, not 0 straight to 0.9.
TEST_F(SceneLoading, BackgroundLoadProgressRisesOverItsFrames) {
    // Ninety frames up to 0.9 make 0.01 a frame, so 47 frames give 0.47 and 43 more reach the
    // hold.
    rt::SceneManager::setBackgroundLoadFrames(90);
    auto op = rt::SceneManager::loadSceneAsync(1);
    op->allowSceneActivation = false;
    host.frames(47);
    // The conversion to int cuts off the fraction, so the small addition keeps a product like
    // 46.99999 from reading as 46.
    EXPECT_EQ(int(op->progress() * 100 + 1e-3f), 47);
    host.frames(43);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    op->allowSceneActivation = true;
    host.frame();
    EXPECT_TRUE(op->isDone());
}

TEST_F(SceneLoading, UnknownBuildIndexIsLoggedAndNothingChanges) {
    rt::LogCapture log;
    rt::SceneManager::loadScene(7);
    host.frame();
    EXPECT_EQ(log.countContaining("build index 7"), 1);
    EXPECT_EQ(rt::SceneManager::activeScene().name, "Untitled");
}

// A background load that cannot start is over at once, so that whoever waits for it stops
// waiting; the fault is told once however long the operation is watched.
TEST_F(SceneLoading, BackgroundLoadOfAMissingSceneIsDoneAsFailedAndLoggedOnce) {
    struct Case {
        const char* what;
        // Wraps loads by index and by name in one callable type, so that both fit the same table.
        std::function<std::shared_ptr<rt::AsyncOperation>()> load;
        const char* logged;
    };
    const Case cases[] = {
        {"index past the list", [] { return rt::SceneManager::loadSceneAsync(7); }, "build index 7"},
        {"no index", [] { return rt::SceneManager::loadSceneAsync(-1); }, "build index -1"},
        {"unknown name", [] { return rt::SceneManager::loadSceneAsync("Nowhere"); }, "'Nowhere'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::LogCapture log;
        auto op = c.load();
        // Holding activation back must not keep a failed operation from being done.
        op->allowSceneActivation = false;
        EXPECT_TRUE(op->isDone());
        EXPECT_TRUE(op->failed());
        op->allowSceneActivation = true;
        host.frames(5);
        EXPECT_TRUE(op->isDone());
        EXPECT_EQ(log.countContaining(c.logged), 1);
        // Counts all records, so no second message of any wording may appear during the five
        // frames.
        EXPECT_EQ(log.records().size(), 1u);
        EXPECT_EQ(rt::SceneManager::activeScene().name, "Untitled");
    }
    // A load that works is not failed; one whose file cannot be read is, once it has been tried.
    auto op = rt::SceneManager::loadSceneAsync(1);
    host.frames(2);
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    // With no build function, the entry depends on its file, which the source set below refuses to
    // read.
    rt::SceneManager::setBuildList({{"Broken", "scenes/broken.json", nullptr}});
    rt::SceneManager::setSceneSource([](const std::string&, std::string& error) {
        error = "unreadable";
        return false;
    });
    rt::LogCapture log;
    auto broken = rt::SceneManager::loadSceneAsync(0);
    // Unlike a missing scene, this entry exists, so the failure shows only after frames have run
    // and the read was tried.
    EXPECT_FALSE(broken->isDone());
    host.frames(2);
    EXPECT_TRUE(broken->isDone());
    EXPECT_TRUE(broken->failed());
    EXPECT_EQ(log.countContaining("unreadable"), 1);
    // The source was set through a static call, so it is put back and not left failing after the
    // test.
    rt::SceneManager::setSceneSource(nullptr);
}

}  // namespace
