#pragma once
// A display for window and rendering tests: a fresh Xvfb on a free display number with Mesa's
// software OpenGL, or SDL's offscreen driver when Xvfb cannot start. ARDENTFALL_TEST_VIDEO=xvfb
// or =offscreen asks for one of them.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_display {

class VirtualDisplay {
public:
    static VirtualDisplay& get() {
        static VirtualDisplay d;
        return d;
    }
    // "xvfb" or "offscreen".
    const std::string& kind() const { return kind_; }

    // Starts Xvfb (once) and points DISPLAY at it; false when it does not come up.
    bool useXvfb() {
        if (xvfbPid_ > 0) {
            setenv("DISPLAY", display_.c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            kind_ = "xvfb";
            return true;
        }
        namespace fs = std::filesystem;
        for (int n = 91; n < 160; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(lock) || fs::exists(sock)) continue;
            std::string name = ":" + std::to_string(n);
            const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr};
            pid_t pid = 0;
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ);
            posix_spawn_file_actions_destroy(&fa);
            if (rc != 0) return false;  // no Xvfb installed
            for (int i = 0; i < 100 && !fs::exists(sock); ++i) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) break;  // it gave up (number taken)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!fs::exists(sock)) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
                continue;
            }
            xvfbPid_ = pid;
            display_ = name;
            setenv("DISPLAY", name.c_str(), 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            unsetenv("SDL_VIDEODRIVER");
            kind_ = "xvfb";
            return true;
        }
        return false;
    }

    void useOffscreen() {
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        kind_ = "offscreen";
    }

    ~VirtualDisplay() {
        if (xvfbPid_ > 0) {
            kill(xvfbPid_, SIGTERM);
            waitpid(xvfbPid_, nullptr, 0);
        }
    }

private:
    VirtualDisplay() {
        const char* want = std::getenv("ARDENTFALL_TEST_VIDEO");
        std::string w = want ? want : "";
        if (w == "offscreen" || !useXvfb()) useOffscreen();
    }
    pid_t xvfbPid_ = -1;
    std::string display_;
    std::string kind_;
};

}  // namespace testing_display
