#include "runtime/app/window_host.h"

#include "runtime/app/video_drivers.h"
#include "runtime/audio/audio.h"
#include "runtime/core/application.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/input/input.h"
#include "runtime/store/settings.h"

#include <SDL.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fmt/format.h>
#include <thread>

namespace rt::app {

namespace {

// Set by SIGINT or SIGTERM; the loop ends at the next frame and the host closes down in order.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void onStopSignal(int signal) { gStopSignal = signal; }

}  // namespace

FramePacer::Clock::duration FramePacer::wait(int fps, Clock::time_point now) {
    if (fps <= 0) {
        fps_ = 0;
        return Clock::duration::zero();
    }
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    if (fps != fps_ || next_ == Clock::time_point{} || now > next_ + period) {
        // First frame, a new rate, or more than a whole frame late: start afresh from now.
        fps_ = fps;
        next_ = now + period;
        return Clock::duration::zero();
    }
    auto w = next_ > now ? next_ - now : Clock::duration::zero();
    next_ += period;
    return w;
}

void FrameStats::reserve(size_t frames) {
    frame_.reserve(frames);
    step_.reserve(frames);
    swap_.reserve(frames);
}

void FrameStats::add(double frameMs, double stepMs, double swapMs) {
    frame_.push_back(frameMs);
    step_.push_back(stepMs);
    swap_.push_back(swapMs);
}

FrameStats::Summary FrameStats::summary() const {
    Summary s;
    s.frames = frames();
    if (frame_.empty()) return s;
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return sum / double(v.size());
    };
    std::vector<double> sorted = frame_;
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    s.medianMs = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    s.meanMs = mean(frame_);
    s.worstMs = sorted.back();
    s.meanFps = s.meanMs > 0 ? 1000 / s.meanMs : 0;
    s.medianFps = s.medianMs > 0 ? 1000 / s.medianMs : 0;
    s.stepMs = mean(step_);
    s.swapMs = mean(swap_);
    return s;
}

std::string FrameStats::format(const Summary& s) {
    return fmt::format("frames {}, mean {:.1f} fps, median {:.1f} fps, frame ms mean {:.2f} median {:.2f} worst "
                       "{:.2f}, step {:.2f} ms, swap {:.2f} ms, cpu {:.2f} ms",
                       s.frames, s.meanFps, s.medianFps, s.meanMs, s.medianMs, s.worstMs, s.stepMs, s.swapMs,
                       s.cpuMs);
}

WindowHost::WindowHost(WindowHostOptions options) : options_(std::move(options)) {
    overlay_.setVisible(options_.showFps);
}

WindowHost::~WindowHost() {
    runtime_.reset();  // objects go first: their last sounds and writes, and the context they are drawn with
    audio::shutdown();  // else OpenAL's own clean-up at exit complains of a device left open
    store::Settings::close();
    render::Display::close();
    if (signalsHeld_) {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
}

void WindowHost::holdStopSignals() {
    // Ours instead of SDL's, so that a signal also stops a loop that does not read SDL's events
    // in time; a second one ends the process at once, should the closing hang.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    gStopSignal = 0;
    struct sigaction stop {};
    stop.sa_handler = &onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &stop, &oldInt_);
    sigaction(SIGTERM, &stop, &oldTerm_);
    signalsHeld_ = true;
}

bool WindowHost::open(std::string& error) {
    if (open_) return true;
    if (!signalsHeld_) holdStopSignals();
    chooseVideoDrivers();
    if (!render::Display::open(options_.display, error)) return false;
    runtime_ = std::make_unique<HeadlessHost>();
    Application::setOpenURLHandler([](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) != 0) log::warning("Open URL {} failed: {}", url, SDL_GetError());
    });
    open_ = true;
    last_ = FramePacer::Clock::now();
    if (options_.frameStatsSeconds > 0) {
        using namespace std::chrono;
        statsFrom_ = last_ + seconds(1);
        statsUntil_ = statsFrom_ + duration_cast<FramePacer::Clock::duration>(duration<double>(options_.frameStatsSeconds));
        stats_.reserve(size_t(options_.frameStatsSeconds * 1000) + 16);
    }
    return true;
}

bool WindowHost::frame() {
    if (gStopSignal != 0) quit_ = true;
    if (!open_ || quit_) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(render::Display::window(), &w, &h);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (filter_ && filter_(e)) continue;
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)) {
            render::Display::sizeChanged();
            SDL_GetWindowSize(render::Display::window(), &w, &h);
        }
        if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_F3) overlay_.toggle();
        if (e.type == SDL_RENDER_DEVICE_RESET) {
            // The context went with the app's pause (phones): make a new one; resources follow.
            std::string error;
            if (!render::Display::recreateContext(error)) log::error("Display: context not made again: {}", error);
        }
        if (input_.handle(e, w, h)) quit_ = true;
    }
    if (quit_) return false;
    // A minimised window shows nothing and its swaps may not wait: idle instead of spinning.
    if (SDL_GetWindowFlags(render::Display::window()) & SDL_WINDOW_MINIMIZED)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    auto now = FramePacer::Clock::now();
    float dt = std::chrono::duration<float>(now - last_).count();
    auto previous = last_;
    last_ = now;
    const uint64_t loads = Engine::instance().scenesLoaded();
    Engine::instance().step(dt);  // the renderer draws in its hook
    // A load is carried out at the very end of a step. The time it took is not play: counted,
    // the new scene's first frame would run a third of a second of game nobody saw.
    if (Engine::instance().scenesLoaded() != loads) last_ = FramePacer::Clock::now();

    int dw = 0, dh = 0;
    render::Display::drawableSize(dw, dh);
    overlay_.frame(Time::unscaledDeltaTime());
    overlay_.draw(dw, dh);
    input_.applyCursor();
    // Timed runs wait for the picture before swapping, so that drawing and presenting are told
    // apart; the swap would wait for it anyway.
    if (statsUntil_ != FramePacer::Clock::time_point{}) render::Display::finish();
    auto drawn = FramePacer::Clock::now();
    render::Display::swap();

    if (statsUntil_ != FramePacer::Clock::time_point{}) {
        // A frame runs from the start of one step to the start of the next: this interval ends
        // with the step, swap and pacing of the frame before, whose parts were kept.
        using Ms = std::chrono::duration<double, std::milli>;
        if (previous >= statsFrom_) {
            if (stats_.frames() == 0) statsCpuFrom_ = std::clock();
            stats_.add(Ms(now - previous).count(), lastStepMs_, lastSwapMs_);
        }
        if (now >= statsUntil_) {
            auto summary = stats_.summary();
            if (summary.frames > 1)
                summary.cpuMs = double(std::clock() - statsCpuFrom_) * 1000.0 / CLOCKS_PER_SEC / (summary.frames - 1);
            std::puts(FrameStats::format(summary).c_str());
            std::fflush(stdout);
            quit_ = true;
            return false;
        }
        lastStepMs_ = Ms(drawn - now).count();
        lastSwapMs_ = Ms(FramePacer::Clock::now() - drawn).count();
    }

    if (Application::quitRequested()) {
        quit_ = true;
        return false;
    }
    // With vsync the swap paces the loop; without it, sleep to the target frame rate.
    if (!render::Display::vsync() && options_.paced) {
        auto wait = pacer_.wait(Application::targetFrameRate(), FramePacer::Clock::now());
        if (wait > FramePacer::Clock::duration::zero()) std::this_thread::sleep_for(wait);
    }
    return true;
}

int WindowHost::run() {
    while (frame()) {
    }
    return 0;
}

}  // namespace rt::app
