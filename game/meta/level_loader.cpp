/*
 * Bridges a level choice in the menu and the scene change. While enabled it listens to
 * OnLevelSelected; an unlocked choice raises the panel, tells OnLoadRequested, and starts a
 * routine that waits before loading.
 */
#include "game/meta/level_loader.h"

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"

RT_COMPONENT(LevelLoader) {
    t.field("FakeTime", &LevelLoader::FakeTime)
        .field("sceneName", &LevelLoader::sceneName)
        .field("loaderBody", &LevelLoader::loaderBody)
        .method("setSceneName", &LevelLoader::setSceneName)
        .method("onLevelSelected", &LevelLoader::onLevelSelected);
}

void LevelLoader::onEnable() {
    subscriptions.add(Shooter::Events::OnLevelSelected, Kestrune::Callback::bind(this, &LevelLoader::onLevelSelected));
}

void LevelLoader::onDisable() { subscriptions.clear(); }

void LevelLoader::setSceneName(std::string SceneName) { sceneName = std::move(SceneName); }

void LevelLoader::onLevelSelected(int, int, bool locked) {
    // A locked tile sends the event too, so the choice has to be dropped here.
    if (locked) return;
    rt::log::info("Loading Started");
    if (loaderBody) loaderBody->setActive(true);
    OnLoadRequested.Invoke();
    startRoutine(LoadScene());
}

rt::Routine LevelLoader::LoadScene() {
    co_await rt::waitSeconds(FakeTime);
    co_await rt::waitSeconds(0.2);
    // The name is read only now, after both waits, so a setSceneName call made during them still
    // decides which scene loads.
    rt::SceneManager::loadScene(sceneName);
}
