// The level flow: the clock, the completion with its reward and unlock, the double reward, the
// purchases with their prices, the kill line of the multiplayer match and bad stored balances.

#include "game/meta/levels_manager.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "tests/game/core/bus_journal.h"
#include "tests/game/meta/flow_fixture.h"

namespace {

using rt::store::Settings;

// The rows follow enemies * 100 / minutes, where the seconds are first rounded and then cut down
// to whole minutes: 12 enemies in 200 seconds are 3 minutes, and 1200 / 3 gives 400. Zero minutes
// pay 0, so a very quick level never reaches the division.
TEST(Reward, PaysByEnemiesAndWholeMinutesWithHalvesRoundedToEven) {
    struct Case {
        int enemies;
        float seconds;
        int minutes, coins;
    } cases[] = {
        {10, 45, 0, 0},    {10, 90, 1, 1000}, {10, 150, 2, 500}, {12, 200, 3, 400}, {7, 250, 4, 175},
        // The rounding of the seconds decides the minute at its edges.
        {10, 59.4f, 0, 0}, {10, 59.5f, 1, 1000},  // 59.5 gives 60
        {10, 60.5f, 1, 1000},                      // 60.5 gives 60
        {10, 61.5f, 1, 1000},                      // 61.5 gives 62
        {10, 119.5f, 2, 500},                      // 119.5 gives 120
        {10, 118.5f, 1, 1000},                     // 118.5 gives 118
        {10, 120.5f, 2, 500},                      // 120.5 gives 120
        {0, 600, 10, 0},   {1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a Reward that left the minutes unset would fail even in the rows
        // that expect zero minutes.
        int minutes = -1;
        EXPECT_EQ(GamePlayManager::Reward(c.enemies, c.seconds, &minutes), c.coins) << c.enemies << " in " << c.seconds;
        EXPECT_EQ(minutes, c.minutes) << c.enemies << " in " << c.seconds;
    }
}

TEST_F(FlowTest, TheLastDeathCompletesTheLevelPaysUnlocksAndFillsThePanel) {
    SetBalance(1000);
    // The manager is what turns a completion into a stored unlock flag, so it has to exist, and
    // have had its first frame, before the deaths are raised.
    LevelsManager* levels = rt::GameObject::create("Levels")->addComponent<LevelsManager>();
    host.frame();
    Settings::setInt(PrefKeys::WORLD_KEY, 1);
    Settings::setInt(PrefKeys::LEVEL_LOCAL_KEY, 3);
    // World 1 with local level 3 is the level of the flag lvl13. It is set both in the store and
    // in the manager's fields; the unlock follows the fields, as the second completion below shows
    // by changing lastLevelLocal alone.
    levels->lastWorld = 1;
    levels->lastLevelLocal = 3;
    GamePlayManager* flow = MakeFlow();
    EXPECT_TRUE(flow->gameStarted);
    EXPECT_EQ(topMoneyText->text, "1000");
    BusJournal bus({"GameFinished"});
    std::vector<rt::GameObject*> enemies = Spawn(10);
    EXPECT_EQ(flow->totalEnimies, 10);
    // Setting the clock by hand fixes the reward: 150 seconds are 2 whole minutes, so ten enemies
    // pay 10 * 100 / 2 = 500.
    flow->timeCount = 150;

    // A death of something that is not listed still counts as a kill.
    Shooter::Events::OnEnimyDie.Invoke(rt::GameObject::create("Stranger"));
    // With the stranger these eight make 9 kills, while the list of living enemies only drops from
    // 10 to 2. The two counts are kept apart on purpose in this test.
    for (int i = 0; i < 8; ++i) Shooter::Events::OnEnimyDie.Invoke(enemies[size_t(i)]);
    EXPECT_EQ(flow->killsCount, 9);
    EXPECT_EQ(flow->EnimiesObjects.size(), 2u);
    EXPECT_FALSE(victory->activeSelf());
    EXPECT_TRUE(bus.names.empty());
    // This is the tenth death raised, as many as totalEnimies, yet nothing completes because
    // enemies[9] is still listed. The end of a level depends on the list running empty, not on the
    // number of kills.
    Shooter::Events::OnEnimyDie.Invoke(enemies[8]);
    EXPECT_TRUE(bus.names.empty());
    EXPECT_EQ(Balance(), 1000);

    Shooter::Events::OnEnimyDie.Invoke(enemies[9]);
    EXPECT_FALSE(flow->gameStarted);
    EXPECT_EQ(bus.names, std::vector<std::string>{"GameFinished"});
    EXPECT_TRUE(victory->activeSelf());
    EXPECT_EQ(flow->money, 500);
    // The earned 500 is added to the stored 1000, and the level after 13 opens as lvl14.
    EXPECT_EQ(Balance(), 1500);
    EXPECT_EQ(Settings::getString("lvl14"), "true");
    EXPECT_EQ(levelText->text, "LEVEL 13");
    EXPECT_EQ(moneyText->text, "You Earned : 500");
    EXPECT_EQ(timeText->text, "TIME : 2M");
    // Eleven deaths were raised, counting the stranger, but the panel reads 10, the number
    // spawned. It does not show the raw number of deaths.
    EXPECT_EQ(killedText->text, "ENEMIES KILLED : 10");

    // The clock has stopped.
    host.frame();
    // An exact comparison of floats works here because a finished level adds nothing to the clock.
    EXPECT_EQ(flow->timeCount, 150);

    // A further death with the list already empty completes again: a second reward and unlock.
    levels->lastLevelLocal = 4;
    // The clock still stands at 150, so the same 500 is paid again and 1500 becomes 2000. Moving
    // lastLevelLocal to 4 makes the second unlock visible as lvl15, since lvl14 was already open.
    Shooter::Events::OnEnimyDie.Invoke(enemies[0]);
    EXPECT_EQ(Balance(), 2000);
    EXPECT_EQ(Settings::getString("lvl15"), "true");
    EXPECT_EQ(bus.names.size(), 2u);
}

TEST_F(FlowTest, ALevelUnderAMinutePaysNothingAndTheFirstLevelReadsLevelZero) {
    SetBalance(1000);
    GamePlayManager* flow = MakeFlow();
    auto enemies = Spawn(3);
    // 59.4 rounds to 59 seconds, which is no whole minute, so the reward is 0 and the balance
    // stays as it was. The panel is still filled.
    flow->timeCount = 59.4f;
    // The vector belongs to the test, so the loop is not disturbed while the flow takes the dead
    // out of its own list.
    for (rt::GameObject* e : enemies) Shooter::Events::OnEnimyDie.Invoke(e);
    EXPECT_EQ(Balance(), 1000);
    EXPECT_EQ(levelText->text, "LEVEL 0");
    EXPECT_EQ(moneyText->text, "You Earned : 0");
    EXPECT_EQ(timeText->text, "TIME : 0M");
    EXPECT_EQ(killedText->text, "ENEMIES KILLED : 3");
}

TEST_F(FlowTest, TheClockCountsScaledTimeOnly) {
    GamePlayManager* flow = MakeFlow();
    host.frame();  // the first frame starts the behaviours
    // The starting value is read after the first frame, so that whatever this frame added does not
    // count towards the thirty measured ones.
    const float before = flow->timeCount;
    for (int i = 0; i < 30; ++i) host.frame();
    const float running = flow->timeCount - before;
    // At time scale 1 the scaled and unscaled frame times agree. The tolerance covers the rounding
    // of thirty float additions.
    EXPECT_NEAR(running, 30 * rt::Time::unscaledDeltaTime(), 1e-4);
    rt::Time::setTimeScale(0);
    for (int i = 0; i < 30; ++i) host.frame();
    // At time scale 0 the thirty further frames must add exactly nothing, so no tolerance is
    // needed.
    EXPECT_EQ(flow->timeCount - before, running);
}

TEST_F(FlowTest, DoubleRewardRaisedTwiceDoublesAndPaysThePreviousRewardAgain) {
    SetBalance(0);
    GamePlayManager* flow = MakeFlow();
    auto enemies = Spawn(10);
    flow->timeCount = 150;
    for (rt::GameObject* e : enemies) Shooter::Events::OnEnimyDie.Invoke(e);
    ASSERT_EQ(Balance(), 500);
    // Each raise pays the reward as it stood and then shows it doubled. The first pays 500 and
    // shows 1000; the second pays 1000 and shows 2000. From an empty balance the total is
    // therefore 500 + 500 + 1000 = 2000.
    Shooter::Events::onDoubleRewardSuccess.Invoke();
    EXPECT_EQ(moneyText->text, "You Earned : 1000");
    EXPECT_EQ(Balance(), 1000);
    Shooter::Events::onDoubleRewardSuccess.Invoke();
    EXPECT_EQ(moneyText->text, "You Earned : 2000");
    EXPECT_EQ(Balance(), 2000);
}

TEST_F(FlowTest, BulletsCostTwoHundredAndAFailedPurchaseStopsTime) {
    struct Case {
        int balance;
        bool bought;
    };
    // 200 and 199 sit on both sides of the price, so a comparison that refused the exact amount
    // would fail the first case.
    for (Case c : {Case{200, true}, Case{199, false}, Case{5000, true}, Case{0, false}}) {
        SCOPED_TRACE(c.balance);
        rt::Engine::instance().reset();
        ClearGameSlots();
        raised.clear();
        // A refused purchase leaves the time scale at 0, and the engine reset is not relied on to
        // restore it; the case of 5000 coins runs right after such a refusal.
        rt::Time::setTimeScale(1);
        SetBalance(c.balance);
        GamePlayManager* flow = MakeFlow();
        Listen();
        Shooter::Events::onBulletsEmpty.Invoke();
        EXPECT_TRUE(bulletsPanel->activeSelf());
        EXPECT_TRUE(topMenu->activeSelf());
        EXPECT_EQ(rt::Time::timeScale(), 0);
        EXPECT_EQ(raised, std::vector<std::string>{"canvas off"});
        // Dropping what the empty magazine raised leaves only the slots raised by the purchase
        // itself for the checks below.
        raised.clear();

        flow->BuyBullets();
        EXPECT_FALSE(bulletsPanel->activeSelf());
        EXPECT_EQ(notice->activeSelf(), !c.bought);
        if (c.bought) {
            EXPECT_EQ(Balance(), c.balance - 200);
            // The panel's money text holds the balance from before the charge: with 200 coins it
            // reads 200 while the store already holds 0.
            EXPECT_EQ(moneyText->text, std::to_string(c.balance));
            EXPECT_FALSE(topMenu->activeSelf());
            EXPECT_EQ(rt::Time::timeScale(), 1);
            // The order matters to the check: the player's canvas comes back first, then the
            // bullets are handed out.
            EXPECT_EQ(raised, (std::vector<std::string>{"canvas on", "onBulletsRewarded"}));
        } else {
            EXPECT_EQ(Balance(), c.balance);
            EXPECT_TRUE(topMenu->activeSelf());
            EXPECT_EQ(topMoneyText->text, std::to_string(c.balance));
            // After a refusal the canvas is back on, but the top menu stays open and time stays
            // stopped behind the notice.
            EXPECT_EQ(rt::Time::timeScale(), 0);
            EXPECT_EQ(raised, std::vector<std::string>{"canvas on"});
        }
    }
}

TEST_F(FlowTest, GrenadesCostOneHundredAndAFailedPurchaseLeavesTheGameRunning) {
    struct Case {
        int balance;
        bool bought;
    };
    for (Case c : {Case{100, true}, Case{99, false}}) {
        SCOPED_TRACE(c.balance);
        rt::Engine::instance().reset();
        ClearGameSlots();
        raised.clear();
        SetBalance(c.balance);
        GamePlayManager* flow = MakeFlow();
        Listen();
        Shooter::Events::onGrenadeEmpty.Invoke();
        EXPECT_TRUE(grenadesPanel->activeSelf());
        EXPECT_TRUE(topMenu->activeSelf());
        // Unlike running out of bullets, running out of grenades opens its panel without stopping
        // time.
        EXPECT_EQ(rt::Time::timeScale(), 1);
        flow->BuyGrenades();
        EXPECT_FALSE(grenadesPanel->activeSelf());
        EXPECT_EQ(notice->activeSelf(), !c.bought);
        EXPECT_EQ(rt::Time::timeScale(), 1);
        EXPECT_EQ(Balance(), c.bought ? 0 : 99);
        // The type is noted whether or not the purchase succeeds. The coins earned by a video use
        // the last purchase tried to choose which panel to bring back.
        EXPECT_EQ(flow->rewardType, "grenade");
        // Nothing is cleared between the empty slot and the purchase, so the empty list in the
        // refused case also shows that neither step touched the canvas.
        EXPECT_EQ(raised, c.bought ? (std::vector<std::string>{"canvas on", "onGrenadePurchased"})
                                   : std::vector<std::string>{});
    }
}

TEST_F(FlowTest, CoinsForAVideoPayAndBringBackThePanelOfThePurchase) {
    SetBalance(50);
    GamePlayManager* flow = MakeFlow();
    flow->BuyBullets();
    ASSERT_TRUE(notice->activeSelf());
    // The 50 coins did not cover the bullets, so their notice is up. The video adds 300 to make
    // 350, closes the notice and reopens the bullets panel.
    Shooter::Events::onVideoAdGamePlaySuccess.Invoke(300);
    EXPECT_EQ(Balance(), 350);
    EXPECT_FALSE(notice->activeSelf());
    EXPECT_TRUE(bulletsPanel->activeSelf());
    EXPECT_FALSE(grenadesPanel->activeSelf());
    EXPECT_EQ(topMoneyText->text, "350");

    flow->BuyGrenades();
    // The menu is closed first, so that finding it active at the end proves the video brought it
    // back. The grenades just bought were affordable from 350; the next try, with 10 coins, is
    // not.
    flow->HideTopMenu();
    SetBalance(10);
    flow->BuyGrenades();
    Shooter::Events::onVideoAdGamePlaySuccess.Invoke(100);
    EXPECT_TRUE(grenadesPanel->activeSelf());
    EXPECT_TRUE(topMenu->activeSelf());
    EXPECT_EQ(Balance(), 110);
}

TEST_F(FlowTest, ControlsRaiseTheirSlotsAndSetTheTimeScale) {
    GamePlayManager* flow = MakeFlow();
    Listen();
    flow->PauseGame();
    EXPECT_EQ(rt::Time::timeScale(), 0);
    EXPECT_TRUE(raised.empty());
    flow->ResumeGame();
    EXPECT_EQ(rt::Time::timeScale(), 1);
    flow->OnNextButton();
    flow->OnVideoAdButton();
    flow->OnDoubleRewardButton();
    flow->HidePlayerCanvas();
    // Pausing raised nothing, so the list starts with the canvas that ResumeGame turns on. The
    // rest follow in the order of the calls above.
    EXPECT_EQ(raised, (std::vector<std::string>{"canvas on", "onNextLevel", "onVideoAdButtonPressed",
                                                "onDoubleRewardPressed", "canvas off"}));
    // A pause request passes through the flow without effect of its own.
    Kestrune::Events::GamePauseRequested.Call();
    EXPECT_EQ(rt::Time::timeScale(), 1);
}

TEST_F(FlowTest, TheMultiplayerKillLineCountsDownTheRoom) {
    Settings::setInt(PrefKeys::ROOM_SIZE_KEY, 15);
    GamePlayManager* flow = nullptr;
    // The flow is made inside the scene's builder, so it starts while "Multiplayer" is the active
    // scene. That is what makes isMultiplayer true, and flow stays null until the frame performs
    // the load.
    rt::SceneManager::setBuildList({{"MainMenu", "", [] {}}, {"Multiplayer", "", [&] { flow = MakeFlow(); }}});
    rt::SceneManager::loadScene("Multiplayer");
    host.frame();
    ASSERT_NE(flow, nullptr);
    EXPECT_TRUE(flow->isMultiplayer);
    EXPECT_TRUE(multiplayerUi->activeSelf());
    rt::ui::Text* line = rt::GameObject::find("Kills")->getComponent<rt::ui::Text>();
    auto enemies = Spawn(15);
    EXPECT_EQ(line->text, "Kills: 0/15");
    Shooter::Events::OnEnimyDie.Invoke(enemies[0]);
    EXPECT_EQ(line->text, "Kills: 1/14");
    Shooter::Events::OnEnimyDie.Invoke(enemies[1]);
    Shooter::Events::OnEnimyDie.Invoke(enemies[2]);
    // The first number is the kills and the second what is left of the room: 3 killed out of 15
    // leaves 12.
    EXPECT_EQ(line->text, "Kills: 3/12");
    // The builder holds a reference to the local flow, so the list must not outlive this test.
    rt::SceneManager::setBuildList({});
}

TEST_F(FlowTest, OutsideTheMultiplayerSceneTheKillLineStaysHidden) {
    Settings::setInt(PrefKeys::ROOM_SIZE_KEY, 15);
    GamePlayManager* flow = MakeFlow();
    multiplayerUi->setActive(true);
    // Switching the flow off and on runs its enabling step again, after the line was forced
    // visible, and that step has to hide it.
    flow->setEnabled(false);
    flow->setEnabled(true);
    EXPECT_FALSE(flow->isMultiplayer);
    EXPECT_FALSE(multiplayerUi->activeSelf());
    rt::ui::Text* line = rt::GameObject::find("Kills")->getComponent<rt::ui::Text>();
    Shooter::Events::OnEnimyDie.Invoke(Spawn(2)[0]);
    EXPECT_EQ(line->text, "");
}

TEST_F(FlowTest, ABadStoredBalanceIsLoggedAndReadsAsNoCoins) {
    struct Case {
        const char* name;
        void (*store)();
        const char* logged;
    } cases[] = {
        {"text", [] { Settings::setString(PrefKeys::MONEY_KEY, "lots"); },
         "GamePlayManager: the stored setting jdao233c3983dc is not a number; 0 is used"},
        {"negative", [] { Settings::setInt(PrefKeys::MONEY_KEY, -50); },
         "GamePlayManager: the stored coin balance -50 is below zero; 0 is used"},
        {"a float", [] { Settings::setFloat(PrefKeys::MONEY_KEY, 12.5f); },
         "GamePlayManager: the stored setting jdao233c3983dc is not a number; 0 is used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Engine::instance().reset();
        ClearGameSlots();
        c.store();
        // The capture must be in place before MakeFlow, because the bad balance is read and logged
        // while the flow starts.
        rt::LogCapture log;
        GamePlayManager* flow = MakeFlow();
        EXPECT_EQ(topMoneyText->text, "0");
        EXPECT_EQ(log.count(c.logged), 1);
        // Too few coins: nothing is charged, and the bad value is still there.
        flow->BuyGrenades();
        EXPECT_TRUE(notice->activeSelf());
        EXPECT_EQ(moneyText->text, "0");
        // A reward writes a good balance over it.
        auto enemies = Spawn(10);
        flow->timeCount = 90;
        for (rt::GameObject* e : enemies) Shooter::Events::OnEnimyDie.Invoke(e);
        // 90 seconds are 1 whole minute, so ten enemies pay 1000. The total is exactly 1000 even
        // for the stored -50, which shows that the reward is added to 0 and not to the bad value,
        // which would give 950.
        EXPECT_EQ(Balance(), 1000);
        EXPECT_TRUE(Settings::hasKey(PrefKeys::MONEY_KEY));
    }
}

TEST_F(FlowTest, AnOverflowingBalanceStopsAtTheLargestInt) {
    SetBalance(2147483000);
    GamePlayManager* flow = MakeFlow();
    auto enemies = Spawn(10);
    flow->timeCount = 90;
    for (rt::GameObject* e : enemies) Shooter::Events::OnEnimyDie.Invoke(e);
    // 2147483000 + 1000 would pass the largest int by 353, so the sum is held at that limit
    // instead of wrapping to a negative balance.
    EXPECT_EQ(Balance(), 2147483647);
}

}  // namespace
