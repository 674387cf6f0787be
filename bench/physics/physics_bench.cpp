// Costs of our physics layer against Bullet used directly on the same world:
//   ray casts: 10,000 closest-hit rays of 20 m among 1,000 boxes on several layers;
//   the character mover: one walking move against one bare capsule sweep of the same length;
//   a ground probe: a sphere cast down from inside a standing character's capsule, against
//   Bullet's own sweep of the same sphere.
// Compare the pairs within one run; absolute figures vary with the machine.

#include "runtime/physics/bullet_world.h"
#include "runtime/physics/character_mover.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace rt::physics;

namespace {

constexpr int kBoxes = 1000;
constexpr int kRays = 10000;
constexpr float kRayLength = 20.0f;

struct Field {
    World world;
    std::vector<glm::vec3> origins, directions;

    Field() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-50.0f, 50.0f), size(0.5f, 3.0f), turn(0.0f, 6.2831f);
        BodyDesc ground;
        ground.position = {0, -0.5f, 0};
        ColliderDesc slab;
        slab.size = {120, 1, 120};
        world.addCollider(world.createBody(ground), slab);
        for (int i = 0; i < kBoxes; ++i) {
            BodyDesc b;
            b.position = {pos(rng), 1.5f, pos(rng)};
            b.rotation = glm::angleAxis(turn(rng), glm::vec3(0, 1, 0));
            b.userHandle = static_cast<std::uint64_t>(i + 1);
            ColliderDesc box;
            box.size = {size(rng), 3.0f, size(rng)};
            box.layer = i % 4 == 3 ? kIgnoreRaycastLayer : i % 4;  // a mix the default mask filters
            world.addCollider(world.createBody(b), box);
        }
        // One step settles the broad phase as a running game has it.
        world.step();
        for (int i = 0; i < kRays; ++i) {
            origins.push_back({pos(rng), 1.5f, pos(rng)});
            const float a = turn(rng);
            directions.push_back({std::sin(a), -0.05f, std::cos(a)});
        }
    }
};

Field& field() {
    static Field f;
    return f;
}

void OurRaycasts(benchmark::State& state) {
    Field& f = field();
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            RaycastHit hit;
            hits += f.world.raycast(f.origins[i], f.directions[i], kRayLength, &hit);
            benchmark::DoNotOptimize(hit);
        }
    }
    state.counters["hit share"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * kRays);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(OurRaycasts)->Unit(benchmark::kMillisecond);

// The same rays on the same Bullet world through its stock closest-hit callback and Bullet's own
// convex ray test. It knows no per-collider layers, so it filters by the broad phase only. Its
// hit share differs a little from ours: it reports some rays that graze a box's corner by a few
// millimetres and misses boxes a ray starts just short of.
void BulletRaycasts(benchmark::State& state) {
    Field& f = field();
    btDiscreteDynamicsWorld& world = *f.world.impl().world;
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            const btVector3 from = toBt(f.origins[i]);
            const btVector3 to = from + toBt(glm::normalize(f.directions[i]) * kRayLength);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            cb.m_collisionFilterGroup = static_cast<int>(kAllLayers);
            cb.m_collisionFilterMask = static_cast<int>(kDefaultRaycastLayers);
            world.rayTest(from, to, cb);
            hits += cb.hasHit();
            benchmark::DoNotOptimize(cb.m_hitPointWorld);
        }
    }
    state.counters["hit share"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * kRays);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BulletRaycasts)->Unit(benchmark::kMillisecond);

// A mover walking back and forth across open ground between the boxes at 4 m/s, 60 frames a
// second, pressed to the ground as the player is.
void MoverMove(benchmark::State& state) {
    Field& f = field();
    CharacterMoverDesc d;
    d.center = {0, 1, 0};
    CharacterMover mover(f.world, d, {0, 0.1f, 55});
    const float dt = 1.0f / 60.0f;
    int frame = 0;
    for (auto _ : state) {
        const float dir = (frame++ / 120) % 2 == 0 ? 1.0f : -1.0f;
        mover.move(glm::vec3(4.0f * dir * dt, -50.0f * dt, 0.0f), dt);
        benchmark::DoNotOptimize(mover.position());
    }
}
BENCHMARK(MoverMove);

// One bare sweep of the same capsule over one frame's walk, in the open (range 0) and skimming
// the ground at the mover's skin gap (range 1).
void BareCapsuleSweep(benchmark::State& state) {
    Field& f = field();
    btCapsuleShape capsule(0.5f, 1.0f);
    const float dt = 1.0f / 60.0f;
    const float y = state.range(0) == 0 ? 1.5f : 1.08f;
    btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
    from.setOrigin(btVector3(0, y, 55));
    to.setOrigin(btVector3(4.0f * dt, y, 55));
    for (auto _ : state) {
        btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
        f.world.impl().world->convexSweepTest(&capsule, from, to, cb);
        benchmark::DoNotOptimize(cb.m_closestHitFraction);
    }
}
BENCHMARK(BareCapsuleSweep)->Arg(0)->Arg(1);

// A player's ground probe: a sphere of the capsule's radius cast from a metre up the standing
// capsule, through it, down to the ground beneath, on open ground beyond the boxes (away from the
// mover's walk). Ours skips the capsule it starts in and meets the ground; Bullet's own sweep (its
// stock closest-hit callback) stops at the capsule, but only after its penetration solver has
// proved the start overlap.
struct Probe {
    BodyId body;
    glm::vec3 origin{0, 1, -55};
    float radius = 0.5f, reach = 1.1f;

    Probe() {
        Field& f = field();
        BodyDesc b;
        b.type = BodyType::Kinematic;
        b.position = {0, 0, -55};
        body = f.world.createBody(b);
        ColliderDesc capsule;
        capsule.type = ShapeType::Capsule;
        capsule.center = {0, 1, 0};
        capsule.radius = radius;
        capsule.height = 2.0f;
        f.world.addCollider(body, capsule);
        f.world.step();
    }
};

Probe& probe() {
    static Probe p;
    return p;
}

void GroundProbe(benchmark::State& state) {
    Field& f = field();
    const Probe& p = probe();
    int hits = 0;
    for (auto _ : state) {
        RaycastHit hit;
        hits += f.world.sphereCast(p.origin, p.radius, {0, -1, 0}, p.reach, &hit);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(GroundProbe);

void BulletGroundProbe(benchmark::State& state) {
    Field& f = field();
    const Probe& p = probe();
    btSphereShape sphere(p.radius);
    btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
    from.setOrigin(toBt(p.origin));
    to.setOrigin(toBt(p.origin - glm::vec3(0, p.reach, 0)));
    for (auto _ : state) {
        btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
        f.world.impl().world->convexSweepTest(&sphere, from, to, cb);
        benchmark::DoNotOptimize(cb.m_closestHitFraction);
    }
}
BENCHMARK(BulletGroundProbe);

}  // namespace
