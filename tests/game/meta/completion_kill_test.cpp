// A completed level's progress survives the process being killed at any moment: a process that
// keeps completing a level (and storing the state before it again) is killed again and again,
// and each time the store holds the old balance with the old locks or the new ones, never the
// one without the other.

#include "game/meta/pref_keys.h"
#include "runtime/core/log.h"
#include "tests/game/meta/kill_probe.h"
#include "tests/game/meta/store_fixture.h"

#include <random>

namespace {

using rt::store::Settings;

TEST_F(StoreFixture, ACompletionIsStoredWholeOrNotAtAllAfterAKillAtAnyMoment) {
    Settings::close();
    std::mt19937 random(4242);
    int before = 0, after = 0;
    for (int round = 0; round < 40; ++round) {
        ASSERT_NO_FATAL_FAILURE(StartAndKillAtARandomMoment(COMPLETION_PROBE, random));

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
