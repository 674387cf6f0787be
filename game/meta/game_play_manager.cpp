/*
 * Runs a level through handlers that onEnable puts into the game's event slots. Spawns and deaths
 * keep the list of live enemies and the counters, and the death that leaves the list empty goes on
 * to LevelComplete, which stops the clock, stores the progress and fills the panel. The shop works
 * alongside: an empty-ammunition event opens a panel, a Buy method either charges the stored
 * balance and announces the purchase or shows the shortage, and a rewarded video adds coins and
 * reopens the panel. The time scale is shared by the shop and the pause controls, so whatever sets
 * it to 0 relies on a later call to set it back to 1.
 */
#include "game/meta/game_play_manager.h"

#include "game/meta/coins.h"
#include "game/meta/kills_counter.h"
#include "game/meta/levels_manager.h"
#include "game/meta/music_manager.h"
#include "game/meta/pref_keys.h"
#include "runtime/core/game_object.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"
#include "runtime/store/settings.h"
#include "runtime/ui/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using Kestrune::Callback;
using rt::store::Settings;

RT_COMPONENT(GamePlayManager) {
    using G = GamePlayManager;
    t.field("PlayerObject", &G::PlayerObject)
        .field("EnimiesObjects", &G::EnimiesObjects)
        .field("victoryUi", &G::victoryUi)
        .field("videoAdsUi", &G::videoAdsUi)
        .field("videoAdsUiGrenade", &G::videoAdsUiGrenade)
        .field("notenoughMoney", &G::notenoughMoney)
        .field("topMenu", &G::topMenu)
        .field("MultiplayerCounter", &G::MultiplayerCounter)
        .field("multiplayeUi", &G::multiplayeUi)
        .field("levelText", &G::levelText)
        .field("moneyText", &G::moneyText)
        .field("timeText", &G::timeText)
        .field("killedText", &G::killedText)
        .field("TopMoneyText", &G::TopMoneyText)
        .stateField("money", &G::money)
        .stateField("totalEnimies", &G::totalEnimies)
        .stateField("killsCount", &G::killsCount)
        .stateField("timeCount", &G::timeCount)
        .stateField("gameStarted", &G::gameStarted)
        .stateField("rewardType", &G::rewardType)
        .stateField("isMultiplayer", &G::isMultiplayer)
        .method("PauseGame", &G::PauseGame)
        .method("ResumeGame", &G::ResumeGame)
        .method("OnNextButton", &G::OnNextButton)
        .method("BuyBullets", &G::BuyBullets)
        .method("BuyGrenades", &G::BuyGrenades)
        .method("OnVideoAdButton", &G::OnVideoAdButton)
        .method("OnDoubleRewardButton", &G::OnDoubleRewardButton)
        .method("ShowTopMenu", &G::ShowTopMenu)
        .method("HideTopMenu", &G::HideTopMenu)
        .method("ShowPlayerCanvas", &G::ShowPlayerCanvas)
        .method("HidePlayerCanvas", &G::HidePlayerCanvas)
        .method("ShowInterstitial", &G::ShowInterstitial)
        .method("OnDoubleRewardSuccess", &G::OnDoubleRewardSuccess)
        .method("OnVideoAdGamePlaySuccess", &G::OnVideoAdGamePlaySuccess);
}

namespace {

constexpr const char* kReader = "GamePlayManager";
constexpr const char* kMultiplayerScene = "Multiplayer";

// An unset reference is skipped, so a scene that leaves out a panel still runs the same flow.
void Show(const rt::Ref<rt::GameObject>& object, bool show) {
    if (object) object->setActive(show);
}

void Write(const rt::Ref<rt::ui::Text>& text, std::string value) {
    if (text) text->setText(std::move(value));
}

// Whole seconds, an exact half going to the even neighbour, whatever the rounding mode is.
std::int64_t RoundHalfToEven(double seconds) {
    // NaN, infinity and negative times count as zero; this also keeps the integer conversion below
    // well defined.
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // The cap lets Reward() hand the minutes out as an int without overflow.
    seconds = std::min(seconds, double(std::numeric_limits<int>::max()));
    const double whole = std::floor(seconds);
    const double part = seconds - whole;
    auto n = std::int64_t(whole);
    // 59.5 has the odd 59 below it and becomes 60, a full minute; 120.5 stays at 120.
    if (part > 0.5 || (part == 0.5 && n % 2 != 0)) n += 1;
    return n;
}

}  // namespace

