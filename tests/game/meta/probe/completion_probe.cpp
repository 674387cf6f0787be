// Completes world 1's first level again and again in $ARDENTFALL_DATA_DIR until it is killed:
// each round stores the state before the level (1000 coins, only lvl00 open) in one go, then has
// ten enemies die after 150 seconds, which opens lvl01 and pays 500 coins. Prints "ready" once
// the first state before the level is stored.

#include "game/core/events.h"
#include "game/meta/game_play_manager.h"
#include "game/meta/levels_manager.h"
#include "game/meta/pref_keys.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"
#include "runtime/store/settings.h"

#include <cstdio>
#include <vector>

using rt::store::Settings;

int main() {
    rt::app::HeadlessHost host;
    LevelsManager* levels = rt::GameObject::create("Levels")->addComponent<LevelsManager>();
    GamePlayManager* flow = rt::GameObject::create("Flow")->addComponent<GamePlayManager>();
    std::vector<rt::GameObject*> enemies;
    for (int i = 0; i < 10; ++i) enemies.push_back(rt::GameObject::create("Enemy"));
    const auto before = [&] {
        Settings::writeTogether([&] {
            Settings::setInt(PrefKeys::MONEY_KEY, 1000);
            Settings::setInt(PrefKeys::WORLD_KEY, 0);
            Settings::setInt(PrefKeys::LEVEL_LOCAL_KEY, 0);
            Settings::setString("lvl01", "false");
        });
        levels->RefreshStatus();
    };
    before();
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        flow->totalEnimies = 0;
        flow->timeCount = 150;
        for (rt::GameObject* e : enemies) Shooter::Events::OnEnimySpawn.Invoke(e);
        for (rt::GameObject* e : enemies) Shooter::Events::OnEnimyDie.Invoke(e);
        before();
    }
}
