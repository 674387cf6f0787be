// World 1 while the player walks forward: the cost of one whole frame headless (input, physics,
// behaviours, animation, camera, UI layout and pointer events; nothing drawn), and frames drawn
// at 1280 × 720 with Mesa's software OpenGL under Xvfb (a whole frame, its picture and the
// canvases over it, waited for with glFinish). The baselines of the same run are an empty scene's
// frame and the picture of an empty scene; the "NoCanvas" cases are world 1 with its canvases
// switched off after the load, so that the share of the UI reads off one run.

#include "game/player/player_behaviour.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/scene_manager.h"
#include "runtime/input/input.h"
#include "runtime/render/components.h"
#include "runtime/render/display.h"
#include "runtime/render/renderer.h"
#include "runtime/ui/canvas.h"
#include "runtime/ui/pass.h"
#include "tests/runtime/render/virtual_display.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <optional>

#include <string>
#include <vector>

namespace {

using namespace rt::render;

// CPU time of the whole process, every rasteriser thread included: on a shared machine the work
// a frame costs, where wall time also counts the waits for a core.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

enum class Scene { Empty, World1, World1NoCanvas };

void loadWorld1(bool canvases) {
    rt::SceneManager::loadScene(1);
    rt::SceneManager::flushPendingLoad();
    if (canvases) return;
    // Switched off, not removed: the panels keep running their updates, only layout, hits and
    // drawing stop, which is what the canvas costs.
    std::vector<rt::ui::Canvas*> roots = rt::ui::Canvas::drawOrder();
    for (rt::ui::Canvas* c : roots) c->setEnabled(false);
}

void load(Scene scene) {
    if (scene != Scene::Empty) loadWorld1(scene == Scene::World1);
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

void headless(benchmark::State& state, Scene scene) {
    rt::app::HeadlessHost host;
    load(scene);
    host.frames(60);
    int frame = 0;
    for (auto _ : state) walk(host, frame++);
    rt::input::InputFeed::releaseAll();
}

void BM_HeadlessFrame_EmptyScene(benchmark::State& state) { headless(state, Scene::Empty); }
void BM_HeadlessFrame_World1(benchmark::State& state) { headless(state, Scene::World1); }
void BM_HeadlessFrame_World1NoCanvas(benchmark::State& state) { headless(state, Scene::World1NoCanvas); }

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

void drawn(benchmark::State& state, Scene scene) {
    if (!openXvfb(state)) return;
    rt::app::HeadlessHost host;
    if (scene != Scene::Empty) load(scene);
    else rt::GameObject::create("Camera")->addComponent<Camera>();
    // An offscreen framebuffer of the screen size, as screenshots use.
    rt::render::OffscreenTarget target(1280, 720);
    host.frames(60);
    // The picture as the window gets it: the scene, then the canvases over it.
    auto picture = [] {
        drawScene(1280, 720);
        drawOverlayPass(1280, 720);
    };
    picture();  // GPU copies made outside the timing
    glFinish();
    int frame = 0;
    double cpuStart = processCpuMs();
    for (auto _ : state) {
        walk(host, frame++);
        picture();
        glFinish();
    }
    state.counters["cpuMsPerFrame"] = (processCpuMs() - cpuStart) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = lastFrameStats().drawCalls;
    state.counters["meshRenderers"] = lastFrameStats().meshRenderers;
    state.counters["uiDrawCalls"] = rt::ui::lastDrawStats().drawCalls;
    state.counters["uiElements"] = rt::ui::lastDrawStats().elements;
    rt::input::InputFeed::releaseAll();
}

void BM_DrawnFrame_EmptyScene_Xvfb(benchmark::State& state) { drawn(state, Scene::Empty); }
void BM_DrawnFrame_World1_Xvfb(benchmark::State& state) { drawn(state, Scene::World1); }
void BM_DrawnFrame_World1NoCanvas_Xvfb(benchmark::State& state) { drawn(state, Scene::World1NoCanvas); }

// Frames with and without the canvases taken in turn in one loop, so that both halves meet the
// same load on a shared machine: each half's mean, and their ratio. `drawnFrames` also draws and
// waits for each picture.
void paired(benchmark::State& state, bool drawnFrames) {
    if (drawnFrames && !openXvfb(state)) return;
    rt::app::HeadlessHost host;
    loadWorld1(true);
    const std::vector<rt::ui::Canvas*> canvases = rt::ui::Canvas::drawOrder();
    std::optional<rt::render::OffscreenTarget> target;
    if (drawnFrames) target.emplace(1280, 720);
    auto picture = [&] {
        if (!drawnFrames) return;
        drawScene(1280, 720);
        drawOverlayPass(1280, 720);
        glFinish();
    };
    host.frames(60);
    picture();
    int frame = 0;
    double ms[2] = {0, 0};
    for (auto _ : state) {
        // Which half goes first alternates, so that neither inherits the other's leftovers.
        for (int k = 0; k < 2; ++k) {
            const int with = (k + frame / 2) % 2;
            for (rt::ui::Canvas* c : canvases) c->setEnabled(with == 1);
            const auto start = std::chrono::steady_clock::now();
            walk(host, frame++);
            picture();
            ms[with] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    const double n = double(state.iterations());
    state.counters["withMs"] = ms[1] / n;
    state.counters["withoutMs"] = ms[0] / n;
    state.counters["withOverWithout"] = ms[0] > 0 ? ms[1] / ms[0] : 0.0;
    rt::input::InputFeed::releaseAll();
}

void BM_HeadlessFrame_World1CanvasPaired(benchmark::State& state) { paired(state, false); }
void BM_DrawnFrame_World1CanvasPaired_Xvfb(benchmark::State& state) { paired(state, true); }

BENCHMARK(BM_HeadlessFrame_EmptyScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessFrame_World1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessFrame_World1NoCanvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnFrame_EmptyScene_Xvfb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawnFrame_World1_Xvfb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawnFrame_World1NoCanvas_Xvfb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadlessFrame_World1CanvasPaired)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnFrame_World1CanvasPaired_Xvfb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
