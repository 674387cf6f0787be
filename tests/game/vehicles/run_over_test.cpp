// Soldiers run over by the car: a soldier from its template stands 4 m ahead of the car's bumper,
// the player from its template stands far behind, and the car is held at a speed along +z until
// it has gone past where the soldier stood. The soldier's mover keeps a skin gap to the car, so
// the car only ever meets it at that gap.

#include "car_fixture.h"

#include "game/combat/enemy_behaviour.h"
#include "game/core/events.h"
#include "game/player/player_behaviour.h"

#include <ostream>
#include <string>
#include <vector>

namespace cartest {
namespace {

class RunOver : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        Shooter::Events::OnEnimyDie += Shooter::Callback::keyed<rt::GameObject*>(
            this, [this](rt::GameObject* g) { dead.push_back(g); });
        player = Clone("templates/player.json", {0, 0, -40})->getComponent<PlayerBehaviour>();
        ASSERT_NE(player, nullptr);
        soldier = Clone("templates/enemies/soldier.json", {0, 0, 6.1f}, 180)->getComponent<EnemyBehaviour>();
        ASSERT_NE(soldier, nullptr);
        host.seconds(0.5f);
    }
    void TearDown() override {
        Shooter::Events::OnEnimyDie -= Shooter::Callback::keyed<rt::GameObject*>(this, [](rt::GameObject*) {});
        CarFixture::TearDown();
    }

    rt::GameObject* Clone(const char* path, rt::Vector3 at, float yaw = 0) {
        std::string error;
        rt::GameObject* original = rt::data::loadTemplate(path, &error);
        EXPECT_NE(original, nullptr) << error;
        return original ? rt::instantiate(*original, at, rt::math::euler({0, yaw, 0})) : nullptr;
    }

    // Holds the car at `speed` along +z until its bumper is 3 m past where the soldier stood.
    void Drive(float speed) {
        const float end = position().z + 4 + 2.1f + 3;
        for (int frame = 0; frame < 60 * 20 && position().z < end; ++frame) {
            rt::Vector3 v = body().velocity();
            v.z = speed;
            body().setVelocity(v);
            host.frame();
        }
    }

    PlayerBehaviour* player = nullptr;
    EnemyBehaviour* soldier = nullptr;
    std::vector<rt::GameObject*> dead;
};

struct Pass {
    float speed;
    bool driving;
    bool dies;
};
void PrintTo(const Pass& p, std::ostream* os) {
    *os << p.speed << " m/s, " << (p.driving ? "driven" : "without its driver");
}

class RunOverAt : public RunOver, public ::testing::WithParamInterface<Pass> {};

TEST_P(RunOverAt, ADrivenCarKillsTheSoldierItMeetsOnceAndACarWithoutItsDriverDoesNot) {
    const Pass c = GetParam();
    if (c.driving) {
        car->PlayerGetIn();
        player->IsDrivingVehicle = true;
    } else {
        drive().DeactivateBrake();
    }
    Drive(c.speed);
    EXPECT_EQ(!soldier->IsAlive(), c.dies);
    ASSERT_EQ(dead.size(), c.dies ? 1u : 0u);
    if (c.dies) {
        EXPECT_EQ(dead[0], &soldier->gameObject());
    }
}

// Any collision counts while the player drives: there is no speed threshold.
INSTANTIATE_TEST_SUITE_P(Passes, RunOverAt,
                         ::testing::Values(Pass{5, true, true}, Pass{10, true, true}, Pass{1.2f, true, true},
                                           Pass{7, false, false}));

}  // namespace
}  // namespace cartest
