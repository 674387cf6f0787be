#pragma once
// The one owner of the level unlock flags and of the enemy counts of every level, kept across
// scene loads. Levels are grouped into worlds; the flag of level l of world w is stored under
// LevelPrefix + w + l ("lvl04", "lvl29") as "true"/"false". At first only the first level is
// open; completing a level opens the next, and the last level of a world opens the first of
// the next world. Nothing but the first-run defaults ever stores "false".
//
// It answers three slots of the game registry while enabled: OnLevelSelected (remembers and
// stores the choice, and from a gameplay scene loads the world at once), OnLevelUnlocked (opens
// the level after the last selected one) and onNextLevel (selects the next level).

#include "game/core/events.h"
#include "game/core/live_instance.h"
#include "runtime/core/component.h"

#include <string>
#include <vector>

// One world: a label, and the number of enemies spawned in each of its levels.
struct WorldObject {
    std::string id;
    std::vector<int> Enimies;
};

class LevelsManager : public rt::Component {
public:
    // ---- configured
    int TotalWorlds = 3;
    int TotalLevels = 10;
    std::vector<WorldObject> Enimies;  // entry w describes world w
    std::string LevelPrefix = "lvl";

    // ---- state
    std::vector<bool> LevelsStatus;  // unlocked flag per stored key, in key order
    int lastWorld = 0;               // of the last level selected in this run
    int lastLevelLocal = 0;
    std::vector<std::string> levelKeys;  // world-major: flat index of (w, l) is w * TotalLevels + l

    // The live instance, for everyone.
    static inline LiveInstance<LevelsManager> manager;
    static LevelsManager* Singleton() { return manager.get(); }

    void SetLevelsKeys();
    bool SaveDefaultValues() const;
    void SaveDefaultLevelStatus();
    void RefreshStatus();
    void UnlockLevel(int world, int level);
    void UnlockAllLevels();
    void onLevelSelected(int level, int world, bool islocked);
    void onNextLevel();

    // The key of level `level` of world `world`.
    std::string LevelKey(int world, int level) const;
    // The flag at a flat index of LevelsStatus; an index past the list reads as locked.
    bool IsUnlocked(int flatIndex) const;
    // The enemy count of a level; 0 for a world or level that is not configured.
    int EnemyCount(int world, int level) const;

    void awake() override;
    void onEnable() override;
    void start() override;
    void onDisable() override;
    void onDestroy() override;

private:
    Kestrune::EventSubscriptions subscriptions{this};
};
