#pragma once
// The flow of one level, one per gameplay scene: it counts the enemies the spawner announces and
// times the level; the death that empties its list completes the level (clock off, GameFinished,
// the next level unlocked, the coin reward paid by enemies and minutes, the complete panel
// filled). It also runs the shop of the level: out of bullets or grenades, a purchase panel
// offers ammunition for coins (bullets 200, grenades 100) or a rewarded video.
//
// Coins are never cached: every read and change goes to MONEY_KEY in the stored settings.
// What a completion stores (the unlock flag, the new balance) is written in one transaction, so
// a process killed during it leaves the old progress or the new, never half of it.

#include "game/core/events.h"
#include "runtime/core/component.h"

#include <string>
#include <vector>

namespace rt::ui {
class Text;
}
class KillsCounter;

class GamePlayManager : public rt::Component {
public:
    // ---- configured
    rt::Ref<rt::GameObject> PlayerObject;                // the spawned player, set at run time
    std::vector<rt::Ref<rt::GameObject>> EnimiesObjects;  // live enemies, filled at run time
    rt::Ref<rt::GameObject> victoryUi;                   // level-complete panel
    rt::Ref<rt::GameObject> videoAdsUi;                  // out of bullets
    rt::Ref<rt::GameObject> videoAdsUiGrenade;           // out of grenades
    rt::Ref<rt::GameObject> notenoughMoney;
    rt::Ref<rt::GameObject> topMenu;                     // top bar with the balance
    rt::Ref<KillsCounter> MultiplayerCounter;
    rt::Ref<rt::GameObject> multiplayeUi;                // shown only in the multiplayer scene
    rt::Ref<rt::ui::Text> levelText;
    rt::Ref<rt::ui::Text> moneyText;
    rt::Ref<rt::ui::Text> timeText;
    rt::Ref<rt::ui::Text> killedText;
    rt::Ref<rt::ui::Text> TopMoneyText;

    // ---- state
    int money = 0;  // this level's reward, doubled in place by the double reward
    int totalEnimies = 0;
    int killsCount = 0;
    float timeCount = 0;  // seconds played, in scaled time
    bool gameStarted = false;
    std::string rewardType = "bullets";  // what the last purchase was for: "bullets" or "grenade"
    bool isMultiplayer = false;

    static constexpr int BulletsPrice = 200;
    static constexpr int GrenadesPrice = 100;

    // The reward of a level: `seconds` rounded to a whole number (halves to the even one), whole
    // minutes of that, and enemies × 100 / minutes; 0 under one minute. `minutes` gets the
    // minutes when given.
    static int Reward(int enemies, float seconds, int* minutes = nullptr);

    // ---- bound to the scene's controls
    void PauseGame();
    void ResumeGame();
    void OnNextButton();
    void BuyBullets();
    void BuyGrenades();
    void OnVideoAdButton();
    void OnDoubleRewardButton();
    void ShowTopMenu();
    void HideTopMenu();
    void ShowPlayerCanvas();
    void HidePlayerCanvas();
    void ShowInterstitial();

    // ---- game-registry handlers
    void OnPlayerSpawn(rt::GameObject* player);
    void OnEnimySpawn(rt::GameObject* enemy);
    void OnEnimyDie(rt::GameObject* enemy);
    void OnBulletsEmpty();
    void OnGrenadeEmpty();
    void OnDoubleRewardSuccess();
    void OnVideoAdGamePlaySuccess(int coins);

    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void LevelComplete();
    Kestrune::EventSubscriptions subscriptions{this};
};
