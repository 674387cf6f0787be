// The authored combat content: bullet, decal and enemy templates are wired as the code expects,
// and the shooting range places the template's targets.

#include "combat_fixture.h"

#include "runtime/core/content.h"
#include "runtime/data/loader.h"
#include "runtime/render/particles.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace combattest {
namespace {

// Loads the authored JSON and checks that it fits what the combat code relies on. Some checks
// inspect or fire objects built by the loader; others read the raw JSON, to list the collider
// materials in use and to see how the range's enemies were written. The bullet and target checks
// belong together: player bullets must test EnemyDamagable but not EnemyBase, while the target
// keeps its root on EnemyBase and its hit zones on EnemyDamagable. A layer changed on one side has
// to be changed on the other.
class ContentTest : public CombatFixture {
protected:
    rt::GameObject* Template(const std::string& path) {
        std::string error;
        rt::GameObject* g = rt::data::loadTemplate(path, &error);
        // An EXPECT because a fatal ASSERT cannot be used in a method that returns a value.
        // Callers get null on failure and have to check for it themselves.
        EXPECT_NE(g, nullptr) << path << ": " << error;
        return g;
    }
};

TEST_F(ContentTest, BulletTemplatesShareOneDecalTableAndHitWhatTheirKindIsFor) {
    struct Case {
        const char* path;
        bool player;
        std::vector<const char*> hits, misses;
    } cases[] = {
        {"templates/bullets/player_bullet.json", true, {"Default", "EnemyDamagable", "Ground", "Vehicle"}, {"Player", "EnemyBase"}},
        {"templates/bullets/enemy_bullet.json", false, {"Default", "Player", "Ground", "Vehicle"}, {"EnemyDamagable", "EnemyBase"}},
    };
    const BulletDecals* shared = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        rt::GameObject* g = Template(c.path);
        ASSERT_NE(g, nullptr);
        AbstractBullet* b = c.player ? static_cast<AbstractBullet*>(g->getComponent<PlayerBullet>())
                                     : static_cast<AbstractBullet*>(g->getComponent<EnemyBullet>());
        ASSERT_NE(b, nullptr);
        EXPECT_GT(b->lifeTime, 0);
        for (const char* layer : c.hits) EXPECT_NE(b->hitLayers & rt::Layers::getMask({layer}), 0u) << layer;
        for (const char* layer : c.misses) EXPECT_EQ(b->hitLayers & rt::Layers::getMask({layer}), 0u) << layer;
        ASSERT_NE(b->decals.get(), nullptr);
        // Null on the first pass, so the comparison is made for the second bullet. It goes by
        // address: an equal copy of the table would not count as shared.
        if (shared) {
            EXPECT_EQ(b->decals.get(), shared);
        }
        shared = b->decals.get();
    }
    // Every entry of the table leaves decals that load.
    for (const DecalProperty& p : shared->decalProperties) {
        EXPECT_FALSE(p.decalPrefabs.empty()) << p.name;
        for (const auto& d : p.decalPrefabs) EXPECT_NE(d.get(), nullptr) << p.name;
    }
}

// Every physical material that a scene or a template gives a collider, read from the files.
std::set<std::string> AuthoredColliderMaterials() {
    std::set<std::string> found;
    // A std::function so that the lambda can call itself. It descends through arrays and objects
    // at any depth, so colliders on nested children are found; numbers, strings and nulls end the
    // recursion.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_array()) {
            for (const nlohmann::json& v : j) walk(v);
            return;
        }
        if (!j.is_object()) return;
        const std::string type = j.value("type", "");
        // Matches by suffix, so a BoxCollider counts like any other kind. A collider without a
        // material adds nothing, and the set keeps a repeated name once.
        if (type.ends_with("Collider") && j.contains("fields") && j["fields"].contains("material"))
            found.insert(j["fields"]["material"].get<std::string>());
        for (const auto& item : j.items()) walk(item.value());
    };
    for (const char* folder : {"scenes", "templates"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(rt::contentPath(folder))) {
            if (entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path());
            walk(nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true));
        }
    }
    return found;
}

