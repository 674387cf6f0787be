#pragma once
// A player cloned from its template, standing at the origin on a wide floor, with the input
// values cleared; and a journal of the player's notifications in the order they are raised.

#include "game/core/events.h"
#include "game/player/player_behaviour.h"
#include "game/ui/input_controller.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/data/loader.h"
#include "runtime/physics/components.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace playertest {

inline void ClearInput() {
    InputController::SetVerticalMovement(0);
    InputController::SetHorizontalMovement(0);
    InputController::SetIsRun(false);
}

inline void SetInput(float vertical, float horizontal, bool run) {
    InputController::SetVerticalMovement(vertical);
    InputController::SetHorizontalMovement(horizontal);
    InputController::SetIsRun(run);
}

// A static box whose top face is at `top`, centred on (x, z).
inline rt::GameObject* Box(const char* name, rt::Vector3 centre, rt::Vector3 size) {
    rt::GameObject* g = rt::GameObject::create(name);
    g->transform().setPosition(centre);
    g->addComponent<rt::physics::BoxCollider>()->size = size;
    return g;
}

// A field of the player by the name the authored data uses, private ones included.
template <class T> T Field(PlayerBehaviour& p, std::string_view name) {
    const rt::reflect::FieldDesc* f = p.type().findField(name);
    EXPECT_NE(f, nullptr) << name;
    return f ? *static_cast<T*>(f->access(p.type().self(&p))) : T{};
}

// The player's notifications, by name, in the order they are raised.
class Journal {
public:
    Journal() {
        for (auto* e : {&Kestrune::Events::PlayerChangedHP, &Kestrune::Events::PlayerDied, &Kestrune::Events::PlayerCrouch,
                        &Kestrune::Events::PlayerStand, &Kestrune::Events::PlayerAimDeactivated}) {
            *e += handler(*e);
            plain_.push_back(e);
        }
        Kestrune::Events::PlayerBulletHit += bulletHandler();
    }
    ~Journal() {
        for (auto* e : plain_) *e -= handler(*e);
        Kestrune::Events::PlayerBulletHit -= bulletHandler();
    }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    std::vector<std::string> names;
    std::vector<EnemyBullet*> bullets;

private:
    Kestrune::Handler<> handler(Kestrune::Event<>& e) {
        return Kestrune::Callback::keyed<>(&e, [this, &e] { names.emplace_back(e.name); });
    }
    Kestrune::Handler<EnemyBullet*> bulletHandler() {
        return Kestrune::Callback::keyed<EnemyBullet*>(this, [this](EnemyBullet* b) {
            names.emplace_back("PlayerBulletHit");
            bullets.push_back(b);
        });
    }
    std::vector<Kestrune::Event<>*> plain_;
};

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ClearInput();
        floor = Box("Floor", {0, -0.5f, 0}, {200, 1, 200});
        player = Spawn({0, 0, 0});
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override { ClearInput(); }

    PlayerBehaviour* Spawn(rt::Vector3 at) {
        std::string error;
        rt::GameObject* original = rt::data::loadTemplate("templates/player.json", &error);
        EXPECT_NE(original, nullptr) << error;
        if (!original) return nullptr;
        rt::GameObject* clone = rt::instantiate(*original, at, rt::math::identity());
        return clone->getComponent<PlayerBehaviour>();
    }

    // Replaces the player with a fresh clone at `at`.
    PlayerBehaviour* Respawn(rt::Vector3 at) {
        if (player) rt::Engine::instance().destroyImmediate(&player->gameObject());
        player = Spawn(at);
        return player;
    }

    rt::physics::CharacterController& capsule() { return *player->getComponent<rt::physics::CharacterController>(); }
    rt::anim::Animator& animator() { return *player->getComponent<rt::anim::Animator>(); }
    rt::Vector3 position() { return player->transform().position(); }
    float field(std::string_view name) { return Field<float>(*player, name); }

    rt::app::HeadlessHost host{1.0f / 60.0f};
    rt::GameObject* floor = nullptr;
    PlayerBehaviour* player = nullptr;
};

}  // namespace playertest
