// The enemies' cost, on a level-sized stand-in: a 100 m x 100 m floor with 50 boxes, a player
// crouched still behind high walls in a corner, and 50 soldiers (the template) patrolling loops
// of three waypoints across the floor; they listen, look and cast their sight ray whenever the
// player is in their cone, but never find it, so they keep to their paths and never shoot.
//   frame/1:  one whole headless frame with the 50 soldiers thinking and walking;
//   frame/2:  the same soldiers standing guard without waypoints: listening, looking and casting
//             only, so frame/1 - frame/2 is the cost of following paths (and walking);
//   frame/0:  the same frame with their brains switched off (animation, physics and the agents
//             still run), so the difference is the brains' own cost;
//   ray:      one bare Physics ray cast of 20 m in the same scene, the unit to compare with;
//   navbuild: the navigation mesh build of world 1's level geometry, against the build of this
//             stand-in level's.
// The per-enemy figure is (frame/1 - frame/0) / 50, read against the ray. Compare within one
// run; absolute figures vary with the machine.

#include "game/combat/enemy_behaviour.h"
#include "game/player/player_behaviour.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "runtime/data/loader.h"
#include "runtime/nav/components.h"
#include "runtime/nav/nav_system.h"
#include "runtime/physics/components.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using rt::Vector3;

constexpr int kBoxes = 50;
constexpr int kEnemies = 50;

struct Level {
    rt::app::HeadlessHost host{1.0f / 60.0f};
    rt::LogCapture quiet;
    std::mt19937 rng{5};
    PlayerBehaviour* player = nullptr;
    std::vector<EnemyBehaviour*> enemies;

    // brains: 0 off, 1 patrolling, 2 standing guard (no waypoints: listening, looking and
    // casting, but no paths and no walking).
    explicit Level(int brains) {
        auto box = [](Vector3 at, Vector3 size, float yaw) {
            auto* g = rt::GameObject::create("Box");
            g->transform().setPosition(at);
            g->transform().setEulerAngles({0, yaw, 0});
            g->addComponent<rt::physics::BoxCollider>()->size = size;
        };
        box({0, -0.5f, 0}, {100, 1, 100}, 0);
        std::uniform_real_distribution<float> pos(-45, 45), size(1, 4), yaw(0, 90);
        for (int i = 0; i < kBoxes; ++i) box({pos(rng), 1.5f, pos(rng)}, {size(rng), 3, size(rng)}, yaw(rng));
        // The player's hide: walls higher than the soldiers' eyes, so they look and cast their
        // sight ray but never find it, and go on walking their paths.
        box({-46, 1.5f, -44.4f}, {3.4f, 3, 0.2f}, 0);
        box({-46, 1.5f, -47.6f}, {3.4f, 3, 0.2f}, 0);
        box({-44.4f, 1.5f, -46}, {0.2f, 3, 3.4f}, 0);
        box({-47.6f, 1.5f, -46}, {0.2f, 3, 3.4f}, 0);
        rt::GameObject::create("Navigation")->addComponent<rt::nav::NavMeshSettings>();

        std::string error;
        rt::GameObject* p = rt::data::loadTemplate("templates/player.json", &error);
        player = rt::instantiate(*p, {-46, 0, -46}, rt::math::identity())->getComponent<PlayerBehaviour>();
        rt::GameObject* s = rt::data::loadTemplate("templates/enemies/soldier.json", &error);
        host.frame();
        player->Crouch();
        for (int i = 0; i < kEnemies; ++i) {
            EnemyBehaviour* e =
                rt::instantiate(*s, randomPoint(), rt::math::euler(0, yaw(rng) * 4, 0))->getComponent<EnemyBehaviour>();
            for (int w = 0; w < 3 && brains != 2; ++w) {
                rt::GameObject* g = rt::GameObject::create("Waypoint");
                g->transform().setPosition(randomPoint());
                e->PatrollingSettings.Waypoints.push_back({&g->transform(), 0.5f});
            }
            enemies.push_back(e);
        }
        // Switched off only after their start-up, which makes their ragdolls kinematic.
        host.frame();
        for (EnemyBehaviour* e : enemies) e->setEnabled(brains != 0);
        // Past the start-up: paths planned, walks under way.
        for (int i = 0; i < 120; ++i) frame();
    }

    void frame() {
        player->hp = PlayerBehaviour::MaxHP;  // the player stays, so the soldiers keep looking
        host.frame();
    }

    Vector3 randomPoint() {
        std::uniform_real_distribution<float> pos(-44, 44);
        rt::nav::NavMeshHit hit;
        for (;;)
            if (rt::nav::NavMesh::SamplePosition({pos(rng), 0, pos(rng)}, 1.0f, hit)) return hit.position;
    }
};

void BM_SoldiersFrame(benchmark::State& state) {
    Level level(int(state.range(0)));
    for (auto _ : state) level.frame();
    int attacking = 0;
    for (EnemyBehaviour* e : level.enemies) attacking += e->State() != EnemyState::Patrol;
    state.counters["noticed"] = attacking;
    state.counters["enemies"] = kEnemies;
}
BENCHMARK(BM_SoldiersFrame)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_BareRayCast(benchmark::State& state) {
    Level level(0);
    std::uniform_real_distribution<float> pos(-40, 40), dir(-1, 1);
    std::vector<std::pair<Vector3, Vector3>> rays;
    for (int i = 0; i < 256; ++i) rays.push_back({{pos(level.rng), 1.6f, pos(level.rng)}, {dir(level.rng), -0.05f, dir(level.rng)}});
    size_t i = 0;
    rt::physics::HitInfo hit;
    for (auto _ : state) {
        const auto& r = rays[i++ & 255];
        benchmark::DoNotOptimize(rt::physics::Physics::raycast(r.first, r.second, 20, &hit));
    }
}
BENCHMARK(BM_BareRayCast)->Unit(benchmark::kMicrosecond);

void build(benchmark::State& state, const rt::nav::Geometry& g) {
    const rt::nav::BuildSettings settings;  // the defaults a NavMeshSettings starts with
    rt::nav::NavMeshData mesh;
    rt::nav::BuildReport r;
    for (auto _ : state) {
        r = mesh.build(g, settings);
        benchmark::DoNotOptimize(r.polygons);
    }
    state.counters["polygons"] = r.polygons;
    state.counters["triangles"] = r.triangles;
    if (!r.ok) state.SkipWithError(r.error.c_str());
}

void BM_NavBuild_World1(benchmark::State& state) {
    rt::app::HeadlessHost host{1.0f / 60.0f};
    rt::LogCapture quiet;
    rt::SceneManager::loadScene(1);
    rt::SceneManager::flushPendingLoad();
    host.frame();
    build(state, rt::nav::gatherStaticGeometry(~0u));
}
BENCHMARK(BM_NavBuild_World1)->Unit(benchmark::kMillisecond);

void BM_NavBuild_StandIn(benchmark::State& state) {
    Level level(0);
    build(state, rt::nav::gatherStaticGeometry(~0u));
}
BENCHMARK(BM_NavBuild_StandIn)->Unit(benchmark::kMillisecond);

}  // namespace
