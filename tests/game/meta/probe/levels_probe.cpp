// Flips the unlock flags in $ARDENTFALL_DATA_DIR between the first-run state and all open, as
// fast as it can, until it is killed: the test kills it at a random moment and reads the flags.
// Prints "ready" once the first-run state is stored.

#include "game/meta/levels_manager.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"

#include <cstdio>

int main() {
    rt::app::HeadlessHost host;
    LevelsManager* levels = rt::GameObject::create("Levels")->addComponent<LevelsManager>();
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        levels->UnlockAllLevels();
        levels->SaveDefaultLevelStatus();
    }
}
