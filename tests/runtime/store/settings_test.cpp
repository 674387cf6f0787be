#include "runtime/store/settings.h"

#include "runtime/core/log.h"
#include "tests/runtime/store/temp_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

using rt::store::Settings;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::reopen(folder.path()); }
    void TearDown() override { Settings::close(); }

    TempFolder folder;
};

TEST_F(SettingsTest, MissingKeysReadTheDefaults) {
    EXPECT_EQ(Settings::getInt("nothing"), 0);
    EXPECT_EQ(Settings::getFloat("nothing"), 0.0f);
    EXPECT_EQ(Settings::getString("nothing"), "");
    EXPECT_FALSE(Settings::hasKey("nothing"));
    EXPECT_EQ(Settings::getInt("nothing", 7), 7);
    EXPECT_EQ(Settings::getFloat("nothing", 1.0f), 1.0f);
    EXPECT_EQ(Settings::getString("nothing", "x"), "x");
}

TEST_F(SettingsTest, EachTypeReadsOnlyAsItself) {
    Settings::setInt("i", 42);
    Settings::setFloat("f", 2.5f);
    Settings::setString("s", "text");

    EXPECT_EQ(Settings::getInt("i"), 42);
    EXPECT_EQ(Settings::getFloat("f"), 2.5f);
    EXPECT_EQ(Settings::getString("s"), "text");

    // A key holding another type reads like a missing one.
    EXPECT_EQ(Settings::getFloat("i"), 0.0f);
    EXPECT_EQ(Settings::getString("i"), "");
    EXPECT_EQ(Settings::getInt("f"), 0);
    EXPECT_EQ(Settings::getString("f", "d"), "d");
    EXPECT_EQ(Settings::getInt("s", -1), -1);
    EXPECT_EQ(Settings::getFloat("s"), 0.0f);
    // Even a string that looks like a number.
    Settings::setString("digits", "12");
    EXPECT_EQ(Settings::getInt("digits"), 0);
}

TEST_F(SettingsTest, SettingAnotherTypeReplacesTheValue) {
    Settings::setInt("k", 5);
    Settings::setString("k", "five");
    EXPECT_EQ(Settings::getInt("k"), 0);
    EXPECT_EQ(Settings::getString("k"), "five");
    Settings::setFloat("k", 5.0f);
    EXPECT_EQ(Settings::getString("k"), "");
    EXPECT_EQ(Settings::getFloat("k"), 5.0f);
}

