/*
 * Runs the shared engine by hand: construction clears engine and application state before the
 * hooks run, and every way of advancing ends in one engine step of the fixed frame time.
 */
#include "runtime/app/headless_host.h"

#include "runtime/core/application.h"
#include "runtime/core/engine.h"
#include "runtime/core/fresh_runtime.h"

#include <cmath>

namespace rt::app {

HeadlessHost::HeadlessHost(float frameTime) : frameTime_(frameTime) {
    Engine::instance().reset();
    Application::resetState();
    runFreshRuntimeHooks();
}

HeadlessHost::~HeadlessHost() { Engine::instance().reset(); }

void HeadlessHost::frame() { Engine::instance().step(frameTime_); }

void HeadlessHost::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

// A partial frame counts as a whole one: 0.11 s at 1/60 s is 6.6 frames, so 7 run.
void HeadlessHost::seconds(double s) {
    // Round to whole frames, forgiving the float error of s / frameTime.
    int n = int(std::ceil(s / frameTime_ - 1e-6));
    frames(n);
}

}  // namespace rt::app
