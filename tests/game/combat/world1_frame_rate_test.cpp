// World 1's opening plays the same at every frame rate a phone or a desktop gives, and through
// the long first frame that follows a load: a player standing at the start is left alone by
// every soldier for its first seconds, and each soldier is where it would be at 60 frames a
// second.

#include "game/combat/enemy_behaviour.h"
#include "game/core/game_manager.h"
#include "game/player/player_behaviour.h"
#include "game/ui/input_controller.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Opening {
    const char* name;
    float frameTime;
    // The frames that follow the load, before the steady rate: a window counts the load and the
    // first drawing of the scene in them.
    std::vector<float> firstFrames;
};

void PrintTo(const Opening& o, std::ostream* os) {
    *os << o.name << " (frames of " << o.frameTime << " s";
    for (float f : o.firstFrames) *os << ", first " << f << " s";
    *os << ")";
}

struct Soldier {
    EnemyState state = EnemyState::Patrol;
    rt::Vector3 position{0};
};

struct Outcome {
    std::map<std::string, Soldier> atHalfSecond, atSixSeconds;
    float hp = 0;
};

std::map<std::string, Soldier> Soldiers() {
    std::map<std::string, Soldier> all;
    rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
        if (g.isTemplate()) return;
        if (auto* e = g.getComponent<EnemyBehaviour>()) all[g.name] = {e->State(), e->transform().position()};
    });
    return all;
}

Outcome Play(const Opening& o) {
    InputController::SetVerticalRotation(0);
    InputController::SetHorizontalRotation(0);
    GameManager::IsGamePaused = false;
    rt::app::HeadlessHost host(o.frameTime);
    rt::SceneManager::loadScene(1);
    rt::SceneManager::flushPendingLoad();
    double t = 0;
    for (float f : o.firstFrames) {
        host.setFrameTime(f);
        host.frame();
        t += f;
    }
    host.setFrameTime(o.frameTime);
    Outcome out;
    auto until = [&](double s) {
        while (t + 1e-6 < s) {
            host.frame();
            t += o.frameTime;
        }
    };
    until(0.5);
    out.atHalfSecond = Soldiers();
    until(6.0);
    out.atSixSeconds = Soldiers();
    if (PlayerBehaviour* p = PlayerBehaviour::GetInstance()) out.hp = p->hp;
    return out;
}

class World1Opening : public ::testing::TestWithParam<Opening> {};

TEST_P(World1Opening, LeavesAStillPlayerAloneAndEverySoldierOnItsRoute) {
    static const Outcome reference = Play({"At60", 1.0f / 60, {}});
    const Outcome got = Play(GetParam());
    EXPECT_EQ(got.hp, PlayerBehaviour::MaxHP);
    ASSERT_EQ(got.atSixSeconds.size(), reference.atSixSeconds.size());
    for (const auto& [name, s] : got.atHalfSecond) {
        SCOPED_TRACE(name);
        EXPECT_EQ(s.state, EnemyState::Patrol) << "after 0.5 s";
    }
    for (const auto& [name, s] : got.atSixSeconds) {
        SCOPED_TRACE(name);
        EXPECT_EQ(s.state, EnemyState::Patrol) << "after 6 s";
        const float off = rt::math::distance(s.position, reference.atSixSeconds.at(name).position);
        EXPECT_LT(off, 1.0f) << "from where it is at 60 frames a second";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, World1Opening,
                         ::testing::Values(Opening{"At25", 1.0f / 25, {}}, Opening{"At30", 1.0f / 30, {}},
                                           Opening{"At40", 1.0f / 40, {}}, Opening{"At60", 1.0f / 60, {}},
                                           Opening{"At90", 1.0f / 90, {}},
                                           Opening{"At144", 1.0f / 144, {}},
                                           Opening{"At60AfterALongLoad", 1.0f / 60, {0.3f}},
                                           Opening{"At38AsAWindowStarts", 1.0f / 38, {0.25f, 0.17f}}),
                         [](const ::testing::TestParamInfo<Opening>& i) { return std::string(i.param.name); });

}  // namespace
