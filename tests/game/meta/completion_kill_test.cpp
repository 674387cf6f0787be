// A completed level's progress survives the process being killed at any moment: a process that
// keeps completing a level (and storing the state before it again) is killed again and again,
// and each time the store holds the old balance with the old locks or the new ones, never the
// one without the other.

#include "game/meta/pref_keys.h"
#include "runtime/core/log.h"
#include "tests/game/meta/store_fixture.h"

#include <csignal>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using rt::store::Settings;

TEST_F(StoreFixture, ACompletionIsStoredWholeOrNotAtAllAfterAKillAtAnyMoment) {
    Settings::close();
    std::mt19937 random(4242);
    int before = 0, after = 0;
    for (int round = 0; round < 40; ++round) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(COMPLETION_PROBE), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, COMPLETION_PROBE, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char ready[6] = {};
        ASSERT_EQ(read(out[0], ready, 6), 6) << "the probe did not start";
        close(out[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the probe ended by itself";

        rt::LogCapture log;
        const int coins = Settings::getInt(PrefKeys::MONEY_KEY, -1);
        const std::string next = Settings::getString("lvl01", "-");
        EXPECT_TRUE(log.records().empty()) << log.records().front().text;
        const bool old = coins == 1000 && next == "false";
        const bool won = coins == 1500 && next == "true";
        EXPECT_TRUE(old || won) << coins << " coins with lvl01 " << next << " in round " << round;
        EXPECT_EQ(Settings::getString("lvl00"), "true");
        (won ? after : before) += 1;
        Settings::close();
    }
    std::printf("killed before the completion %d times, after it %d times\n", before, after);
}

}  // namespace
