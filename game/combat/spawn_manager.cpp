/*
 * Fills a scene at its start with one player and a number of enemies, and announces them through
 * Shooter::Events. start reads the stored level and world first, since the player's spawn point
 * and, outside multiplayer, the enemy count depend on them. The player goes in first, then the
 * enemies already placed in the scene are announced, then the random ones are cloned. Missing
 * configuration is logged, and either a fallback is used or that part is left out.
 */
#include "game/combat/spawn_manager.h"

#include "game/core/events.h"
#include "game/meta/levels_manager.h"
#include "game/meta/pref_keys.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/core/random.h"

#include <algorithm>

RT_COMPONENT(SpawnManager) {
    t.field("PlayerObject", &SpawnManager::PlayerObject)
        .field("SpawnPointsHolder", &SpawnManager::SpawnPointsHolder)
        .field("EnimiesObjects", &SpawnManager::EnimiesObjects)
        .field("enimiesSpawnPoints", &SpawnManager::enimiesSpawnPoints)
        .field("isMultiplayerScene", &SpawnManager::isMultiplayerScene)
        .field("sceneEnemies", &SpawnManager::sceneEnemies)
        .field("Player", &SpawnManager::Player)
        .field("currentLocalLevel", &SpawnManager::currentLocalLevel)
        .field("currentLevel", &SpawnManager::currentLevel)
        .field("world", &SpawnManager::world)
        .field("EnimiesList", &SpawnManager::EnimiesList)
        .field("usedPoints", &SpawnManager::usedPoints);
}

void SpawnManager::start() {
    currentLocalLevel = StoredInt::Read(PrefKeys::LEVEL_LOCAL_KEY, 0, "SpawnManager");
    currentLevel = StoredInt::Read(PrefKeys::LEVEL_KEY, 0, "SpawnManager");
    world = StoredInt::Read(PrefKeys::WORLD_KEY, 0, "SpawnManager");
    SpawnPlayer();
    for (const rt::Ref<rt::GameObject>& placed : sceneEnemies)
        if (placed) Shooter::Events::OnEnimySpawn.Invoke(placed.get());
    SpawnEnemies(EnemyCount());
}

void SpawnManager::SpawnPlayer() {
    if (!PlayerObject) {
        rt::log::error("SpawnManager: PlayerObject is not set; no player is spawned.");
        return;
    }
    // The fallback when there are no spawn points is the manager's own position. A level out of
    // range falls back to child 0 instead: with 5 points, level 4 uses the last one and level 5
    // the first.
    rt::Vector3 at = transform().position();
    if (!SpawnPointsHolder || SpawnPointsHolder->childCount() == 0) {
        rt::log::error("SpawnManager: SpawnPointsHolder has no spawn points; the player starts at the SpawnManager.");
    } else if (currentLocalLevel < 0 || currentLocalLevel >= SpawnPointsHolder->childCount()) {
        rt::log::error("SpawnManager: there is no player spawn point for level {}; the first one is used.",
                       currentLocalLevel);
        at = SpawnPointsHolder->child(0)->position();
    } else {
        at = SpawnPointsHolder->child(currentLocalLevel)->position();
    }
    if (PlayerObject->isTemplate()) {
        Player = rt::instantiate(*PlayerObject, at, rt::math::identity());
    } else {
        // A player already in the scene is moved; cloning it would leave two of them.
        PlayerObject->transform().setPositionAndRotation(at, rt::math::identity());
        Player = PlayerObject.get();
    }
    Shooter::Events::OnPlayerSpawn.Invoke(Player.get());
}

int SpawnManager::EnemyCount() const {
    if (isMultiplayerScene) return StoredInt::Read(PrefKeys::ROOM_SIZE_KEY, 0, "SpawnManager");
    const LevelsManager* levels = LevelsManager::manager;
    if (!levels) {
        rt::log::error("SpawnManager: there is no LevelsManager; no enemies are spawned.");
        return 0;
    }
    return levels->EnemyCount(world, currentLocalLevel);
}

void SpawnManager::SpawnEnemies(int count) {
    // Nothing is due, so missing spawn points or templates are not reported as an error.
    if (count <= 0) return;
    const int points = enimiesSpawnPoints ? enimiesSpawnPoints->childCount() : 0;
    if (points == 0 || EnimiesObjects.empty()) {
        rt::log::error("SpawnManager: {} enemies are due but there are no {}; none are spawned.", count,
                       points == 0 ? "enemy spawn points" : "enemy templates");
        return;
    }
    for (int n = 0; n < count; ++n) {
        // Points may be shared even while some are free, as the second draw is not checked: with 2
        // of 4 points used, a used one is taken with a chance of 2/4 * 2/4 = 1/4.
        int index = rt::Random::range(0, points);
        // One more draw only: with more enemies than points some have to share.
        if (std::find(usedPoints.begin(), usedPoints.end(), index) != usedPoints.end())
            index = rt::Random::range(0, points);
        // Recorded before the template is chosen, so an enemy left out below still marks its point
        // as used, and no other enemy makes up for it.
        usedPoints.push_back(index);
        const rt::Ref<rt::GameObject>& chosen = EnimiesObjects[size_t(rt::Random::range(0, int(EnimiesObjects.size())))];
        if (!chosen) {
            rt::log::error("SpawnManager: an entry of EnimiesObjects is empty; one enemy is left out.");
            continue;
        }
        rt::GameObject* enemy =
            rt::instantiate(*chosen, enimiesSpawnPoints->child(index)->position(), rt::math::identity());
        EnimiesList.push_back(enemy);
        Shooter::Events::OnEnimySpawn.Invoke(enemy);
    }
}
