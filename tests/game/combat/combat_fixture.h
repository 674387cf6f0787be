#pragma once
// A fresh runtime at a chosen frame rate, with helpers to put up static walls, fire bullets made
// in code, and clone the target enemy from its template.

#include "game/combat/bullet_decals.h"
#include "game/combat/enemy_behaviour.h"
#include "game/combat/enemy_bullet.h"
#include "game/combat/enemy_damagable.h"
#include "game/combat/player_bullet.h"
#include "game/core/events.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/layers.h"
#include "runtime/core/time.h"
#include "runtime/data/loader.h"
#include "runtime/physics/components.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace combattest {

inline rt::GameObject* Wall(const char* name, rt::Vector3 centre, rt::Vector3 size, std::string material = "") {
    rt::GameObject* g = rt::GameObject::create(name);
    g->transform().setPosition(centre);
    auto* box = g->addComponent<rt::physics::BoxCollider>();
    box->size = size;
    box->material = std::move(material);
    return g;
}

// A bullet made in code: built inactive so that its fields are in place when it wakes, as they
// are for a clone of a template.
template <class B>
B* Fire(rt::Vector3 at, rt::Vector3 forward, float speed = 100, float lifeTime = 10, BulletDecals* decals = nullptr,
        rt::LayerMask hitLayers = ~rt::LayerMask(0)) {
    rt::GameObject* g = rt::GameObject::create("Bullet");
    g->setActive(false);
    g->transform().setPosition(at);
    g->transform().setForward(forward);
    B* b = g->addComponent<B>();
    b->speed = speed;
    b->lifeTime = lifeTime;
    b->hitLayers = hitLayers;
    b->damage = 10;
    b->decals = decals;
    g->setActive(true);
    return b;
}

// Counts the game registry's enemy deaths while it lives.
struct DeathCounter {
    DeathCounter() { Shooter::Events::OnEnimyDie += handler(); }
    ~DeathCounter() { Shooter::Events::OnEnimyDie -= handler(); }
    DeathCounter(const DeathCounter&) = delete;
    DeathCounter& operator=(const DeathCounter&) = delete;
    Shooter::Handler<rt::GameObject*> handler() {
        return Shooter::Callback::keyed<rt::GameObject*>(this, [this](rt::GameObject* g) { dead.push_back(g); });
    }
    std::vector<rt::GameObject*> dead;
};

class CombatFixture : public ::testing::Test {
protected:
    // The target enemy, cloned at `at` and taken through its first frame.
    EnemyBehaviour* SpawnTarget(rt::Vector3 at = {0, 0, 0}, bool firstFrame = true) {
        std::string error;
        rt::GameObject* original = rt::data::loadTemplate("templates/enemies/target.json", &error);
        EXPECT_NE(original, nullptr) << error;
        if (!original) return nullptr;
        rt::GameObject* clone = rt::instantiate(*original, at, rt::math::identity());
        if (firstFrame) host.frame();
        return clone->getComponent<EnemyBehaviour>();
    }

    static rt::Transform& Bone(EnemyBehaviour& e, const char* path) {
        rt::Transform* t = e.transform().find(path);
        EXPECT_NE(t, nullptr) << path;
        return *t;
    }

    rt::app::HeadlessHost host{1.0f / 60.0f};
};

}  // namespace combattest