TEST_F(SettingsTest, ValuesSurviveReopeningExactly) {
    const int ints[] = {0, 1, -1, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    const float floats[] = {0.1f,
                            -0.0f,
                            1.0f / 3.0f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::infinity()};
    const std::string strings[] = {
        "", "True", " with spaces ", "ünïcødé", std::string("nul\0inside", 10), std::string(10000, 'x')};
    for (std::size_t i = 0; i < std::size(ints); ++i) Settings::setInt("int" + std::to_string(i), ints[i]);
    for (std::size_t i = 0; i < std::size(floats); ++i)
        Settings::setFloat("float" + std::to_string(i), floats[i]);
    for (std::size_t i = 0; i < std::size(strings); ++i)
        Settings::setString("str" + std::to_string(i), strings[i]);

    Settings::reopen(folder.path());
    for (std::size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(Settings::getInt("int" + std::to_string(i)), ints[i]);
    for (std::size_t i = 0; i < std::size(floats); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(Settings::getFloat("float" + std::to_string(i))),
                  std::bit_cast<std::uint32_t>(floats[i]))
            << floats[i];
    }
    for (std::size_t i = 0; i < std::size(strings); ++i) {
        EXPECT_EQ(Settings::getString("str" + std::to_string(i)), strings[i]) << i;
        EXPECT_TRUE(Settings::hasKey("str" + std::to_string(i)));
    }
}

TEST_F(SettingsTest, KeysAreDataNotSql) {
    const std::string sneaky[] = {"x'); DELETE FROM settings; --", "' OR '1'='1", "a\"b", "?1", "", "%"};
    Settings::setInt("keep", 9);
    for (std::size_t i = 0; i < std::size(sneaky); ++i) {
        Settings::setInt(sneaky[i], static_cast<int>(i) + 100);
        Settings::setString("value" + std::to_string(i), sneaky[i]);
    }
    for (std::size_t i = 0; i < std::size(sneaky); ++i) {
        EXPECT_EQ(Settings::getInt(sneaky[i]), static_cast<int>(i) + 100) << sneaky[i];
        EXPECT_EQ(Settings::getString("value" + std::to_string(i)), sneaky[i]);
    }
    EXPECT_EQ(Settings::getInt("keep"), 9);
    EXPECT_FALSE(Settings::hasKey("x"));
    EXPECT_FALSE(Settings::hasKey("x'"));
}

TEST_F(SettingsTest, DeleteKeyAndDeleteAll) {
    Settings::setInt("a", 1);
    Settings::setString("b", "2");
    Settings::deleteKey("a");
    Settings::deleteKey("never there");
    EXPECT_FALSE(Settings::hasKey("a"));
    EXPECT_EQ(Settings::getInt("a", -5), -5);
    EXPECT_TRUE(Settings::hasKey("b"));

    Settings::setFloat("c", 3.0f);
    Settings::deleteAll();
    EXPECT_FALSE(Settings::hasKey("b"));
    EXPECT_FALSE(Settings::hasKey("c"));
    Settings::reopen(folder.path());
    EXPECT_FALSE(Settings::hasKey("b"));
    Settings::setInt("after", 1);
    EXPECT_EQ(Settings::getInt("after"), 1);
}

TEST_F(SettingsTest, EachFolderHasItsOwnStore) {
    Settings::setInt("where", 1);
    TempFolder other;
    Settings::reopen(other.path());
    EXPECT_FALSE(Settings::hasKey("where"));
    Settings::setInt("where", 2);
    Settings::reopen(folder.path());
    EXPECT_EQ(Settings::getInt("where"), 1);
    EXPECT_TRUE(std::filesystem::exists(Settings::fileIn(folder.path())));
}

TEST_F(SettingsTest, OpensInTheDataFolderByDefault) {
    const std::string data = folder / "data";
    ScopedEnv env("ARDENTFALL_DATA_DIR", data.c_str());
    Settings::reopen();
    Settings::setInt("k", 3);
    EXPECT_TRUE(std::filesystem::exists(Settings::fileIn(data)));
}

// A write is on disk when the call returns: a child process writes and is killed at once.
TEST_F(SettingsTest, AWriteSurvivesTheProcessBeingKilledRightAfterIt) {
    Settings::close();  // no connection may be shared with the child
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Settings::reopen(folder.path());
        Settings::setInt("coins", 1234);
        Settings::setString("flag", "true");
        Settings::setFloat("volume", 0.3f);
        raise(SIGKILL);
        _exit(1);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    Settings::reopen(folder.path());
    EXPECT_EQ(Settings::getInt("coins"), 1234);
    EXPECT_EQ(Settings::getString("flag"), "true");
    EXPECT_EQ(Settings::getFloat("volume"), 0.3f);
}

// A full disk, made by a file-size limit in a child process: the failed write is logged and
// dropped, and the store goes on working.
TEST_F(SettingsTest, AFailedWriteIsLoggedAndTheStoreGoesOn) {
    Settings::setInt("small", 1);
    Settings::close();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing us
        const rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        Settings::reopen(folder.path());
        rt::LogCapture cap;
        Settings::setString("big", std::string(1024 * 1024, 'b'));
        const bool logged = cap.countContaining("Settings: cannot store big: ") == 1;
        Settings::setInt("after", 2);
        const bool goesOn =
            Settings::getInt("small") == 1 && Settings::getInt("after") == 2 && !Settings::hasKey("big");
        _exit(logged && goesOn && cap.records().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Settings::reopen(folder.path());
    EXPECT_EQ(Settings::getInt("small"), 1);
    EXPECT_EQ(Settings::getInt("after"), 2);
    EXPECT_FALSE(Settings::hasKey("big"));
}

// The game must go on when its store is unusable: reads give defaults, failures are logged.
struct BrokenStore {
    const char* name;
    void (*make)(const TempFolder&);  // breaks the store inside the folder
};

void PrintTo(const BrokenStore& b, std::ostream* os) { *os << b.name; }

class BrokenStoreTest : public ::testing::TestWithParam<BrokenStore> {};

TEST_P(BrokenStoreTest, LogsAndGivesDefaults) {
    TempFolder folder;
    GetParam().make(folder);
    rt::LogCapture cap;
    Settings::reopen(folder / "store");

    Settings::setInt("k", 1);
    EXPECT_EQ(Settings::getInt("k"), 0);
    EXPECT_EQ(Settings::getFloat("k", 0.5f), 0.5f);
    EXPECT_EQ(Settings::getString("k"), "");
    EXPECT_FALSE(Settings::hasKey("k"));
    Settings::deleteKey("k");
    Settings::deleteAll();

    const std::string file = Settings::fileIn(folder / "store");
    EXPECT_EQ(cap.countContaining("Settings: cannot open " + file + ": "), 1);
    EXPECT_EQ(cap.countContaining("Settings: cannot store k: "), 2);
    EXPECT_EQ(cap.countContaining("Settings: cannot delete all keys: "), 1);
    Settings::close();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BrokenStoreTest,
    ::testing::Values(BrokenStore{"FolderIsAFile",
                                  [](const TempFolder& f) { std::ofstream(f / "store") << "x"; }},
                      BrokenStore{"FileIsNotADatabase",
                                  [](const TempFolder& f) {
                                      std::filesystem::create_directory(f / "store");
                                      std::ofstream(Settings::fileIn(f / "store")) << std::string(4096, 'g');
                                  }},
                      BrokenStore{"FileIsAFolder",
                                  [](const TempFolder& f) {
                                      std::filesystem::create_directories(Settings::fileIn(f / "store"));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
