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
#include <functional>
#include <memory>
#include <string>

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

struct WindowHostOptions {
    render::DisplayOptions display;
    bool showFps = false;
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
    bool open_ = false;
    bool quit_ = false;
    bool signalsHeld_ = false;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace rt::app
