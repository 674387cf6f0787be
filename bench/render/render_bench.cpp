// Frames of 2,000 lit cubes at 1280 × 720 with Mesa's software OpenGL, under Xvfb and with
// SDL's offscreen driver. Each iteration draws one frame and waits for it to finish (glFinish),
// so the rate is frames the renderer can make, not frames a swap interval allows. An empty
// frame (clear only) in the same run is the baseline.

#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"
#include "runtime/render/components.h"
#include "runtime/render/display.h"
#include "runtime/render/renderer.h"
#include "tests/runtime/render/virtual_display.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using namespace rt::render;

// CPU time of the whole process, every rasteriser thread included: on a shared machine the work
// a frame costs, where wall time also counts the waits for a core.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool openOn(const std::string& kind, benchmark::State& state) {
    auto& vd = testing_display::VirtualDisplay::get();
    if (vd.kind() != kind || !Display::isOpen()) {
        Display::close();
        if (kind == "xvfb") {
            if (!vd.useXvfb()) {
                state.SkipWithError("Xvfb does not start");
                return false;
            }
        } else {
            vd.useOffscreen();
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

void scene(int cubes) {
    auto* cam = rt::GameObject::create("Camera")->addComponent<Camera>();
    cam->transform().setPosition({0, 30, -60});
    cam->transform().setEulerAngles({25, 0, 0});
    rt::GameObject::create("Sun")->addComponent<Light>()->transform().setEulerAngles({50, 30, 0});
    // A 50 × 40 grid of cubes, all in view.
    for (int i = 0; i < cubes; ++i) {
        auto* g = rt::GameObject::create("Cube");
        g->transform().setPosition({float(i % 50 - 25) * 1.6f, 0, float(i / 50) * 1.6f});
        g->transform().setEulerAngles({0, float(i * 7 % 360), 0});
        auto* mr = g->addComponent<MeshRenderer>();
        mr->color = {0.3f + 0.7f * float(i % 3) / 2, 0.5f, 0.8f, 1};
    }
}

void frames(benchmark::State& state, const std::string& kind, int cubes) {
    if (!openOn(kind, state)) return;
    rt::app::HeadlessHost host;
    scene(cubes);
    // An offscreen framebuffer of the screen size, as screenshots use.
    rt::render::OffscreenTarget target(1280, 720);
    drawScene(1280, 720);  // GPU copies made outside the timing
    glFinish();
    double cpuStart = processCpuMs();
    for (auto _ : state) {
        drawScene(1280, 720);
        glFinish();
    }
    state.counters["cpuMsPerFrame"] = (processCpuMs() - cpuStart) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cubes"] = lastFrameStats().meshRenderers;
}

void BM_EmptyFrame_Xvfb(benchmark::State& s) { frames(s, "xvfb", 0); }
void BM_LitCubes2000_Xvfb(benchmark::State& s) { frames(s, "xvfb", 2000); }
void BM_EmptyFrame_Offscreen(benchmark::State& s) { frames(s, "offscreen", 0); }
void BM_LitCubes2000_Offscreen(benchmark::State& s) { frames(s, "offscreen", 2000); }

BENCHMARK(BM_EmptyFrame_Xvfb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LitCubes2000_Xvfb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyFrame_Offscreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LitCubes2000_Offscreen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
