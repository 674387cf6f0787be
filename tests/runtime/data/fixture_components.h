#pragma once
// Components and an asset type for the loader tests: one field of every authored kind, and a
// record of what each component saw when it woke.

#include "runtime/core/asset.h"
#include "runtime/core/component.h"
#include "runtime/core/game_object.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class FixtureMode { Walk = 0, Run = 5 };

struct FixtureStats {
    int Health = 100;
    float Armor = 0.5f;
    std::vector<float> Weights;
    int _hitsTaken = 0;  // run-time state
};

struct FixtureTexture : rt::Asset {
    static constexpr const char* kAssetType = "FixtureTexture";
    std::string text;
};

struct FixtureBullet : rt::Component {
    float Damage = 10;
    rt::Ref<rt::Transform> Tip;
    rt::Ref<rt::GameObject> Back;
    rt::Ref<rt::GameObject> Next;
};

struct FixtureGun : rt::Component {
    float Speed = 2.5f;
    int Ammo = 30;
    bool Auto = false;
    std::string Label = "gun";
    double Precise = 0;
    uint8_t Small = 0;
    uint32_t Mask = 0;
    rt::Vector2 Size{1, 1};
    rt::Vector3 Offset{0, 0, 0};
    rt::Vector4 Plane{0, 0, 0, 0};
    rt::Quaternion Aim{1, 0, 0, 0};
    rt::Color Colour;
    FixtureMode Mode = FixtureMode::Walk;
    FixtureStats Stats;
    std::vector<int> Clips;
    std::array<float, 3> Spread{};
    rt::Ref<rt::Transform> Muzzle;
    rt::Ref<rt::GameObject> Owner;
    rt::Ref<FixtureGun> Partner;
    rt::Ref<rt::Component> AnyPart;
    std::vector<rt::Ref<rt::Transform>> Points;
    rt::Ref<rt::GameObject> Prefab;
    rt::Ref<FixtureBullet> BulletPrefab;
    rt::Ref<FixtureTexture> Skin;
    float _heat = 0;  // run-time state, as a weapon's cool-down would be

    // What awake saw.
    bool woke = false;
    float awakeSpeed = -1;
    bool awakeHadMuzzle = false;
    bool awakeHadPartner = false;
    bool enabledOnce = false;
    void awake() override {
        woke = true;
        awakeSpeed = Speed;
        awakeHadMuzzle = bool(Muzzle);
        awakeHadPartner = bool(Partner);
    }
    void onEnable() override { enabledOnce = true; }
};

// Takes over the fields of FixtureGun, its run-time state included.
struct FixtureSlugGun : FixtureGun {};

// How many times the FixtureTexture loader ran since the last reset.
extern int fixtureTextureLoads;

// The folder of the test's own content (templates, scenes, textures, settings).
inline std::string fixturesDir() {
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures").lexically_normal().string();
}