int GamePlayManager::Reward(int enemies, float seconds, int* minutes) {
    // For 12 enemies in 150.4 s: 150 whole seconds, 2 whole minutes, 12 * 100 / 2 = 600 coins. At
    // 179 s it is still 2 minutes and 600 coins, at 180 s it is 3 and 400.
    const std::int64_t whole = RoundHalfToEven(seconds);
    const std::int64_t m = whole / 60;
    if (minutes) *minutes = int(m);
    // Under a whole minute there is nothing to divide by, so the reward is 0; the minutes have
    // already been handed out by then.
    if (m == 0) return 0;
    // The product is formed in 64 bits, as a large enemy count times 100 could overflow an int;
    // the result is clamped back to the int range.
    const std::int64_t reward = std::int64_t(enemies) * 100 / m;
    return int(std::clamp<std::int64_t>(reward, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void GamePlayManager::onEnable() {
    if (MusicManager* music = MusicManager::musicManager.get()) music->VolDown();
    // Set before the spawn and death handlers are bound, since both test it to decide whether the
    // kill counter is updated.
    isMultiplayer = rt::SceneManager::activeScene().name == kMultiplayerScene;
    Show(multiplayeUi, isMultiplayer);
    gameStarted = true;
    // Assigned: this level's flow is the one owner of these slots, and they keep it when the
    // component is disabled.
    Shooter::Events::OnPlayerSpawn = Callback::bind(this, &GamePlayManager::OnPlayerSpawn);
    Shooter::Events::OnEnimySpawn = Callback::bind(this, &GamePlayManager::OnEnimySpawn);
    Shooter::Events::OnEnimyDie = Callback::bind(this, &GamePlayManager::OnEnimyDie);
    Shooter::Events::onBulletsEmpty = Callback::bind(this, &GamePlayManager::OnBulletsEmpty);
    Shooter::Events::onGrenadeEmpty = Callback::bind(this, &GamePlayManager::OnGrenadeEmpty);
    Shooter::Events::onDoubleRewardSuccess = Callback::bind(this, &GamePlayManager::OnDoubleRewardSuccess);
    Shooter::Events::onVideoAdGamePlaySuccess = Callback::bind(this, &GamePlayManager::OnVideoAdGamePlaySuccess);
    Write(TopMoneyText, std::to_string(StoredCoins::Read(kReader)));
    // Unlike the slots assigned above, this one is a subscription, which onDisable drops and the
    // next onEnable adds again.
    subscriptions.add(Kestrune::Events::GamePauseRequested, Callback::bind(this, &GamePlayManager::ShowInterstitial));
}

void GamePlayManager::onDisable() { subscriptions.clear(); }

void GamePlayManager::update() {
    // LevelComplete clears gameStarted, so the time stands still from then on and the reward is
    // computed from a fixed value.
    if (gameStarted) timeCount += rt::Time::deltaTime();
}

// ---- spawning and deaths ----------------------------------------------------------------------

void GamePlayManager::OnPlayerSpawn(rt::GameObject* player) { PlayerObject = player; }

void GamePlayManager::OnEnimySpawn(rt::GameObject* enemy) {
    EnimiesObjects.emplace_back(enemy);
    // The total never goes down, while the list shrinks with each death; the reward and the panel
    // at the end use the total.
    totalEnimies += 1;
    if (isMultiplayer && MultiplayerCounter) MultiplayerCounter->SyncKills(killsCount);
}

// Completion is judged by the list alone, not by comparing kills with a total. Enemies therefore
// have to be announced before the last live one dies: if two are announced and both die before a
// third appears, the level is completed at the second death.
void GamePlayManager::OnEnimyDie(rt::GameObject* enemy) {
    const auto it = std::find_if(EnimiesObjects.begin(), EnimiesObjects.end(),
                                 [enemy](const rt::Ref<rt::GameObject>& e) { return e.get() == enemy; });
    if (it != EnimiesObjects.end()) EnimiesObjects.erase(it);
    // The kill is counted whether or not the enemy was found in the list.
    killsCount += 1;
    if (isMultiplayer && MultiplayerCounter) MultiplayerCounter->SyncKills(killsCount);
    if (!EnimiesObjects.empty()) return;
    LevelComplete();
}

void GamePlayManager::LevelComplete() {
    gameStarted = false;
    if (MusicManager* music = MusicManager::musicManager.get()) music->VolUp();
    Kestrune::Events::GameFinished.Call();
    Show(victoryUi, true);

    // Declared outside the transaction because the panel texts below need them after it.
    int level = 0, world = 0, minutes = 0;
    // The unlock and the reward reach the store together: a kill in between must not leave the
    // next level open without the coins, or the coins without the level.
    Settings::writeTogether([&] {
        // The finished level is read before OnLevelUnlocked is invoked, so the panel names the
        // level just played whatever the handler stores.
        level = StoredInt::Read(PrefKeys::LEVEL_LOCAL_KEY, 0, kReader);
        world = StoredInt::Read(PrefKeys::WORLD_KEY, 0, kReader);
        Shooter::Events::OnLevelUnlocked.Invoke(world, level);
        // money keeps the amount after it is stored, since OnDoubleRewardSuccess works from it.
        money = Reward(totalEnimies, timeCount, &minutes);
        StoredCoins::Add(money, kReader);
    });

    const LevelsManager* levels = LevelsManager::manager.get();
    // Without a levels manager (a scene started on its own) the worlds have the usual ten levels.
    const int levelsPerWorld = levels ? levels->TotalLevels : 10;
    // Levels are numbered through all worlds: level 3 of world 2 with ten levels per world reads
    // "LEVEL 23".
    Write(levelText, "LEVEL " + std::to_string(level + world * levelsPerWorld));
    Write(moneyText, "You Earned : " + std::to_string(money));
    Write(timeText, "TIME : " + std::to_string(minutes) + "M");
    Write(killedText, "ENEMIES KILLED : " + std::to_string(totalEnimies));
}

// ---- rewards ----------------------------------------------------------------------------------

void GamePlayManager::OnDoubleRewardSuccess() {
    // Doubled in 64 bits and clamped, so a large reward cannot overflow. A reward of 300 is shown
    // as 600, and the 300 not yet paid is added to the balance below.
    money = int(std::clamp<std::int64_t>(std::int64_t(money) * 2, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max()));
    Write(moneyText, "You Earned : " + std::to_string(money));
    // Half the doubled reward is the reward once more.
    StoredCoins::Add(money / 2, kReader);
}

void GamePlayManager::OnVideoAdGamePlaySuccess(int coins) {
    // The coins are stored first, so that ShowTopMenu at the end reads the new balance.
    StoredCoins::Add(coins, kReader);
    Show(notenoughMoney, false);
    // The panel of what the player was buying comes back, now that the coins may suffice.
    Show(rewardType == "bullets" ? videoAdsUi : videoAdsUiGrenade, true);
    ShowTopMenu();
}

// ---- the shop ---------------------------------------------------------------------------------

void GamePlayManager::OnBulletsEmpty() {
    Show(videoAdsUi, true);
    HidePlayerCanvas();
    // Being out of bullets stops the game and hides the player canvas; OnGrenadeEmpty does
    // neither.
    rt::Time::setTimeScale(0);
    ShowTopMenu();
}

void GamePlayManager::OnGrenadeEmpty() {
    Show(videoAdsUiGrenade, true);
    ShowTopMenu();
}

void GamePlayManager::BuyBullets() {
    // Set before the balance is checked, because a failed purchase is the case in which the video
    // reward needs to know which panel to reopen.
    rewardType = "bullets";
    // One read serves the text, the check and the new balance. Nothing called before the write may
    // change the stored coins, or that change would be overwritten.
    const int balance = StoredCoins::Read(kReader);
    Write(moneyText, std::to_string(balance));
    Show(videoAdsUi, false);
    // Exactly 200 coins are enough and leave 0. With 150 nothing is charged and the game stays
    // stopped behind the shortage panel.
    if (balance < BulletsPrice) {
        Show(notenoughMoney, true);
        ShowPlayerCanvas();
        rt::Time::setTimeScale(0);
        ShowTopMenu();
        return;
    }
    Show(notenoughMoney, false);
    HideTopMenu();
    StoredCoins::Write(balance - BulletsPrice);
    rt::Time::setTimeScale(1);
    ShowPlayerCanvas();
    // Announced last, when the price is already stored and time runs again.
    Shooter::Events::onBulletsRewarded.Invoke();
}

void GamePlayManager::BuyGrenades() {
    rewardType = "grenade";
    const int balance = StoredCoins::Read(kReader);
    Write(moneyText, std::to_string(balance));
    Show(videoAdsUiGrenade, false);
    // A shortage leaves the time scale and the player canvas as they are, in contrast to
    // BuyBullets.
    if (balance < GrenadesPrice) {
        Show(notenoughMoney, true);
        ShowTopMenu();
        return;
    }
    Show(notenoughMoney, false);
    HideTopMenu();
    StoredCoins::Write(balance - GrenadesPrice);
    rt::Time::setTimeScale(1);
    ShowPlayerCanvas();
    // GrenadeCounter subscribes to this event and refills its count on it.
    Shooter::Events::onGrenadePurchased.Invoke();
}

// ---- other controls ---------------------------------------------------------------------------

void GamePlayManager::ShowTopMenu() {
    if (topMenu && !topMenu->activeSelf()) topMenu->setActive(true);
    // Written even when the bar is already visible, so calling this again also refreshes the
    // balance.
    Write(TopMoneyText, std::to_string(StoredCoins::Read(kReader)));
}

void GamePlayManager::HideTopMenu() {
    if (topMenu && topMenu->activeSelf()) topMenu->setActive(false);
}

void GamePlayManager::ShowPlayerCanvas() { Shooter::Events::PlayerCanvasToggle.Invoke(true); }
void GamePlayManager::HidePlayerCanvas() { Shooter::Events::PlayerCanvasToggle.Invoke(false); }

void GamePlayManager::PauseGame() { rt::Time::setTimeScale(0); }

void GamePlayManager::ResumeGame() {
    rt::Time::setTimeScale(1);
    // The canvas is shown even though PauseGame does not hide it.
    ShowPlayerCanvas();
}

void GamePlayManager::OnNextButton() { Shooter::Events::onNextLevel.Invoke(); }
void GamePlayManager::OnVideoAdButton() { Shooter::Events::onVideoAdButtonPressed.Invoke(); }
void GamePlayManager::OnDoubleRewardButton() { Shooter::Events::onDoubleRewardPressed.Invoke(); }

// No interstitial is shown during play; the pause request only passes through here.
void GamePlayManager::ShowInterstitial() {}
