// Decals: which entries of the table a surface's material picks, and how long the decals live.

#include "combat_fixture.h"

#include "runtime/render/particles.h"

namespace combattest {
namespace {

// The wall cases share one path: a table goes to a bullet fired along +z, and the decals are read
// back as children of the wall it hits. The rotation case needs no scene, so it is a plain TEST.
class DecalsTest : public CombatFixture {
protected:
    rt::GameObject* Original(const char* name) { return rt::Engine::instance().createObject(name, true); }

    // Names of the decals left on a wall of `material` by one bullet.
    std::vector<std::string> DecalsOn(const std::string& material, BulletDecals* table) {
        rt::GameObject* wall = Wall("Wall", {0, 0, 3.5f}, {4, 4, 1}, material);
        host.frame();
        Fire<PlayerBullet>({0, 0, 0}, {0, 0, 1}, 100, 10, table);
        host.seconds(0.1);
        std::vector<std::string> names;
        for (rt::Transform* c : wall->transform().children()) {
            std::string name = c->gameObject().name;
            // "ConcreteHole(Clone)" becomes "ConcreteHole". A name without the marker stays whole,
            // because find then gives npos.
            names.push_back(name.substr(0, name.find("(Clone)")));
        }
        // The names are already copied, so the wall can go at once and the next call's bullet
        // meets only its own wall.
        rt::Engine::instance().destroyImmediate(wall);
        return names;
    }
};

TEST_F(DecalsTest, EveryEntryWhoseMaterialNameIsInTheSurfacesLeavesAllItsDecals) {
    auto* table = rt::GameObject::create("Decals")->addComponent<BulletDecals>();
    table->decalProperties = {
        {"Concrete", "Concrete", {Original("ConcreteHole")}},
        {"Metal", "Metal", {Original("MetalHole")}},
        {"Wet", "Wet", {Original("Splash"), Original("WetHole")}},
        {"Unset", "", {Original("Anything")}},
    };
    using Names = std::vector<std::string>;
    // Names are compared in order. "WetConcrete (Instance)" contains both Concrete and Wet, so it
    // gets the decals of both entries, in table order.
    struct Case {
        std::string material;
        Names decals;
    } cases[] = {
        {"WetConcrete (Instance)", {"ConcreteHole", "Splash", "WetHole"}},
        {"Metal", {"MetalHole"}},
        {"metal", {}},  // names match as written
        {"Wood", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        EXPECT_EQ(DecalsOn(c.material, table), c.decals);
    }
    EXPECT_EQ(DecalsOn("Concrete", nullptr), Names{});
}

TEST_F(DecalsTest, ADecalLivesAsLongAsItsParticleEffectOrElseTheTablesDestroyTime) {
    struct Case {
        const char* what;
        float effect;  // duration of the particle effect on the decal's root; 0: none
        float lifetime;
    } cases[] = {
        {"plain decal", 0, 1.0f},
        {"particle effect", 0.4f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::app::HeadlessHost run{1.0f / 60.0f};
        rt::GameObject* original = Original("Decal");
        // The effect has to be on the original before the shot, since the decal on the wall is
        // made from it.
        if (c.effect > 0) original->addComponent<rt::render::ParticleSystem>()->duration = c.effect;
        auto* table = rt::GameObject::create("Decals")->addComponent<BulletDecals>();
        table->destroyTime = 1.0f;
        table->decalProperties = {{"Concrete", "Concrete", {original}}};
        rt::GameObject* wall = Wall("Wall", {0, 0, 1.5f}, {4, 4, 1}, "Concrete");
        run.frame();
        Fire<PlayerBullet>({0, 0, 0}, {0, 0, 1}, 100, 10, table);
        run.frame();
        ASSERT_EQ(wall->transform().childCount(), 1);
        rt::Ref<rt::GameObject> decal = &wall->transform().child(0)->gameObject();
        const double placed = rt::Time::time();
        // The decal must live until 0.03 s before its lifetime and be gone soon after it. For 0.4
        // s it is checked up to 0.37 s, and the further 0.06 s end past 0.43 s.
        while (rt::Time::time() - placed < c.lifetime - 0.03) {
            ASSERT_TRUE(decal);
            run.frame();
        }
        run.seconds(0.06);
        EXPECT_FALSE(decal);
    }
}

TEST(DecalRotation, TurnsTheWorldsUpOntoTheNormalOfAnySurface) {
    // The third normal is almost, but not exactly, opposite to up, where an axis taken from a
    // cross product is close to zero length.
    const rt::Vector3 normals[] = {
        {0, 1, 0},           // floor
        {0, -1, 0},          // ceiling: the turn half way round has no single axis
        {0, -0.99999994f, 0.0003f},
        {1, 0, 0},
        {0, 0, -1},
        {1, 1, 1},           // not of unit length
    };
    for (const rt::Vector3& n : normals) {
        SCOPED_TRACE(testing::Message() << n.x << ", " << n.y << ", " << n.z);
        const rt::Quaternion q = UpToNormal(n);
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        const rt::Vector3 up = q * rt::math::kUp;
        // The dot product of two unit vectors is 1 only when they point the same way, so n is
        // normalized here: {1, 1, 1} is about 1.73 long.
        EXPECT_NEAR(glm::dot(up, glm::normalize(n)), 1.0f, 1e-5f);
    }
}

TEST_F(DecalsTest, DecalsGoWithTheObjectTheyAreOn) {
    auto* table = rt::GameObject::create("Decals")->addComponent<BulletDecals>();
    table->decalProperties = {{"Concrete", "Concrete", {Original("Hole")}}};
    rt::GameObject* wall = Wall("Wall", {0, 0, 2.5f}, {4, 4, 1}, "Concrete");
    host.frame();
    Fire<PlayerBullet>({0, 0, 0}, {0, 0, 1}, 100, 10, table);
    host.frames(2);
    ASSERT_EQ(wall->transform().childCount(), 1);
    rt::Ref<rt::GameObject> decal = &wall->transform().child(0)->gameObject();
    wall->transform().setPosition({5, 0, 2.5f});
    EXPECT_NEAR(decal->transform().position().x, 5.0f, 1e-4f);
    // The destruction need not happen within this call, so a frame runs before the decal is
    // checked.
    rt::destroy(wall);
    host.frame();
    EXPECT_FALSE(decal);
}

}  // namespace
}  // namespace combattest
