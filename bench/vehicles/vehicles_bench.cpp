// One car's physics step (a body of two boxes on four wheels, driving on a floor) against a bare
// Bullet step of the same body without wheels, falling onto the same floor and resting there.

#include "runtime/physics/physics.h"
#include "runtime/physics/wheel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace rt::physics;

struct Scene {
    World world;
    BodyId car;
    std::vector<std::unique_ptr<Wheel>> wheels;

    explicit Scene(bool withWheels) {
        BodyId floor = world.createBody({});
        ColliderDesc ground;
        ground.size = {400, 1, 400};
        ground.center = {0, -0.5f, 0};
        world.addCollider(floor, ground);

        BodyDesc body;
        body.type = BodyType::Dynamic;
        body.mass = 1200;
        body.position = {0, withWheels ? 0.6f : 0.2f, 0};
        car = world.createBody(body);
        ColliderDesc chassis;
        chassis.center = {0, 0.1f, 0};
        chassis.size = {1.8f, 0.5f, 4.2f};
        world.addCollider(car, chassis);
        ColliderDesc cabin;
        cabin.center = {0, 0.65f, -0.2f};
        cabin.size = {1.6f, 0.6f, 2.2f};
        world.addCollider(car, cabin);
        if (!withWheels) return;
        for (glm::vec3 at : {glm::vec3(-0.8f, 0, 1.3f), glm::vec3(0.8f, 0, 1.3f), glm::vec3(-0.8f, 0, -1.3f),
                             glm::vec3(0.8f, 0, -1.3f)}) {
            WheelDesc d;
            d.position = at;
            d.radius = 0.35f;
            wheels.push_back(std::make_unique<Wheel>(world, car, d));
            if (at.z < 0) wheels.back()->setMotorTorque(200);
        }
        wheels[0]->setSteerAngle(10);
        wheels[1]->setSteerAngle(10);
    }
};

void BM_CarStepWithWheels(benchmark::State& state) {
    Scene s(true);
    for (int i = 0; i < 100; ++i) s.world.step();
    for (auto _ : state) {
        s.world.step();
        s.world.wakeUp(s.car);
    }
}
BENCHMARK(BM_CarStepWithWheels);

void BM_BareBodyStep(benchmark::State& state) {
    Scene s(false);
    for (int i = 0; i < 100; ++i) s.world.step();
    for (auto _ : state) {
        s.world.step();
        s.world.wakeUp(s.car);  // kept awake like the driven car, so both steps simulate it
    }
}
BENCHMARK(BM_BareBodyStep);

}  // namespace
