// The cost of the grenade's path preview against the line casts it makes:
//   preview: 1,000 throws from random points of a field of 1,000 boxes in random directions,
//            each path built by PlayerGrenadeProjectile::CalculateGrenadePositions into a reused
//            list (the preview's per-frame work, without the frame around it);
//   bare line casts: the same segments, taken from those paths once beforehand, through
//            Physics::linecast and nothing else.
// Throws go up from 1.5 m and come down among the boxes or on the wide ground, so every path
// ends on an obstacle well inside the four-second bound. Compare the two per-segment figures
// within one run; absolute figures vary with the machine.

#include "game/player/player_grenade_projectile.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"
#include "runtime/physics/components.h"
#include "runtime/render/components.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int kThrows = 1000;

struct Throw {
    rt::Vector3 from;
    rt::Vector3 velocity;
};

std::vector<Throw> Throws() {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> pos(-40.0f, 40.0f), turn(0.0f, 6.2831f), pitch(-0.5f, 0.5f);
    std::vector<Throw> throws;
    for (int i = 0; i < kThrows; ++i) {
        const float a = turn(rng), p = pitch(rng);
        const rt::Vector3 view{std::sin(a) * std::cos(p), -std::sin(p), std::cos(a) * std::cos(p)};
        throws.push_back({{pos(rng), 1.5f, pos(rng)}, view * 10.0f + rt::Vector3(0, 7, 0)});
    }
    return throws;
}

void BuildField() {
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
}

PlayerGrenadeProjectile* Projectile() {
    rt::GameObject* g = rt::GameObject::create("Path");
    g->addComponent<rt::render::LineRenderer>();
    return g->addComponent<PlayerGrenadeProjectile>();
}

void Preview(benchmark::State& state) {
    rt::app::HeadlessHost host{1.0f / 60.0f};
    BuildField();
    PlayerGrenadeProjectile* projectile = Projectile();
    host.frame();
    const std::vector<Throw> throws = Throws();
    std::vector<rt::Vector3> points;
    size_t segments = 0;
    for (auto _ : state) {
        for (const Throw& t : throws) {
            projectile->CalculateGrenadePositions(t.from, t.velocity, rt::Layers::kDefaultRaycastLayers, points);
            segments += points.size() - 1;
        }
    }
    state.counters["per_segment"] =
        benchmark::Counter(double(segments), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["segments_per_path"] = double(segments) / double(state.iterations()) / kThrows;
}
BENCHMARK(Preview)->Unit(benchmark::kMillisecond);

void BareLinecasts(benchmark::State& state) {
    rt::app::HeadlessHost host{1.0f / 60.0f};
    BuildField();
    PlayerGrenadeProjectile* projectile = Projectile();
    host.frame();
    // The segments the preview casts: between its samples, the last one up to the next sample.
    std::vector<std::pair<rt::Vector3, rt::Vector3>> segments;
    std::vector<rt::Vector3> points;
    for (const Throw& t : Throws()) {
        projectile->CalculateGrenadePositions(t.from, t.velocity, rt::Layers::kDefaultRaycastLayers, points);
        for (size_t i = 1; i < points.size(); ++i) {
            const float time = PlayerGrenadeProjectile::timeStep * float(i);
            segments.emplace_back(points[i - 1], PlayerGrenadeProjectile::CalculatePositionInTime(t.from, t.velocity, time));
        }
    }
    int hits = 0;
    for (auto _ : state)
        for (const auto& [a, b] : segments) hits += rt::physics::Physics::linecast(a, b, nullptr, rt::Layers::kDefaultRaycastLayers);
    benchmark::DoNotOptimize(hits);
    state.counters["per_segment"] = benchmark::Counter(double(state.iterations()) * double(segments.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
}
BENCHMARK(BareLinecasts)->Unit(benchmark::kMillisecond);

}  // namespace
