// World 1 while the player walks forward: the cost of one whole frame headless (input, physics,
// behaviours, animation, camera; nothing drawn), and frames drawn at 1280 × 720 with Mesa's
// software OpenGL under Xvfb (a whole frame plus its picture, waited for with glFinish). The
// baselines of the same run are an empty scene's frame and the picture of an empty scene.

#include "game/player/player_behaviour.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/scene_manager.h"
#include "runtime/input/input.h"
#include "runtime/render/components.h"
#include "runtime/render/display.h"
#include "runtime/render/renderer.h"
#include "tests/runtime/render/virtual_display.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <ctime>

#include <string>

namespace {

using namespace rt::render;

// CPU time of the whole process, every rasteriser thread included: on a shared machine the work
// a frame costs, where wall time also counts the waits for a core.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void loadWorld1() {
    rt::SceneManager::loadScene(1);
    rt::SceneManager::flushPendingLoad();
}

// Walks forward and back along the street, so the frames measured are frames of play. The
// soldiers hunt the player; its hit points are topped up so that it stays alive to be hunted.
void walk(rt::app::HeadlessHost& host, int frame) {
    using rt::input::InputFeed;
    using rt::input::Key;
    if (PlayerBehaviour* p = PlayerBehaviour::GetInstance()) p->hp = PlayerBehaviour::MaxHP;
    if (frame % 240 == 0) {
        InputFeed::keyUp(Key::S);
        InputFeed::keyDown(Key::W);
    } else if (frame % 240 == 120) {
        InputFeed::keyUp(Key::W);
        InputFeed::keyDown(Key::S);
    }
    host.frame();
}

void headless(benchmark::State& state, bool world) {
    rt::app::HeadlessHost host;
    if (world) loadWorld1();
    host.frames(60);
    int frame = 0;
    for (auto _ : state) walk(host, frame++);
    rt::input::InputFeed::releaseAll();
}

void BM_HeadlessFrame_EmptyScene(benchmark::State& state) { headless(state, false); }
void BM_HeadlessFrame_World1(benchmark::State& state) { headless(state, true); }

bool openXvfb(benchmark::State& state) {
    auto& vd = testing_display::VirtualDisplay::get();
    if (vd.kind() != "xvfb" || !Display::isOpen()) {
        Display::close();
        if (!vd.useXvfb()) {
            state.SkipWithError("Xvfb does not start");
            return false;
        }
        DisplayOptions o;
        o.visible = false;
        std::string error;
        if (!Display::open(o, error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
    }
    return true;
}

void drawn(benchmark::State& state, bool world) {
    if (!openXvfb(state)) return;
    rt::app::HeadlessHost host;
    if (world) loadWorld1();
    else rt::GameObject::create("Camera")->addComponent<Camera>();
    // An offscreen framebuffer of the screen size, as screenshots use.
    rt::render::OffscreenTarget target(1280, 720);
    host.frames(60);
    drawScene(1280, 720);  // GPU copies made outside the timing
    glFinish();
    int frame = 0;
    double cpuStart = processCpuMs();
    for (auto _ : state) {
        walk(host, frame++);
        drawScene(1280, 720);
        glFinish();
    }
    state.counters["cpuMsPerFrame"] = (processCpuMs() - cpuStart) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = lastFrameStats().drawCalls;
    state.counters["meshRenderers"] = lastFrameStats().meshRenderers;
    rt::input::InputFeed::releaseAll();
}

void BM_DrawnFrame_EmptyScene_Xvfb(benchmark::State& state) { drawn(state, false); }
void BM_DrawnFrame_World1_Xvfb(benchmark::State& state) { drawn(state, true); }

BENCHMARK(BM_HeadlessFrame_EmptyScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessFrame_World1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnFrame_EmptyScene_Xvfb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawnFrame_World1_Xvfb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
