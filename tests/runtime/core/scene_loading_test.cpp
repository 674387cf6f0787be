// Scene loads at once and in the background, and what survives them.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"

#include <gtest/gtest.h>

namespace {

class SceneLoading : public ::testing::Test {
protected:
    void SetUp() override {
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

TEST_F(SceneLoading, UnknownBuildIndexIsLoggedAndNothingChanges) {
    rt::LogCapture log;
    rt::SceneManager::loadScene(7);
    host.frame();
    EXPECT_EQ(log.countContaining("build index 7"), 1);
    EXPECT_EQ(rt::SceneManager::activeScene().name, "Untitled");
}

}  // namespace
