// The game executable as a process on a machine with no display: it says so without the noise
// of video drivers it cannot use, and run headless (SDL's offscreen driver, --frames) it ends
// cleanly on SIGINT and SIGTERM: the loop stops, the sound device is closed before OpenAL's own
// clean-up at exit could complain of it, and the stored settings are closed, their log folded
// into the file.

#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Without a display, a compositor or a runtime folder; the stored settings in `dataDir`.
std::vector<std::string> headlessEnvironment(const fs::path& dataDir) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view v = *e;
        std::string_view name = v.substr(0, v.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "WAYLAND_SOCKET" || name == "XDG_RUNTIME_DIR" ||
            name == "SDL_VIDEODRIVER" || name == "ARDENTFALL_DATA_DIR" || name == "ASAN_OPTIONS" ||
            name == "ALSOFT_DRIVERS")
            continue;
        env.emplace_back(v);
    }
    env.push_back("ARDENTFALL_DATA_DIR=" + dataDir.string());
    env.push_back("ALSOFT_DRIVERS=null");  // a sound device that opens everywhere
    // Under the sanitizers the leak checker's exit pass may crash after Mesa's threads; the
    // game's own exit is what is checked here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    return env;
}

class GameProcess {
public:
    GameProcess(std::vector<std::string> args, const fs::path& dataDir) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

        args.insert(args.begin(), ARDENTFALL_GAME);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = headlessEnvironment(dataDir);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, ARDENTFALL_GAME, &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        close(fds[1]);
        err_ = fds[0];
    }
    ~GameProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) close(err_);
    }

    bool started() const { return pid_ > 0; }
    const std::string& standardError() const { return text_; }
    void signal(int sig) { kill(pid_, sig); }

    // Reads standard error until it holds `marker` or the stream ends; false at the deadline.
    bool readUntil(std::string_view marker, Clock::time_point deadline) {
        while (marker.empty() || text_.find(marker) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{err_, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0) continue;
            char buf[4096];
            ssize_t n = read(err_, buf, sizeof buf);
            if (n <= 0) return marker.empty();
            text_.append(buf, std::size_t(n));
        }
        return true;
    }

    // The wait status once the process ended and its standard error was read to the end, or -1
    // at the deadline.
    int wait(Clock::time_point deadline) {
        if (!readUntil({}, deadline)) return -1;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) return -1;
            usleep(10'000);
        }
        exited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    bool exited_ = false;
    std::string text_;
};

class GameProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ardentfall-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dataDir = pattern;
    }
    void TearDown() override { fs::remove_all(dataDir); }
    fs::path dataDir;
};

constexpr auto kPatience = std::chrono::seconds(120);

TEST_F(GameProcessTest, WithoutADisplayItSaysSoAndNothingElse) {
    GameProcess game({}, dataDir);
    ASSERT_TRUE(game.started());
    int status = game.wait(Clock::now() + kPatience);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status)) << game.standardError();
    EXPECT_EQ(WEXITSTATUS(status), 3) << game.standardError();
    EXPECT_NE(game.standardError().find("No display"), std::string::npos) << game.standardError();
    EXPECT_EQ(game.standardError().find("XDG_RUNTIME_DIR"), std::string::npos) << game.standardError();
}

class StopSignal : public GameProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, EndsTheGameCleanly) {
    GameProcess game({"--frames", "100000000", "1"}, dataDir);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.readUntil("Display: video driver", Clock::now() + kPatience)) << game.standardError();
    // Into the level's frames, then the signal.
    usleep(1'000'000);
    game.signal(GetParam());
    int status = game.wait(Clock::now() + kPatience);
    ASSERT_NE(status, -1) << "still running after the signal:\n" << game.standardError();
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << ":\n" << game.standardError();
    EXPECT_EQ(WEXITSTATUS(status), 0) << game.standardError();
    EXPECT_EQ(game.standardError().find("device not closed"), std::string::npos) << game.standardError();
    EXPECT_EQ(game.standardError().find("XDG_RUNTIME_DIR"), std::string::npos) << game.standardError();
    EXPECT_TRUE(fs::exists(dataDir / "settings.sqlite3"));
    EXPECT_FALSE(fs::exists(dataDir / "settings.sqlite3-wal")) << "the settings' log is folded into the file on close";
}

INSTANTIATE_TEST_SUITE_P(IntAndTerm, StopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM"); });

}  // namespace
