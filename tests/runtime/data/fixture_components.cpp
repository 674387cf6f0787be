/*
 * Describes the fixture types to the data layer, tying the names used in JSON to C++ members, and
 * registers a loader for the texture asset. Authored members go through field, while run-time
 * state goes through stateField. The texture loader counts its runs in a global, which lets a test
 * tell a fresh load from a reused asset.
 */
#include "tests/runtime/data/fixture_components.h"

#include "runtime/data/assets.h"
#include "runtime/data/json_util.h"

int fixtureTextureLoads = 0;

// Run has the value 5, so a value cannot be taken from its place in this list.
RT_ENUM(FixtureMode, {"Walk", FixtureMode::Walk}, {"Run", FixtureMode::Run});

RT_RECORD(FixtureStats) {
    r.field("Health", &FixtureStats::Health).field("Armor", &FixtureStats::Armor).field("Weights", &FixtureStats::Weights);
    r.stateField("_hitsTaken", &FixtureStats::_hitsTaken);
}

RT_COMPONENT(FixtureBullet) {
    t.field("Damage", &FixtureBullet::Damage)
        .field("Tip", &FixtureBullet::Tip)
        .field("Back", &FixtureBullet::Back)
        .field("Next", &FixtureBullet::Next);
}

RT_COMPONENT(FixtureGun) {
    t.field("Speed", &FixtureGun::Speed)
        .field("Ammo", &FixtureGun::Ammo)
        .field("Auto", &FixtureGun::Auto)
        .field("Label", &FixtureGun::Label)
        .field("Precise", &FixtureGun::Precise)
        .field("Small", &FixtureGun::Small)
        .field("Mask", &FixtureGun::Mask)
        .field("Size", &FixtureGun::Size)
        .field("Offset", &FixtureGun::Offset)
        .field("Plane", &FixtureGun::Plane)
        .field("Aim", &FixtureGun::Aim)
        .field("Colour", &FixtureGun::Colour)
        .field("Mode", &FixtureGun::Mode)
        .field("Stats", &FixtureGun::Stats)
        .field("Clips", &FixtureGun::Clips)
        .field("Spread", &FixtureGun::Spread)
        .field("Muzzle", &FixtureGun::Muzzle)
        .field("Owner", &FixtureGun::Owner)
        .field("Partner", &FixtureGun::Partner)
        .field("AnyPart", &FixtureGun::AnyPart)
        .field("Points", &FixtureGun::Points)
        .field("Prefab", &FixtureGun::Prefab)
        .field("BulletPrefab", &FixtureGun::BulletPrefab)
        .field("Skin", &FixtureGun::Skin)
        .stateField("_heat", &FixtureGun::_heat);
}

// Brings in the base's description, so a field added to FixtureGun needs no second entry here.
RT_COMPONENT(FixtureSlugGun) { t.inherit<FixtureGun>(); }

// Texture fixtures are text files; an empty one stands for a file the loader cannot read.
static const rt::data::AssetLoaderRegistrar textureLoader{
    "FixtureTexture", [](const std::string& file, std::string& error) -> std::unique_ptr<rt::Asset> {
        // Counted before the file is read, so a failed load counts too.
        ++fixtureTextureLoads;
        std::string text;
        rt::data::detail::readFile(file, text);
        // Failure is reported by a null asset together with the error text.
        if (text.empty()) {
            error = "empty texture";
            return nullptr;
        }
        auto t = std::make_unique<FixtureTexture>();
        t->text = text;
        return t;
    }};
