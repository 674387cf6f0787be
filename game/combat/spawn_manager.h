#pragma once
// Puts the player and the enemies of the current level into a world scene, before its first
// frame: the player at the spawn point of the level, and the level's number of enemies, each
// from one of the enemy templates at random, over random enemy spawn points. Both are announced
// on the game registry (OnPlayerSpawn, then OnEnimySpawn for each enemy) for the level flow to
// count. The level and world come from the stored settings, the counts from the levels manager;
// in the multiplayer scene the count is the stored room size.

#include "runtime/core/component.h"

#include <vector>

class SpawnManager : public rt::Component {
public:
    // ---- configured
    // A player template, cloned; or a player already placed in the scene, moved to the point.
    rt::Ref<rt::GameObject> PlayerObject;
    rt::Ref<rt::Transform> SpawnPointsHolder;  // child n: the player's point in local level n
    std::vector<rt::Ref<rt::GameObject>> EnimiesObjects;
    rt::Ref<rt::Transform> enimiesSpawnPoints;  // its children are the enemy spawn points
    bool isMultiplayerScene = false;
    // Enemies placed in the scene by hand: part of every level of the scene, announced with the
    // spawned ones so that the level is complete only when they are dead too.
    std::vector<rt::Ref<rt::GameObject>> sceneEnemies;

    // ---- set at level start
    rt::Ref<rt::GameObject> Player;
    int currentLocalLevel = 0;
    int currentLevel = 0;
    int world = 0;
    std::vector<rt::Ref<rt::GameObject>> EnimiesList;  // spawn order
    std::vector<int> usedPoints;

    void start() override;

private:
    void SpawnPlayer();
    int EnemyCount() const;
    void SpawnEnemies(int count);
};
