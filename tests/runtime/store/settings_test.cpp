#include "runtime/store/settings.h"

#include "runtime/core/log.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

using rt::store::Settings;

namespace {

// Runs `body` in a child process and expects it to return true. The child never returns into
// the test, so what it changes (its user, its limits) stays in it.
template <class Body>
void inChild(Body body) {
    Settings::close();  // no connection may be shared with the child
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(body() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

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
                      BrokenStore{"FileIsAFolder",
                                  [](const TempFolder& f) {
                                      std::filesystem::create_directories(Settings::fileIn(f / "store"));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A store that refuses writes when the game starts: the saved values can still be read, a write
// is refused with a log, and once writes are possible again the next write opens the store for
// writing and lands.
struct Refusal {
    const char* name;
    bool (*refuse)(const TempFolder&);  // run in the child before the store opens
    bool (*allow)(const TempFolder&);   // undoes it
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusedWriteTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedWriteTest, SavedValuesStayReadableAndAWriteLandsOnceAllowed) {
    TempFolder folder;
    chmod(folder.path().c_str(), 0755);
    Settings::reopen(folder.path());
    Settings::setInt("balance", 1234);
    Settings::setString("lvl00", "true");
    const Refusal refusal = GetParam();
    inChild([&] {
        if (!refusal.refuse(folder)) return false;
        rt::LogCapture cap;
        Settings::reopen(folder.path());
        bool ok = Settings::getInt("balance") == 1234 && Settings::getString("lvl00") == "true";
        ok = ok && cap.countContaining("Settings: cannot open " + Settings::fileIn(folder.path()) +
                                       " for writing: ") == 1;
        Settings::setInt("balance", 1300);
        ok = ok && cap.countContaining("Settings: cannot store balance: ") == 1;
        ok = ok && Settings::getInt("balance") == 1234;

        if (!refusal.allow(folder)) return false;
        Settings::setInt("balance", 1500);
        ok = ok && Settings::getInt("balance") == 1500 && Settings::getString("lvl00") == "true";
        ok = ok && cap.countContaining("Settings: cannot store balance: ") == 1;
        Settings::close();
        return ok;
    });
    Settings::reopen(folder.path());
    EXPECT_EQ(Settings::getInt("balance"), 1500);
    Settings::close();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedWriteTest,
    ::testing::Values(
        // Tests run as root, who may write anywhere; the child takes the identity of an
        // unprivileged user instead (only the effective one, so it can take root's back).
        Refusal{"ReadOnlyFolder",
                [](const TempFolder& f) {
                    if (geteuid() != 0) return chmod(f.path().c_str(), 0555) == 0 &&
                                               chmod(Settings::fileIn(f.path()).c_str(), 0444) == 0;
                    return setegid(65534) == 0 && seteuid(65534) == 0;
                },
                [](const TempFolder& f) {
                    if (getuid() != 0) return chmod(f.path().c_str(), 0755) == 0 &&
                                              chmod(Settings::fileIn(f.path()).c_str(), 0644) == 0;
                    return seteuid(0) == 0 && setegid(0) == 0;
                }},
        // Only the file is read-only; the files SQLite keeps beside it can still be made.
        Refusal{"ReadOnlyFile",
                [](const TempFolder& f) {
                    if (geteuid() != 0) return chmod(Settings::fileIn(f.path()).c_str(), 0444) == 0;
                    return chmod(f.path().c_str(), 0777) == 0 && setegid(65534) == 0 && seteuid(65534) == 0;
                },
                [](const TempFolder& f) {
                    if (getuid() != 0) return chmod(Settings::fileIn(f.path()).c_str(), 0644) == 0;
                    return seteuid(0) == 0 && setegid(0) == 0;
                }},
        // A full disk: no file may grow. A file-size limit of zero does that for this process.
        Refusal{"FullDisk",
                [](const TempFolder&) {
                    signal(SIGXFSZ, SIG_IGN);  // a write then fails with EFBIG instead of killing us
                    rlimit limit{};
                    getrlimit(RLIMIT_FSIZE, &limit);
                    limit.rlim_cur = 0;
                    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
                },
                [](const TempFolder&) {
                    rlimit limit{};
                    getrlimit(RLIMIT_FSIZE, &limit);
                    limit.rlim_cur = limit.rlim_max;
                    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The files set aside beside the settings file, by name.
std::vector<std::string> damagedFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("settings.sqlite3.damaged-", 0) == 0) found.push_back(entry.path().string());
    }
    return found;
}

std::string keyName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "key%04d", i);
    return name;
}

// One page of keys overwritten on disk, as a failing sector or a stray write would leave it.
TEST(DamagedSettings, AreSetAsideAndEveryReadableKeyCarriedIntoANewFile) {
    TempFolder folder;
    const std::string file = Settings::fileIn(folder.path());
    constexpr int kKeys = 400;  // about twenty pages of keys
    Settings::reopen(folder.path());
    for (int i = 0; i < kKeys; ++i) Settings::setString(keyName(i), std::string(150, 'a' + i % 26));
    Settings::setInt("balance", 1234);
    Settings::close();

    // Overwrite a leaf page of keys in the middle of the file: not the header, not the root.
    constexpr std::size_t kPage = 4096;
    std::vector<char> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::size_t> leaves;
    for (std::size_t p = 2; p < bytes.size() / kPage; ++p) {
        if (bytes[p * kPage] == 0x0A) leaves.push_back(p);
    }
    ASSERT_GE(leaves.size(), 5u);
    const std::size_t damaged = leaves[leaves.size() / 2];
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(damaged * kPage), kPage, '\xAB');
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    rt::LogCapture cap;
    Settings::reopen(folder.path());
    int kept = 0;
    for (int i = 0; i < kKeys; ++i) kept += Settings::getString(keyName(i)) == std::string(150, 'a' + i % 26);
    EXPECT_EQ(Settings::getInt("balance"), 1234);
    EXPECT_LT(kept, kKeys);
    EXPECT_GT(kept, kKeys - 40);  // only the keys on the one page are lost
    EXPECT_EQ(cap.countContaining("Settings: cannot read "), 0);  // they read from the new file

    const std::vector<std::string> aside = damagedFilesIn(folder.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(aside[0]), bytes.size());
    EXPECT_EQ(cap.countContaining("Settings: " + file + " was damaged ("), 1);
    EXPECT_EQ(cap.countContaining("and is kept as " + aside[0] + "; " + std::to_string(kept + 1) +
                                  " keys were carried into a new file and the keys after \"key"),
              1);

    // Writes go into the new file, which is sound: it opens again without a word.
    Settings::setInt("after", 7);
    Settings::reopen(folder.path());
    cap.clear();
    EXPECT_EQ(Settings::getInt("after"), 7);
    EXPECT_EQ(Settings::getInt("balance"), 1234);
    EXPECT_TRUE(cap.records().empty());
    EXPECT_EQ(damagedFilesIn(folder.path()).size(), 1u);
    Settings::close();
}

TEST(DamagedSettings, AFileThatIsNoDatabaseIsSetAsideAndANewOneUsed) {
    TempFolder folder;
    const std::string file = Settings::fileIn(folder.path());
    std::ofstream(file) << std::string(4096, 'g');
    rt::LogCapture cap;
    Settings::reopen(folder.path());
    EXPECT_EQ(Settings::getInt("balance", -1), -1);
    Settings::setInt("balance", 5);
    EXPECT_EQ(Settings::getInt("balance"), 5);
    const std::vector<std::string> aside = damagedFilesIn(folder.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(cap.countContaining("Settings: " + file + " was damaged (file is not a database) and is kept as " +
                                  aside[0] + "; 0 keys were carried into a new file and no key could be read"),
              1);
    EXPECT_EQ(cap.records().size(), 1u);
    Settings::close();
}

// Several processes opening one new store at the same moment (games, or tests in parallel) all
// get it: they wait for each other instead of failing the open.
TEST(SharedSettings, ProcessesOpeningANewStoreTogetherAllSucceed) {
    TempFolder folder;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 12; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(gate[1]);
            char c;
            [[maybe_unused]] const ssize_t n = ::read(gate[0], &c, 1);  // returns when the gate closes
            rt::LogCapture cap;
            Settings::reopen(folder.path());
            Settings::setInt("child" + std::to_string(i), i);
            const bool ok = Settings::getInt("child" + std::to_string(i)) == i && cap.records().empty();
            for (const rt::LogRecord& r : cap.records()) std::fprintf(stderr, "child %d: %s\n", i, r.text.c_str());
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    int failed = 0;
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(failed, 0);
    Settings::reopen(folder.path());
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Settings::getInt("child" + std::to_string(i)), i);
    Settings::close();
}

}  // namespace
