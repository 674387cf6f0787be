#include "game/meta/level_buttons.h"

#include "game/meta/envoirement_lock.h"
#include "runtime/core/game_object.h"

#include <algorithm>

std::vector<LevelsGridTile> LevelsGrid::Tiles(int totalLevels, const std::vector<int>& houseAdsIndex) {
    std::vector<LevelsGridTile> tiles;
    for (int i = 0; i < totalLevels; ++i) {
        if (std::find(houseAdsIndex.begin(), houseAdsIndex.end(), i) != houseAdsIndex.end())
            tiles.push_back({true, i});
        tiles.push_back({false, i});
    }
    return tiles;
}

float LevelsGrid::Width(float cellWidth, float spacing, int totalLevels, const std::vector<int>& houseAdsIndex) {
    // The 5 is the grid's own padding per cell.
    return (cellWidth + spacing + 5) * float(totalLevels + int(houseAdsIndex.size()));
}

LevelButtonLook LevelButtonLook::For(bool lockStatus, int levelIndex, int worldIndex,
                                     const EnvoirementLock* locationButton) {
    LevelButtonLook look;
    look.isUnLocked = lockStatus;
    look.LevelNameText = "Level " + std::to_string(levelIndex + 1);
    look.showsUnlockIcon = lockStatus;
    if (locationButton && !lockStatus && levelIndex + 1 == 1 && worldIndex >= 1 && locationButton->lockObject &&
        !locationButton->lockObject->activeSelf()) {
        look.showsUnlockIcon = true;
        look.isUnLocked = true;
    }
    return look;
}
