/*
 * Builds a working level flow in code, so that tests can drive it without a scene file. MakeFlow
 * wires the panels and labels into the flow and keeps pointers to the same objects in the fixture;
 * a test then acts through the flow or the slots and reads the outcome from those objects, the
 * stored balance or the raised list. The pointers are null until MakeFlow has run, and Listen must
 * be called before the raises a test wants recorded.
 */
#pragma once
// A level flow with its panels and texts on plain objects, in a fresh store, and a journal of the
// game-registry slots it raises. The slots and the time scale are process-wide: each test starts
// and ends with them empty and at 1.

#include "game/core/events.h"
#include "game/meta/game_play_manager.h"
#include "game/meta/kills_counter.h"
#include "game/meta/pref_keys.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/time.h"
#include "runtime/ui/text.h"
#include "tests/game/meta/store_fixture.h"

#include <string>
#include <vector>

// Expands to one assignment per entry of the slot list, so a slot added there is cleared here
// without further work. The variadic part swallows whatever else an entry carries. Assigning
// nullptr drops every handler, including those that capture a fixture.
inline void ClearGameSlots() {
#define CLEAR_SLOT(field, ...) Shooter::Events::field = nullptr;
    SHOOTER_SLOT_LIST(CLEAR_SLOT)
#undef CLEAR_SLOT
}

class FlowTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ClearGameSlots();
        rt::Time::setTimeScale(1);
    }
    void TearDown() override {
        // The scene goes first, while slots and store still exist for components being destroyed;
        // anything they leave in the slots is cleared next, and the store is torn down last.
        rt::Engine::instance().reset();
        ClearGameSlots();
        rt::Time::setTimeScale(1);
        StoreFixture::TearDown();
    }

    // Reads the store itself, not a number shown by the flow, so it proves that a purchase or
    // reward was saved.
    static int Balance() { return rt::store::Settings::getInt(PrefKeys::MONEY_KEY); }
    static void SetBalance(int coins) { rt::store::Settings::setInt(PrefKeys::MONEY_KEY, coins); }

    rt::GameObject* Panel(const char* name) {
        rt::GameObject* g = rt::GameObject::create(name);
        // Hidden from the start, so a panel found active later was opened by the code under test.
        g->setActive(false);
        return g;
    }
    rt::ui::Text* Label(const char* name) { return rt::GameObject::create(name)->addComponent<rt::ui::Text>(); }

    // The flow, enabled once every field is set, as a scene load does.
    GamePlayManager* MakeFlow() {
        rt::GameObject* g = rt::GameObject::create("Flow");
        g->setActive(false);
        GamePlayManager* f = g->addComponent<GamePlayManager>();
        f->victoryUi = victory = Panel("Victory");
        f->videoAdsUi = bulletsPanel = Panel("Bullets");
        f->videoAdsUiGrenade = grenadesPanel = Panel("Grenades");
        f->notenoughMoney = notice = Panel("Not enough money");
        f->topMenu = topMenu = Panel("Top menu");
        f->multiplayeUi = multiplayerUi = Panel("Multiplayer HUD");
        rt::GameObject* counter = rt::GameObject::create("Kills");
        // The text goes on before the KillsCounter, so it is already there when the counter is
        // added.
        counter->addComponent<rt::ui::Text>();
        f->MultiplayerCounter = counter->addComponent<KillsCounter>();
        f->levelText = levelText = Label("Level line");
        f->moneyText = moneyText = Label("Money line");
        f->timeText = timeText = Label("Time line");
        f->killedText = killedText = Label("Killed line");
        f->TopMoneyText = topMoneyText = Label("Top money");
        g->setActive(true);
        return f;
    }

    // Enemies announced as the spawner does.
    std::vector<rt::GameObject*> Spawn(int count) {
        std::vector<rt::GameObject*> out;
        for (int i = 0; i < count; ++i) {
            rt::GameObject* e = rt::GameObject::create("Enemy " + std::to_string(i + 1));
            // Handlers run inside this call, so each enemy has been announced before the next is
            // created. Numbering restarts at 1 on every Spawn, so names repeat across calls.
            Shooter::Events::OnEnimySpawn.Invoke(e);
            out.push_back(e);
        }
        return out;
    }

    // Remembers every raise of a slot without arguments, and the canvas toggles.
    void Listen() {
        // The handlers capture this and must not outlive the fixture; TearDown clears the slots
        // that hold them.
        const auto note = [this](const char* what) {
            return Kestrune::Callback::keyed<>(what, [this, what] { raised.emplace_back(what); });
        };
        Shooter::Events::onBulletsRewarded += note("onBulletsRewarded");
        Shooter::Events::onGrenadePurchased += note("onGrenadePurchased");
        Shooter::Events::onNextLevel += note("onNextLevel");
        Shooter::Events::onVideoAdButtonPressed += note("onVideoAdButtonPressed");
        Shooter::Events::onDoubleRewardPressed += note("onDoubleRewardPressed");
        Shooter::Events::PlayerCanvasToggle += Kestrune::Callback::keyed<bool>(
            this, [this](bool show) { raised.emplace_back(show ? "canvas on" : "canvas off"); });
    }

    rt::app::HeadlessHost host;
    rt::GameObject *victory = nullptr, *bulletsPanel = nullptr, *grenadesPanel = nullptr, *notice = nullptr,
                   *topMenu = nullptr, *multiplayerUi = nullptr;
    rt::ui::Text *levelText = nullptr, *moneyText = nullptr, *timeText = nullptr, *killedText = nullptr,
                 *topMoneyText = nullptr;
    // Kept in the order raised, repeats included, with canvas toggles mixed in among the slot
    // names.
    std::vector<std::string> raised;
};
