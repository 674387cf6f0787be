#pragma once
// The windowed host: a fresh runtime in an SDL window ("Ardentfall", 1280 × 720, resizable),
// stepped by the real clock in the engine's frame order (less the time scene loads take), with SDL's events fed to input and the
// application, vsync or a paced target frame rate, and a frames-per-second overlay on F3.

#include "runtime/app/headless_host.h"
#include "runtime/app/sdl_input.h"
#include "runtime/render/display.h"
#include "runtime/render/overlay.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt::app {

// Keeps frames `1 / fps` apart by a deadline that moves on by whole periods, so that short
// oversleeps do not add up; after a hitch it starts again from now instead of rushing to
// catch up.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    // How long to wait before the next frame may start, given the time now.
    Clock::duration wait(int fps, Clock::time_point now);

private:
    Clock::time_point next_{};
    int fps_ = 0;
};

// Frame times of a timed run (--frame-stats): the whole frame, and of it the engine step (which
// draws) and the swap. Storage is reserved up front so that measuring does not allocate.
class FrameStats {
public:
    struct Summary {
        int frames = 0;
        double meanFps = 0, medianFps = 0;
        double meanMs = 0, medianMs = 0, worstMs = 0;
        double stepMs = 0, swapMs = 0;  // means
        double cpuMs = 0;  // the process's CPU time per frame, every thread (set by the host)
    };
    void reserve(size_t frames);
    void add(double frameMs, double stepMs, double swapMs);
    int frames() const { return int(frame_.size()); }
    Summary summary() const;
    // One line, "frames N, mean X fps, median Y fps, ...".
    static std::string format(const Summary& s);

private:
    std::vector<double> frame_, step_, swap_;
};

struct WindowHostOptions {
    render::DisplayOptions display;
    bool showFps = false;
    // Above zero: after a second to settle, time frames for this many seconds, print the summary
    // to standard output and end the loop.
    double frameStatsSeconds = 0;
    // False: no sleeping to the game's target frame rate either (benchmarks).
    bool paced = true;
};

class WindowHost {
public:
    explicit WindowHost(WindowHostOptions options = {});
    // Closes down in order: the objects, the sound device, the stored settings, the window.
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Opens the window; false with SDL's reason when there is no display at all.
    bool open(std::string& error);
    const std::string& driver() const { return render::Display::driver(); }

    // One frame: events, the engine step with the real time since the last frame, overlay,
    // swap, pacing. False once the window was closed, the game asked to quit, or the process
    // got SIGINT or SIGTERM (held from open() on).
    bool frame();
    // Frames until closed or quit; the exit status.
    int run();

    render::FpsOverlay& overlay() { return overlay_; }
    const FrameStats& frameStats() const { return stats_; }
    // Events of every frame pass here first (tools, tests); returning true swallows one.
    void setEventFilter(std::function<bool(const SDL_Event&)> filter) { filter_ = std::move(filter); }

private:
    void holdStopSignals();

    WindowHostOptions options_;
    std::unique_ptr<HeadlessHost> runtime_;  // the fresh runtime and its setup hooks
    SdlInput input_;
    render::FpsOverlay overlay_;
    FramePacer pacer_;
    std::function<bool(const SDL_Event&)> filter_;
    FramePacer::Clock::time_point last_{};
    FrameStats stats_;
    FramePacer::Clock::time_point statsFrom_{}, statsUntil_{};
    double lastStepMs_ = 0, lastSwapMs_ = 0;
    std::clock_t statsCpuFrom_ = 0;
    bool open_ = false;
    bool quit_ = false;
    bool signalsHeld_ = false;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace rt::app
