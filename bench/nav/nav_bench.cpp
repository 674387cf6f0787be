// Navigation costs on a level-sized stand-in: a 100 m x 100 m floor with 50 boxes.
//   build:  the Recast build of that level's mesh (geometry gathered from the scene);
//   query:  one findPath + findStraightPath between random points, against one bare Physics
//           ray cast of 20 m in the same scene (the pair to compare);
//   agents: frames with 50 walking agents that each ask for a new destination every 0.5 s,
//           against the same frames with the agents' objects but no agents.
// Compare within one run; absolute figures vary with the machine.

#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/nav/components.h"
#include "runtime/nav/nav_system.h"
#include "runtime/physics/components.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using rt::Vector3;
using namespace rt::nav;

constexpr int kBoxes = 50;
constexpr int kAgents = 50;

struct Level {
    rt::app::HeadlessHost host{1.0f / 60.0f};
    rt::LogCapture quiet;
    NavMeshSettings* settings = nullptr;
    std::mt19937 rng{11};

    Level() {
        auto box = [](Vector3 at, Vector3 size, float yaw) {
            auto* g = rt::GameObject::create("Box");
            g->transform().setPosition(at);
            g->transform().setEulerAngles({0, yaw, 0});
            g->addComponent<rt::physics::BoxCollider>()->size = size;
        };
        box({0, -0.5f, 0}, {100, 1, 100}, 0);
        std::uniform_real_distribution<float> pos(-45, 45), size(1, 6), yaw(0, 90);
        for (int i = 0; i < kBoxes; ++i) box({pos(rng), 1.5f, pos(rng)}, {size(rng), 3, size(rng)}, yaw(rng));
        settings = rt::GameObject::create("Navigation")->addComponent<NavMeshSettings>();
        host.frame();
    }

    Vector3 randomPoint() {
        std::uniform_real_distribution<float> pos(-48, 48);
        NavMeshHit hit;
        for (;;)
            if (NavMesh::SamplePosition({pos(rng), 0, pos(rng)}, 1.0f, hit)) return hit.position;
    }
};

void BM_BuildLevelMesh(benchmark::State& state) {
    Level level;
    const Geometry g = gatherStaticGeometry(level.settings->walkableLayers);
    NavMeshData mesh;
    BuildReport r;
    for (auto _ : state) {
        r = mesh.build(g, level.settings->buildSettings());
        benchmark::DoNotOptimize(r.polygons);
    }
    state.counters["polygons"] = r.polygons;
    state.counters["triangles"] = r.triangles;
}
BENCHMARK(BM_BuildLevelMesh)->Unit(benchmark::kMillisecond);

void BM_PathQuery(benchmark::State& state) {
    Level level;
    const NavMeshData& mesh = *NavMesh::data();
    const Vector3 ext{1, 2, 1};
    std::vector<std::pair<NearestPoly, NearestPoly>> pairs;
    for (int i = 0; i < 256; ++i)
        pairs.emplace_back(mesh.nearest(level.randomPoint(), ext), mesh.nearest(level.randomPoint(), ext));
    std::vector<PolyRef> polys;
    std::vector<Vector3> corners;
    size_t i = 0;
    for (auto _ : state) {
        const auto& [a, b] = pairs[i++ & 255];
        mesh.findPath(a.ref, a.point, b.ref, b.point, polys);
        benchmark::DoNotOptimize(mesh.straightPath(a.point, b.point, polys, corners, 8));
    }
}
BENCHMARK(BM_PathQuery);

void BM_PhysicsRay(benchmark::State& state) {
    Level level;
    std::vector<std::pair<Vector3, Vector3>> rays;
    std::uniform_real_distribution<float> turn(0, 6.2831f);
    for (int i = 0; i < 256; ++i) {
        const float a = turn(level.rng);
        rays.emplace_back(level.randomPoint() + Vector3(0, 1, 0), Vector3(std::sin(a), 0, std::cos(a)));
    }
    rt::physics::HitInfo hit;
    size_t i = 0;
    for (auto _ : state) {
        const auto& [o, d] = rays[i++ & 255];
        benchmark::DoNotOptimize(rt::physics::Physics::raycast(o, d, 20.0f, &hit));
    }
}
BENCHMARK(BM_PhysicsRay);

// Frames of 50 agents walking to random points, each replanning every 0.5 s (staggered);
// with range(0) == 0 the objects are there but carry no agent.
void BM_AgentFrames(benchmark::State& state) {
    Level level;
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < kAgents; ++i) {
        auto* g = rt::GameObject::create("Walker");
        g->transform().setPosition(level.randomPoint());
        if (state.range(0)) agents.push_back(g->addComponent<NavMeshAgent>());
    }
    std::vector<Vector3> goals(256);
    for (Vector3& p : goals) p = level.randomPoint();
    level.host.frame();
    int frame = 0;
    size_t next = 0;
    for (auto _ : state) {
        // 30 frames at 60 fps: every agent asks once in each 0.5 s.
        for (size_t a = size_t(frame % 30); a < agents.size(); a += 30) agents[a]->SetDestination(goals[next++ & 255]);
        level.host.frame();
        ++frame;
    }
    state.counters["agents"] = double(agents.size());
}
BENCHMARK(BM_AgentFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
