#pragma once
// A display for window and rendering tests: a fresh Xvfb on a free display number with Mesa's
// software OpenGL, or SDL's offscreen driver when Xvfb cannot start. ARDENTFALL_TEST_VIDEO=xvfb
// or =offscreen asks for one of them.

#include <csignal>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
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
        // Xvfb picks a free display number itself and writes it to the pipe once it is ready,
        // so that test programs running side by side never race for one.
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return false;  // no Xvfb installed
        }
        std::string number;
        char c = 0;
        pollfd pfd{fds[0], POLLIN, 0};
        while (poll(&pfd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            return false;
        }
        xvfbPid_ = pid;
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        unsetenv("SDL_VIDEODRIVER");
        kind_ = "xvfb";
        return true;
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
        // Mesa's drivers keep a few strings for good; pinned in memory, the leak checker can
        // name them for the suppressions below instead of reporting an unknown module.
        for (const char* lib : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "swrast_dri.so",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libLLVM-15.so.1"})
            dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        const char* want = std::getenv("ARDENTFALL_TEST_VIDEO");
        std::string w = want ? want : "";
        if (w == "offscreen" || !useXvfb()) useOffscreen();
    }
    pid_t xvfbPid_ = -1;
    std::string display_;
    std::string kind_;
};

}  // namespace testing_display
