#pragma once
// The headless host: a fresh runtime that steps frames at a chosen frame time, with no window
// and no real clock. Tests, the scenario runner and benchmarks drive the game through it.
// Each host runs the fresh-runtime hooks of runtime/core/fresh_runtime.h once the engine is reset.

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

}  // namespace rt::app
