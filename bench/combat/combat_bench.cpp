// The cost of bullets in flight against the line casts they make:
//   bullets: 1,000 player bullets flying for 30 frames at 60 fps over a field of 1,000 boxes,
//            through the whole frame (engine dispatch, flight, one line cast each per frame);
//   bare line casts: the same 30,000 segments through Physics::linecast, nothing else;
//   empty frames: the same 30 frames of the field without bullets, the frame's own cost, to
//   take off the bullets' figure.
// The bullets fly above the boxes so that none hits and the count stays at 1,000; their
// segments still pass the broad phase over the field. Compare the two per-segment figures
// within one run; absolute figures vary with the machine.
// The measured parts are functions of their own (FlyFrames, CastSegments) so that a profiler
// can collect just them: valgrind --tool=callgrind --toggle-collect='*FlyFrames*' ...

#include "game/combat/player_bullet.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/physics/components.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kBullets = 1000;
constexpr int kFrames = 30;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kSpeed = 100;

struct Shot {
    rt::Vector3 from;
    rt::Vector3 direction;
};

std::vector<Shot> Shots() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-40.0f, 40.0f), turn(0.0f, 6.2831f);
    std::vector<Shot> shots;
    for (int i = 0; i < kBullets; ++i) {
        const float a = turn(rng);
        shots.push_back({{pos(rng), 4.0f, pos(rng)}, {std::sin(a), 0, std::cos(a)}});
    }
    return shots;
}

[[gnu::noinline]] void FlyFrames(rt::app::HeadlessHost& host) {
    for (int f = 0; f < kFrames; ++f) host.frame();
}

// The boxes join the physics world at the first fixed step, which a 60 fps frame does not
// always reach: run a few frames so that none of the measured ones pays for it.
void BuildField(rt::app::HeadlessHost& host) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f), size(0.5f, 3.0f);
    rt::GameObject* ground = rt::GameObject::create("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<rt::physics::BoxCollider>()->size = {400, 1, 400};
    for (int i = 0; i < 1000; ++i) {
        rt::GameObject* g = rt::GameObject::create("Box");
        g->transform().setPosition({pos(rng), 1.5f, pos(rng)});
        g->addComponent<rt::physics::BoxCollider>()->size = {size(rng), 3.0f, size(rng)};
    }
    for (int f = 0; f < 3; ++f) host.frame();
}

void Bullets(benchmark::State& state) {
    rt::app::HeadlessHost host{kFrameTime};
    BuildField(host);
    const std::vector<Shot> shots = Shots();
    std::vector<rt::GameObject*> live;
    for (auto _ : state) {
        state.PauseTiming();
        live.clear();
        for (const Shot& s : shots) {
            rt::GameObject* g = rt::GameObject::create("Bullet");
            g->setActive(false);
            g->transform().setPosition(s.from);
            g->transform().setForward(s.direction);
            auto* b = g->addComponent<PlayerBullet>();
            b->speed = kSpeed;
            b->lifeTime = 100;
            b->hitLayers = ~rt::LayerMask(0);
            g->setActive(true);
            live.push_back(g);
        }
        host.frame();  // their first frame: start() and a segment of one frame
        state.ResumeTiming();
        FlyFrames(host);
        state.PauseTiming();
        for (rt::GameObject* g : live) rt::Engine::instance().destroyImmediate(g);
        state.ResumeTiming();
    }
    state.counters["per_segment"] =
        benchmark::Counter(double(state.iterations()) * kBullets * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Bullets)->Unit(benchmark::kMillisecond);

void EmptyFrames(benchmark::State& state) {
    rt::app::HeadlessHost host{kFrameTime};
    BuildField(host);
    for (auto _ : state) FlyFrames(host);
    state.counters["per_segment"] =
        benchmark::Counter(double(state.iterations()) * kBullets * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(EmptyFrames)->Unit(benchmark::kMillisecond);

[[gnu::noinline]] int CastSegments(const std::vector<Shot>& shots) {
    const float step = kSpeed * kFrameTime;
    int hits = 0;
    for (int f = 1; f <= kFrames; ++f)
        for (const Shot& s : shots) {
            const rt::Vector3 a = s.from + s.direction * (step * float(f));
            hits += rt::physics::Physics::linecast(a, a + s.direction * step, nullptr, ~rt::LayerMask(0));
        }
    return hits;
}

void BareLinecasts(benchmark::State& state) {
    rt::app::HeadlessHost host{kFrameTime};
    BuildField(host);
    const std::vector<Shot> shots = Shots();
    int hits = 0;
    for (auto _ : state) hits += CastSegments(shots);
    benchmark::DoNotOptimize(hits);
    state.counters["per_segment"] =
        benchmark::Counter(double(state.iterations()) * kBullets * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BareLinecasts)->Unit(benchmark::kMillisecond);

}  // namespace
