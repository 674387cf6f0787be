/*
 * Turns one world's levels into a row of tiles and passes a press on a tile to the game's events.
 * Enabling a page sizes the row, works out the tile order, clones the templates, and gives each
 * level tile the lock state LevelsManager holds for its key. Disabling the page destroys its
 * active children, so the next showing builds new tiles from the current flags. LevelPages drives
 * this cycle just by switching page objects on and off. LevelsManager must have filled its keys
 * and statuses before a page is enabled, or the tiles come out locked.
 */
#include "game/meta/level_buttons.h"

#include "game/core/events.h"
#include "game/meta/envoirement_lock.h"
#include "game/meta/levels_manager.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/ui/image.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/rect_transform.h"
#include "runtime/ui/text.h"

#include <algorithm>

RT_COMPONENT(LevelButton) {
    t.field("LockIcon", &LevelButton::LockIcon)
        .field("UnLockIcon", &LevelButton::UnLockIcon)
        .field("LockImage", &LevelButton::LockImage)
        .field("LevelNameText", &LevelButton::LevelNameText)
        .field("myIndex", &LevelButton::myIndex)
        .field("myWorldIndex", &LevelButton::myWorldIndex)
        .field("isUnLocked", &LevelButton::isUnLocked)
        .method("SelectLevel", &LevelButton::SelectLevel);
}

RT_COMPONENT(LevelsButtonsManager) {
    t.field("thisWorldIndex", &LevelsButtonsManager::thisWorldIndex)
        .field("levelButton", &LevelsButtonsManager::levelButton)
        .field("houseAdsIndex", &LevelsButtonsManager::houseAdsIndex)
        .field("houseAdsTile", &LevelsButtonsManager::houseAdsTile)
        .field("LocationButton", &LevelsButtonsManager::LocationButton);
}

RT_COMPONENT(LevelPages) {
    t.field("panel", &LevelPages::panel)
        .field("pages", &LevelPages::pages)
        .field("shownWorld", &LevelPages::shownWorld)
        .method("ShowWorld", &LevelPages::ShowWorld);
}

// ---- rules ----------------------------------------------------------------------------------

std::vector<LevelsGridTile> LevelsGrid::Tiles(int totalLevels, const std::vector<int>& houseAdsIndex) {
    // With 3 levels and houseAdsIndex {1} the order is level 0, ad, level 1, level 2. The ad tile
    // goes in ahead of the level, so level numbers don't shift. An index outside 0 to totalLevels
    // - 1 is never matched, and a repeated index still gives one ad tile.
    std::vector<LevelsGridTile> tiles;
    for (int i = 0; i < totalLevels; ++i) {
        if (std::find(houseAdsIndex.begin(), houseAdsIndex.end(), i) != houseAdsIndex.end())
            tiles.push_back({true, i});
        tiles.push_back({false, i});
    }
    return tiles;
}

// Cells of 100 with spacing 10, for 3 levels and one ad entry, give (100 + 10 + 5) * 4 = 460.
float LevelsGrid::Width(float cellWidth, float spacing, int totalLevels, const std::vector<int>& houseAdsIndex) {
    // The 5 is the grid's own padding per cell.
    return (cellWidth + spacing + 5) * float(totalLevels + int(houseAdsIndex.size()));
}

LevelButtonLook LevelButtonLook::For(bool lockStatus, int levelIndex, int worldIndex,
                                     const EnvoirementLock* locationButton) {
    LevelButtonLook look;
    look.isUnLocked = lockStatus;
    // Indices count from 0 and the shown names from 1, so index 0 reads "Level 1".
    look.LevelNameText = "Level " + std::to_string(levelIndex + 1);
    look.showsUnlockIcon = lockStatus;
    // An inactive lockObject is what counts as an opened world. With that, level 0 of world 1
    // turns playable although its flag is false, while level 1 of the same world keeps its lock.
    // World 0 is left out, and a missing location button or lockObject leaves the stored flag in
    // charge.
    if (locationButton && !lockStatus && levelIndex + 1 == 1 && worldIndex >= 1 && locationButton->lockObject &&
        !locationButton->lockObject->activeSelf()) {
        look.showsUnlockIcon = true;
        look.isUnLocked = true;
    }
    return look;
}

// ---- LevelButton ----------------------------------------------------------------------------

void LevelButton::SetUI(bool lockStatus, int levelIndex, int worldIndex, EnvoirementLock* locationButton) {
    // The outcome of the rule is kept, not the raw flag, because SelectLevel later reports from
    // these fields. They are set before the UI references are checked, so a tile lacking its text
    // or image still selects the right level.
    const LevelButtonLook look = LevelButtonLook::For(lockStatus, levelIndex, worldIndex, locationButton);
    isUnLocked = look.isUnLocked;
    myIndex = levelIndex;
    myWorldIndex = worldIndex;
    if (LevelNameText) LevelNameText->setText(look.LevelNameText);
    else rt::log::error("LevelButton: LevelNameText is not set; the tile shows no level name.");
    if (LockImage) LockImage->setPicture(look.showsUnlockIcon ? UnLockIcon.get() : LockIcon.get());
    else rt::log::error("LevelButton: LockImage is not set; the tile shows no lock.");
}

