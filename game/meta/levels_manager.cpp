#include "game/meta/levels_manager.h"

#include "game/meta/pref_keys.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "runtime/store/settings.h"

using Kestrune::Callback;
using rt::store::Settings;

RT_RECORD(WorldObject) { r.field("id", &WorldObject::id).field("Enimies", &WorldObject::Enimies); }

RT_COMPONENT(LevelsManager) {
    t.field("TotalWorlds", &LevelsManager::TotalWorlds)
        .field("TotalLevels", &LevelsManager::TotalLevels)
        .field("Enimies", &LevelsManager::Enimies)
        .field("LevelPrefix", &LevelsManager::LevelPrefix)
        .field("lastWorld", &LevelsManager::lastWorld)
        .field("lastLevelLocal", &LevelsManager::lastLevelLocal)
        .field("levelKeys", &LevelsManager::levelKeys)
        .method("SetLevelsKeys", &LevelsManager::SetLevelsKeys)
        .method("SaveDefaultValues", &LevelsManager::SaveDefaultValues)
        .method("SaveDefaultLevelStatus", &LevelsManager::SaveDefaultLevelStatus)
        .method("RefreshStatus", &LevelsManager::RefreshStatus)
        .method("UnlockLevel", &LevelsManager::UnlockLevel)
        .method("UnlockAllLevels", &LevelsManager::UnlockAllLevels)
        .method("onLevelSelected", &LevelsManager::onLevelSelected)
        .method("onNextLevel", &LevelsManager::onNextLevel)
        .method("IsUnlocked", &LevelsManager::IsUnlocked)
        .method("EnemyCount", &LevelsManager::EnemyCount);
}

void LevelsManager::awake() {
    if (!manager.claim(*this)) return;
    SetLevelsKeys();
}

void LevelsManager::onEnable() {
    // A later copy is on its way out and must not answer the slots in the meantime.
    if (!manager.holds(*this)) return;
    subscriptions.add(Shooter::Events::OnLevelSelected, Callback::bind(this, &LevelsManager::onLevelSelected));
    subscriptions.add(Shooter::Events::OnLevelUnlocked, Callback::bind(this, &LevelsManager::UnlockLevel));
    subscriptions.add(Shooter::Events::onNextLevel, Callback::bind(this, &LevelsManager::onNextLevel));
}

void LevelsManager::start() {
    if (manager.holds(*this)) RefreshStatus();
}

void LevelsManager::onDisable() { subscriptions.clear(); }

void LevelsManager::onDestroy() { manager.release(*this); }

std::string LevelsManager::LevelKey(int world, int level) const {
    return LevelPrefix + std::to_string(world) + std::to_string(level);
}

void LevelsManager::SetLevelsKeys() {
    for (int w = 0; w < TotalWorlds; ++w)
        for (int l = 0; l < TotalLevels; ++l) levelKeys.push_back(LevelKey(w, l));
    if (SaveDefaultValues()) SaveDefaultLevelStatus();
}

bool LevelsManager::SaveDefaultValues() const { return !Settings::hasKey(LevelPrefix + "00"); }

void LevelsManager::SaveDefaultLevelStatus() {
    // Together, so that a first run cut short leaves no half-written flags that the next run
    // would take for progress.
    Settings::writeTogether([this] {
        for (const std::string& key : levelKeys) Settings::setString(key, StoredBool::Literal(false));
        if (!levelKeys.empty()) Settings::setString(levelKeys.front(), StoredBool::Literal(true));
    });
    RefreshStatus();
}

void LevelsManager::RefreshStatus() {
    std::vector<bool> status;
    status.reserve(levelKeys.size());
    for (const std::string& key : levelKeys) {
        if (!Settings::hasKey(key)) continue;
        // A flag stored as a number, or as any other text, reads as locked: the rest of the
        // progress stays usable, and completing the level before it stores a good flag again.
        const std::string text = Settings::getString(key);
        const std::optional<bool> flag = StoredBool::Parse(text);
        if (!flag) {
            rt::log::error("LevelsManager: the stored flag {} is not \"true\" or \"false\"; the level counts as locked",
                           key);
        }
        status.push_back(flag.value_or(false));
    }
    LevelsStatus = std::move(status);
}

bool LevelsManager::IsUnlocked(int flatIndex) const {
    return flatIndex >= 0 && size_t(flatIndex) < LevelsStatus.size() && LevelsStatus[size_t(flatIndex)];
}

int LevelsManager::EnemyCount(int world, int level) const {
    if (world < 0 || size_t(world) >= Enimies.size()) return 0;
    const std::vector<int>& counts = Enimies[size_t(world)].Enimies;
    if (level < 0 || size_t(level) >= counts.size()) return 0;
    return counts[size_t(level)];
}

// The arguments only choose the case; the key comes from the last selection, as the level that
// was just played is the one selected last.
void LevelsManager::UnlockLevel(int world, int level) {
    if (level < TotalLevels - 1) {
        Settings::setString(LevelKey(lastWorld, lastLevelLocal + 1), StoredBool::Literal(true));
    } else if (level == TotalLevels - 1 && world < TotalWorlds - 1) {
        Settings::setString(LevelPrefix + std::to_string(lastWorld + 1) + "0", StoredBool::Literal(true));
    }
    RefreshStatus();
}

void LevelsManager::UnlockAllLevels() {
    Settings::writeTogether([this] {
        for (const std::string& key : levelKeys) Settings::setString(key, StoredBool::Literal(true));
    });
    RefreshStatus();
}

void LevelsManager::onLevelSelected(int level, int world, bool islocked) {
    rt::log::info("Level {}And World {} Selected", level, world);
    if (islocked) {
        rt::log::info("Locked");
        return;
    }
    lastWorld = world;
    lastLevelLocal = level;
    // Together: a spawner must never find the level of one choice with the world of another.
    Settings::writeTogether([&] {
        Settings::setInt(PrefKeys::LEVEL_LOCAL_KEY, level);
        Settings::setInt(PrefKeys::WORLD_KEY, world);
    });
    // In the main menu the loader shows its panel and loads the world later.
    if (rt::SceneManager::activeScene().buildIndex >= 1) rt::SceneManager::loadScene(world + 1);
}

void LevelsManager::onNextLevel() {
    int nextWorld = 0, nextLevel = 0;
    if (lastLevelLocal < TotalLevels - 1) {
        nextWorld = lastWorld;
        nextLevel = lastLevelLocal + 1;
    } else if (lastLevelLocal == TotalLevels - 1 && lastWorld < TotalWorlds - 1) {
        nextWorld = lastWorld + 1;
        nextLevel = 0;
    } else {
        return;
    }
    Settings::writeTogether([&] {
        Settings::setInt(PrefKeys::LEVEL_LOCAL_KEY, nextLevel);
        Settings::setInt(PrefKeys::WORLD_KEY, nextWorld);
    });
    Shooter::Events::OnLevelSelected.Invoke(nextLevel, nextWorld, false);
}
