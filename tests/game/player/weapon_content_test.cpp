// The authored guns: each of the three loads alone, lying as a pick-up and in the player's hands,
// the three forms agree on everything but where the gun is, and their sounds are the right ones.

#include "game/combat/weapon_pick_up.h"
#include "runtime/core/content.h"
#include "runtime/core/log.h"
#include "tests/game/player/weapon_fixture.h"
#include "tests/support/content_json.h"

#include <nlohmann/json.hpp>


using namespace playertest;

namespace {

const nlohmann::json* FindObject(const nlohmann::json& o, const std::string& tag) {
    if (o.value("tag", "") == tag) return &o;
    if (o.contains("children"))
        for (const nlohmann::json& c : o["children"])
            if (const nlohmann::json* f = FindObject(c, tag)) return f;
    return nullptr;
}

const nlohmann::json& Component(const nlohmann::json& o, const std::string& type) {
    for (const nlohmann::json& c : o.at("components"))
        if (c.at("type") == type) return c;
    throw std::out_of_range(type);
}

struct Gun {
    const char* file;
    const char* tag;
    const char* shot;
};
const Gun kGuns[] = {
    {"pistol", "Pistol", "sounds/pistol_shot.wav"},
    {"automatic_rifle", "AutomaticRifle", "sounds/automatic_rifle_shot.wav"},
    {"scoped_rifle", "ScopedRifle", "sounds/scoped_rifle_shot.wav"},
};

TEST(WeaponContentTest, EveryFormOfEveryGunLoadsAndWorks) {
    for (const Gun& g : kGuns) {
        for (const std::string folder : {"templates/weapons/", "templates/pickups/"}) {
            const std::string path = folder + g.file + ".json";
            SCOPED_TRACE(path);
            rt::app::HeadlessHost host;
            rt::LogCapture log;
            std::string error;
            rt::GameObject* original = rt::data::loadTemplate(path, &error);
            ASSERT_NE(original, nullptr) << error;
            PlayerWeapon* w = rt::instantiate(*original)->getComponent<PlayerWeapon>();
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->gameObject().tag, g.tag);
            ASSERT_NE(w->BulletPrefab.get(), nullptr);
            ASSERT_NE(w->BulletPosition.get(), nullptr);
            ASSERT_NE(w->FireParticleSystem.get(), nullptr);
            ASSERT_NE(w->LeftHandIk.get(), nullptr);
            EXPECT_FALSE(w->FireParticleSystem->playOnAwake);
            EXPECT_EQ(w->FireSound->clip->path, g.shot);
            EXPECT_EQ(w->IdleSound->clip->path, "sounds/dry_fire.wav");
            EXPECT_NE(w->getComponent<WeaponPickUp>(), nullptr);
            EXPECT_LE(w->MinDeviationAlongY, w->MaxDeviationAlongY);
            host.frame();
            w->Fire(rt::Vector3(0, 0, 10));
            EXPECT_EQ(w->BulletsInMag, w->MagCapacity - 1);
            for (const rt::LogRecord& r : log.records()) EXPECT_NE(r.level, rt::LogLevel::Error) << r.text;
        }
    }
}

// Only where the gun is and how it is held may differ between the three copies.
TEST(WeaponContentTest, HeldLyingAndLoneGunsAgree) {
    const nlohmann::json player = ReadContentJson("templates/player.json").at("root");
    for (const Gun& g : kGuns) {
        SCOPED_TRACE(g.file);
        const nlohmann::json lone = ReadContentJson(std::string("templates/weapons/") + g.file + ".json").at("root");
        const nlohmann::json lying = ReadContentJson(std::string("templates/pickups/") + g.file + ".json").at("root");
        const nlohmann::json* held = FindObject(player, g.tag);
        ASSERT_NE(held, nullptr);
        for (const char* key : {"MagCapacity", "BulletsInMag", "BulletsAmount", "ShootFrequency", "MinDeviationAlongY",
                                "MaxDeviationAlongY", "DeviationAlongX", "CameraShakeForce", "BulletPrefab"}) {
            SCOPED_TRACE(key);
            const nlohmann::json& a = Component(lone, "PlayerWeapon").at("fields").at(key);
            EXPECT_EQ(Component(lying, "PlayerWeapon").at("fields").at(key), a);
            EXPECT_EQ(Component(*held, "PlayerWeapon").at("fields").at(key), a);
        }
        EXPECT_EQ(Component(lying, "BoxCollider").value("enabled", true), true);
        EXPECT_EQ(Component(lone, "BoxCollider").value("enabled", true), false);
        // In the hands its trigger would pick the gun up into another slot.
        EXPECT_EQ(Component(*held, "BoxCollider").value("enabled", true), false);
        EXPECT_EQ(Component(lone, "MeshRenderer"), Component(*held, "MeshRenderer"));
        // The same parts, but the lone scoped rifle brings its own scope camera: the held one
        // uses the player's.
        auto parts = [](const nlohmann::json& o) {
            std::vector<std::string> names;
            for (const nlohmann::json& c : o.at("children"))
                if (c.at("name") != "ScopeCamera") names.push_back(c.at("name"));
            return names;
        };
        EXPECT_EQ(parts(lone), parts(*held));
    }
}

}  // namespace

namespace {

// The scene places the template rather than a copy that could drift from it.
TEST(WeaponContentTest, MagazineScenePlacesTheTemplatesPlayer) {
    ExpectPlacesTemplateOnce("scenes/test_magazine.json", "templates/player.json", "Player");
}

}  // namespace
