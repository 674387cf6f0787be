#pragma once
// The headless host: a fresh runtime that steps frames at a chosen frame time, with no window
// and no real clock. Tests, the scenario runner and benchmarks drive the game through it.

namespace rt::app {

class HeadlessHost {
public:
    explicit HeadlessHost(float frameTime = 1.0f / 60.0f);
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    float frameTime() const { return frameTime_; }
    void setFrameTime(float seconds) { frameTime_ = seconds; }

    void frame();
    void frames(int n);
    // Whole frames at the set frame time until `seconds` of real time have passed.
    void seconds(double seconds);

private:
    float frameTime_;
};

// Hooks that other modules add to every fresh runtime the host makes (project settings,
// scripted input ...), run in registration order.
using HostSetupHook = void (*)();
struct HostSetupRegistrar {
    explicit HostSetupRegistrar(HostSetupHook hook);
};

}  // namespace rt::app