// Whatever surface a level is built of, both kinds of bullet leave a mark on it.
TEST_F(ContentTest, BulletsLeaveDecalsOnEverySurfaceTheContentIsMadeOf) {
    const std::set<std::string> materials = AuthoredColliderMaterials();
    // With no materials the loop below would fire no shots and still pass.
    ASSERT_FALSE(materials.empty());
    for (const char* bulletPath : {"templates/bullets/player_bullet.json", "templates/bullets/enemy_bullet.json"}) {
        rt::GameObject* bullet = Template(bulletPath);
        ASSERT_NE(bullet, nullptr);
        for (const std::string& material : materials) {
            SCOPED_TRACE(std::string(bulletPath) + " on " + material);
            // The near face is at z = 3, in the path of an unrotated bullet from the origin.
            rt::GameObject* wall = Wall("Wall", {0, 0, 3.5f}, {4, 4, 1}, material);
            host.frame();
            rt::Ref<rt::GameObject> shot = rt::instantiate(*bullet, {0, 0, 0}, rt::math::identity());
            // Allows up to 60 frames, one second, and stops as soon as the bullet is gone. A
            // bullet that merely outlived its lifetime would be gone too, so the decal count below
            // is what shows a hit.
            for (int i = 0; i < 60 && shot; ++i) host.frame();
            EXPECT_FALSE(shot) << "the bullet hit the wall";
            EXPECT_GT(wall->transform().childCount(), 0);
            for (rt::Transform* decal : wall->transform().children())
                EXPECT_TRUE(decal->gameObject().name.ends_with("(Clone)")) << decal->gameObject().name;
            // The next wall goes up at the same spot, so this one has to be gone first or it could
            // take the next shot.
            rt::Engine::instance().destroyImmediate(wall);
        }
    }
}

TEST_F(ContentTest, TheTargetIsLayeredAndZonedAsItsChecksWant) {
    rt::GameObject* target = Template("templates/enemies/target.json");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(rt::Layers::layerToName(target->layer), "EnemyBase");
    auto* enemy = target->getComponent<EnemyBehaviour>();
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(enemy->BloodEffect.get(), nullptr);
    EXPECT_FALSE(enemy->BloodEffect->playOnAwake);

    std::vector<EnemyDamagable*> zones;
    target->getComponentsInChildren<EnemyDamagable>(zones, true);
    // Stays 0 if no zone is named Head, so the check for at least 2 also fails when the head is
    // missing.
    float head = 0;
    for (EnemyDamagable* z : zones) {
        SCOPED_TRACE(z->gameObject().name);
        EXPECT_EQ(rt::Layers::layerToName(z->gameObject().layer), "EnemyDamagable");
        EXPECT_NE(z->getComponent<rt::physics::Collider>(), nullptr);
        EXPECT_NE(z->getComponentInParent<rt::physics::Rigidbody>(true), nullptr) << "part of the ragdoll";
        if (z->gameObject().name == "Head") head = z->_damageMultiplier;
    }
    EXPECT_EQ(zones.size(), 7u);
    EXPECT_GE(head, 2.0f);
    for (const auto& item : enemy->DeathSettings.Items) {
        ASSERT_NE(item.get(), nullptr);
        EXPECT_NE(item->gameObject().getComponent<rt::physics::Rigidbody>(), nullptr);
    }
}

// The range places the template's targets rather than copies that could drift from it.
TEST_F(ContentTest, TheRangesTargetsArePlacedFromTheTemplate) {
    rt::data::BuildResult scene = rt::data::buildScene("scenes/test_range.json");
    ASSERT_TRUE(scene.ok()) << scene.error;
    int enemies = 0;
    for (rt::GameObject* root : scene.roots)
        if (root->getComponent<EnemyBehaviour>()) ++enemies;
    EXPECT_EQ(enemies, 3);

    std::ifstream in(rt::data::resolvePath("scenes/test_range.json"));
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json file = nlohmann::json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);
    int targets = 0;
    for (const nlohmann::json& object : file.at("objects")) {
        // An enemy written out in the scene instead of placed from the template would raise
        // enemies but not targets, and the final comparison would fail. Objects that name no
        // template read as an empty string and are skipped.
        if (object.value("template", "") != "templates/enemies/target.json") continue;
        ++targets;
        EXPECT_FALSE(object.contains("components")) << "placed and named by the scene, otherwise as the template has it";
    }
    EXPECT_EQ(targets, enemies) << "every enemy of the range is a placed target";
}

}  // namespace
}  // namespace combattest
