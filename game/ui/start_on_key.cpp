#include "game/ui/start_on_key.h"

#include "runtime/core/scene_manager.h"
#include "runtime/input/input.h"

RT_COMPONENT(StartOnKey) { t.field("sceneBuildIndex", &StartOnKey::sceneBuildIndex); }

void StartOnKey::update() {
    using rt::input::Input;
    using rt::input::Key;
    // One load: a second key in the frames before it happens must not queue another.
    if (_loading) return;
    if (Input::getKeyDown(Key::Return) || Input::getKeyDown(Key::Space)) {
        _loading = true;
        rt::SceneManager::loadScene(sceneBuildIndex);
    }
}
