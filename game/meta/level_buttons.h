#pragma once
// What the page of one world's level buttons shows, apart from drawing it: the order of its
// tiles (house-ad tiles before the configured positions), the width of the row, and each
// button's look. The page and its buttons are UI components; they build from these.

#include <string>
#include <vector>

class EnvoirementLock;

struct LevelsGridTile {
    bool houseAd = false;
    int level = 0;  // level inside the world; meaningless for a house-ad tile
    friend bool operator==(const LevelsGridTile&, const LevelsGridTile&) = default;
};

struct LevelsGrid {
    // One tile per level, with a house-ad tile before each level whose index is in houseAdsIndex.
    static std::vector<LevelsGridTile> Tiles(int totalLevels, const std::vector<int>& houseAdsIndex);
    // Every entry of houseAdsIndex widens the row by one cell, also one that names no level.
    static float Width(float cellWidth, float spacing, int totalLevels, const std::vector<int>& houseAdsIndex);
};

struct LevelButtonLook {
    bool isUnLocked = true;
    bool showsUnlockIcon = true;
    std::string LevelNameText;

    // lockStatus true means unlocked. The first level of a world whose lock has opened is
    // playable even while its own flag is still "false"; the flag is left as it is.
    static LevelButtonLook For(bool lockStatus, int levelIndex, int worldIndex, const EnvoirementLock* locationButton);
};
