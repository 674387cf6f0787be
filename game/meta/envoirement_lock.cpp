#include "game/meta/envoirement_lock.h"

#include "game/meta/levels_manager.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/ui/widgets.h"

RT_COMPONENT(EnvoirementLock) {
    t.field("lastLevelIndex", &EnvoirementLock::lastLevelIndex)
        .field("myworldIndex", &EnvoirementLock::myworldIndex)
        .field("lockObject", &EnvoirementLock::lockObject)
        .field("locationButton", &EnvoirementLock::locationButton)
        .method("IsOpen", &EnvoirementLock::IsOpen);
}

void EnvoirementLock::onEnable() {
    LevelsManager* levels = LevelsManager::manager;
    if (!levels) {
        rt::log::error("EnvoirementLock: there is no LevelsManager; the world stays locked.");
        _open = false;
        if (locationButton) locationButton->interactable = false;
        return;
    }
    _open = levels->IsUnlocked(lastLevelIndex);
    if (_open) {
        if (lockObject) lockObject->setActive(false);
        // The key comes from the last selection, so this opens the level after it (level 1 of
        // world 0 when nothing was selected yet in this run).
        levels->UnlockLevel(myworldIndex, 0);
    }
    if (locationButton) locationButton->interactable = _open;
}