// The slot takes level, world and locked in that order, hence the negated flag.
void LevelButton::SelectLevel() { Shooter::Events::OnLevelSelected.Invoke(myIndex, myWorldIndex, !isUnLocked); }

// ---- LevelsButtonsManager -------------------------------------------------------------------

void LevelsButtonsManager::onEnable() {
    LevelsManager* levels = LevelsManager::manager;
    if (!levels) {
        rt::log::error("LevelsButtonsManager: there is no LevelsManager; the page stays empty.");
        return;
    }
    const std::string& prefix = levels->LevelPrefix;
    const int totalLevels = levels->TotalLevels;

    auto* rect = getComponent<rt::ui::RectTransform>();
    auto* grid = getComponent<rt::ui::GridLayout>();
    if (rect && grid) {
        const float w = LevelsGrid::Width(grid->cellSize.x, grid->spacing.x, totalLevels, houseAdsIndex);
        rect->setWidth(w);
        rt::Vector2 at = rect->getAnchoredPosition();
        // Half the width grows with the row, so under a centred pivot the left edge stays in place
        // however many tiles there are. The y position is kept.
        at.x = w * 0.5f;
        rect->setAnchoredPosition(at);
    } else {
        rt::log::error("LevelsButtonsManager: the page needs a RectTransform and a GridLayout to size its row.");
    }

    if (!levelButton) {
        rt::log::error("LevelsButtonsManager: levelButton is not set; the page stays empty.");
        return;
    }
    // Limits the missing-template message to one per build, however many ad tiles the row asks
    // for.
    bool toldNoAdTile = false;
    for (const LevelsGridTile& tile : LevelsGrid::Tiles(totalLevels, houseAdsIndex)) {
        if (tile.houseAd) {
            if (houseAdsTile) {
                rt::instantiate(*houseAdsTile, &transform());
            } else if (!toldNoAdTile) {
                toldNoAdTile = true;
                rt::log::error("LevelsButtonsManager: houseAdsTile is not set; the page has no house-ad tiles.");
            }
            continue;
        }
        rt::GameObject* clone = rt::instantiate(*levelButton, &transform());
        auto* button = clone->getComponent<LevelButton>();
        if (!button) {
            rt::log::error("LevelsButtonsManager: levelButton carries no LevelButton; the page stays empty.");
            // The clone already hangs under the page, so it has to be removed again. Going on
            // would be pointless, as every further level tile comes from the same template.
            rt::destroy(clone);
            return;
        }
        // Must be composed exactly as LevelsManager::LevelKey does it: prefix, world, level. With
        // prefix "lvl", world 2 and level 4 this is "lvl24", found at flat index 24 when worlds
        // have 10 levels.
        const std::string key = prefix + std::to_string(thisWorldIndex) + std::to_string(tile.level);
        const auto found = std::find(levels->levelKeys.begin(), levels->levelKeys.end(), key);
        // A key that isn't in the list becomes -1, which IsUnlocked answers with false, so such a
        // level shows as locked.
        const int flat = found == levels->levelKeys.end() ? -1 : int(found - levels->levelKeys.begin());
        button->SetUI(levels->IsUnlocked(flat), tile.level, thisWorldIndex, LocationButton.get());
    }
}

void LevelsButtonsManager::onDisable() {
    // Only what is active now goes: an inactive child is part of the page itself.
    for (rt::Transform* child : transform().children())
        if (child->gameObject().activeSelf()) rt::destroy(&child->gameObject());
}

// ---- LevelPages -----------------------------------------------------------------------------

void LevelPages::start() {
    // The panel goes up before a page is chosen, since a page below an inactive parent would not
    // be enabled and would build no tiles.
    if (panel) panel->setActive(true);
    ShowWorld(shownWorld);
}

void LevelPages::ShowWorld(int world) {
    // The sign is tested first because the cast would turn a negative world into a huge index.
    if (world < 0 || size_t(world) >= pages.size()) {
        rt::log::error("LevelPages: there is no page for world {}; the shown page stays.", world);
        return;
    }
    shownWorld = world;
    // Hide first, so that a page shown again rebuilds after the others let go of their tiles.
    for (size_t w = 0; w < pages.size(); ++w)
        if (pages[w] && int(w) != world) pages[w]->setActive(false);
    if (pages[size_t(world)]) pages[size_t(world)]->setActive(true);
}
