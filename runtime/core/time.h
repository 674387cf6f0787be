#pragma once
// Frame time as behaviours see it. During fixed steps deltaTime() is the fixed step.

#include <cstdint>

namespace rt {

struct TimeState {
    double time = 0;          // scaled game time since the start
    double unscaledTime = 0;  // unscaled, clamped frame times added up
    double realtime = 0;      // real time since the start (the host's clock)
    double fixedTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    float timeScale = 1;
    int64_t frameCount = 0;
    bool inFixedStep = false;
};

class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime() { return state().unscaledDeltaTime; }
    static float fixedDeltaTime() { return state().fixedDeltaTime; }
    static double time();
    static double unscaledTime() { return state().unscaledTime; }
    static double realtimeSinceStartup() { return state().realtime; }
    static float timeScale() { return state().timeScale; }
    static void setTimeScale(float s);
    static int64_t frameCount() { return state().frameCount; }
    static float maximumDeltaTime() { return state().maximumDeltaTime; }

    static TimeState& state();
};

}  // namespace rt
