#pragma once
// The page of one world's level buttons: the order of its tiles (house-ad tiles before the
// configured positions), the width of the row and each button's look as plain rules, and the UI
// components that build the page from them (LevelsButtonsManager, LevelButton) and switch
// between the worlds' pages (LevelPages).

#include "runtime/core/component.h"
#include "runtime/render/texture.h"

#include <string>
#include <vector>

namespace rt::ui {
class Image;
class Text;
}  // namespace rt::ui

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

// One level's tile. Its UI button calls SelectLevel; a locked tile still asks, with `locked`
// set, and the levels manager only logs it.
class LevelButton : public rt::Component {
public:
    rt::Ref<rt::render::Texture2D> LockIcon;
    rt::Ref<rt::render::Texture2D> UnLockIcon;
    rt::Ref<rt::ui::Image> LockImage;
    rt::Ref<rt::ui::Text> LevelNameText;
    int myIndex = 0;
    int myWorldIndex = 0;
    bool isUnLocked = true;

    // lockStatus true means unlocked.
    void SetUI(bool lockStatus, int levelIndex, int worldIndex, EnvoirementLock* locationButton);
    void SelectLevel();
};

// Builds one world's row of tiles each time its page is shown, sized for the row so that the
// scroll area around it can move it; hiding the page destroys the tiles again.
class LevelsButtonsManager : public rt::Component {
public:
    int thisWorldIndex = 0;
    rt::Ref<rt::GameObject> levelButton;   // template carrying a LevelButton
    std::vector<int> houseAdsIndex;        // a house-ad tile goes before each of these levels
    rt::Ref<rt::GameObject> houseAdsTile;  // template of that tile
    rt::Ref<EnvoirementLock> LocationButton;

    void onEnable() override;
    void onDisable() override;
};

// The world choice: shows the page of one world and hides the others. Its panel is shown only
// before the first frame, once the levels manager has read the stored flags, so that the locks
// and tiles built on showing read the current progress.
class LevelPages : public rt::Component {
public:
    rt::Ref<rt::GameObject> panel;            // the world buttons and the pages
    std::vector<rt::Ref<rt::GameObject>> pages;  // entry w is world w's page
    int shownWorld = 0;

    void ShowWorld(int world);
    void start() override;
};
