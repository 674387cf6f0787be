#include "game/core/application_manager.h"

#include "game/core/events.h"
#include "runtime/core/engine.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"

RT_COMPONENT(ApplicationManager) {
    t.field("isNeedToChangeTimeScale", &ApplicationManager::isNeedToChangeTimeScale)
        .method("OnApplicationFocus", &ApplicationManager::onApplicationFocus)
        .method("OnApplicationPause", &ApplicationManager::onApplicationPause);
}

void ApplicationManager::awake() {
    // A later copy stops here, before it would announce every load a second time.
    if (!instance.claim(*this)) return;
    // Registered while the first scene is being built, so that scene's load is announced too.
    rt::SceneManager::addSceneLoadedListener(*this, [](const rt::SceneInfo&) { Kestrune::Events::SceneLoaded.Call(); });
}

void ApplicationManager::onDestroy() {
    instance.release(*this);
    rt::SceneManager::removeSceneLoadedListeners(*this);
}

// A later copy still hears these until the end of the frame it was made in; only the live one
// answers.
void ApplicationManager::onApplicationFocus(bool hasFocus) {
    if (!instance.holds(*this)) return;
    if (hasFocus) Resume();
    else Pause();
}

void ApplicationManager::onApplicationPause(bool paused) {
    if (!instance.holds(*this)) return;
    if (paused) Pause();
    else Resume();
}

void ApplicationManager::Pause() {
    if (isNeedToChangeTimeScale) rt::Time::setTimeScale(0);
    Kestrune::Events::ApplicationPaused.Call();
}

void ApplicationManager::Resume() {
    if (isNeedToChangeTimeScale) rt::Time::setTimeScale(1);
    Kestrune::Events::ApplicationResumed.Call();
}
