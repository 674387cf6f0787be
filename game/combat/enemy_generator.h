#pragma once
// A wave spawner: each wave puts one enemy template on every one of its spawn points, and the
// next wave comes the moment the last enemy of the current one dies. After the last wave it
// stays finished; a wave without points ends the sequence, as nothing of it can die. Its
// enemies are not announced as level enemies; they announce their own deaths.

#include "runtime/core/component.h"

#include <vector>

struct GenerationWave {
    rt::Ref<rt::GameObject> enemyPrefab;  // must carry an EnemyBehaviour
    std::vector<rt::Ref<rt::Transform>> spawnPoints;
};

class EnemyGenerator : public rt::Component {
public:
    std::vector<GenerationWave> generationWaves;
    int _currentWaveIndex = 0;
    int _aliveEnemies = 0;

    void start() override;

private:
    void SpawnWave();
    void OnEnemyDied();
};
