/*
 * Spawns enemies wave by wave, with their deaths as the only clock. SpawnWave subscribes
 * OnEnemyDied to each enemy it counts, and the last counted death moves the index on and calls
 * SpawnWave again. The count therefore has to match the number of subscriptions.
 */
#include "game/combat/enemy_generator.h"

#include "game/combat/enemy_behaviour.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"

RT_RECORD(GenerationWave) {
    r.field("enemyPrefab", &GenerationWave::enemyPrefab).field("spawnPoints", &GenerationWave::spawnPoints);
}

RT_COMPONENT(EnemyGenerator) {
    t.field("generationWaves", &EnemyGenerator::generationWaves)
        .field("_currentWaveIndex", &EnemyGenerator::_currentWaveIndex)
        .field("_aliveEnemies", &EnemyGenerator::_aliveEnemies);
}

void EnemyGenerator::start() { SpawnWave(); }

void EnemyGenerator::SpawnWave() {
    if (_currentWaveIndex >= int(generationWaves.size())) return;
    const GenerationWave& wave = generationWaves[size_t(_currentWaveIndex)];
    if (!wave.enemyPrefab) {
        rt::log::error("EnemyGenerator: wave {} has no enemyPrefab; the waves end here.", _currentWaveIndex);
        return;
    }
    for (const rt::Ref<rt::Transform>& point : wave.spawnPoints) {
        // Empty points are skipped and not counted: with three points, one of them empty, two
        // deaths finish the wave.
        if (!point) continue;
        rt::GameObject* enemy = rt::instantiate(*wave.enemyPrefab, point->position(), point->rotation());
        auto* behaviour = enemy->getComponent<EnemyBehaviour>();
        if (!behaviour) {
            rt::log::error("EnemyGenerator: the enemyPrefab of wave {} has no EnemyBehaviour; its death is not counted.",
                           _currentWaveIndex);
            // Counting an enemy that cannot report its death would keep the count above 0 and hold
            // up the next wave.
            continue;
        }
        behaviour->DiedEvent += Kestrune::Callback::bind(this, &EnemyGenerator::OnEnemyDied);
        ++_aliveEnemies;
    }
}

void EnemyGenerator::OnEnemyDied() {
    --_aliveEnemies;
    if (_aliveEnemies == 0) {
        // Advanced before spawning, as SpawnWave reads the wave at this index and returns once it
        // is past the end.
        ++_currentWaveIndex;
        SpawnWave();
    }
}
