// Scenes and templates built from files: every kind of field, the order of building and waking,
// templates cloned with their references, scenes loaded through the scene manager.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/layers.h"
#include "runtime/core/scene_manager.h"
#include "runtime/data/loader.h"
#include "runtime/data/project_settings.h"
#include "tests/runtime/data/fixture_components.h"

#include <gtest/gtest.h>

namespace {

// Scenes and templates are built from JSON text or fixture files into a running engine, and the
// resulting objects are then read back value by value. Most tests go through build, which returns
// the root objects or an error; template tests ask the loader for a template and clone it with
// instantiate. Where a scene is loaded through the scene manager there is no build result, so
// findAny looks its objects up by name in the engine. The gun component notes what it saw while
// waking, which lets the tests check that fields and references were in place by then.
rt::GameObject* findAny(std::string_view name) {
    rt::GameObject* found = nullptr;
    rt::Engine::instance().forEachObject([&](rt::GameObject& g) {
        // The first match is kept, so later objects of the same name do not replace it; with no
        // match the result stays null.
        if (!found && g.name == name) found = &g;
    });
    return found;
}

// The test framework makes a new fixture object for each test, so each one starts with its own
// host and with none of the templates or assets cached by the test before.
class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        // Paths such as templates/gun.json are resolved against this folder, so it has to be set
        // before a test body loads anything.
        rt::data::setContentRoot(fixturesDir());
        // The counter is shared by all tests in the process. Without the reset, the exact counts
        // of 1 and 2 expected below would depend on which tests ran earlier.
        fixtureTextureLoads = 0;
    }
    // The text is parsed directly; the path is the file name that the text goes by in error
    // messages.
    rt::data::BuildResult build(const std::string& json) { return rt::data::buildSceneFromText(json, "scenes/test.json"); }
    rt::app::HeadlessHost host;
};

TEST_F(Loader, EveryKindOfFieldIsWrittenAndOthersKeepTheirDefaults) {
    auto r = build(R"({"objects": [{
        "name": "Thing", "tag": "Enemy", "layer": "Player",
        "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
        "components": [{"type": "FixtureGun", "fields": {
            "Speed": 3, "Ammo": 12, "Auto": true, "Label": "rifle", "Precise": 0.125, "Small": 255,
            "Mask": {"layers": ["Default", "Player"]}, "Size": [3, 4], "Offset": [0.5, -1, 2], "Plane": [1, 2, 3, 4],
            "Aim": [0, 0, 0.7071068, 0.7071068], "Colour": "#ff800040", "Mode": "Run",
            "Stats": {"Armor": 0.25, "Weights": [1, 2.5]}, "Clips": [3, 1, 2], "Spread": [0.1, 0.2, 0.3]
        }}]
    }]})");
    // This has to stop the test on failure, because a refused build has no roots and the next
    // lines index into them.
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.roots.size(), 1u);
    rt::GameObject& g = *r.roots[0];
    EXPECT_EQ(g.name, "Thing");
    EXPECT_EQ(g.tag, "Enemy");
    EXPECT_EQ(g.layer, rt::Layers::nameToLayer("Player"));
    EXPECT_EQ(g.transform().localPosition(), rt::Vector3(1, 2, 3));
    // The angle is stored as a quaternion and turned back into degrees, so it is compared with a
    // tolerance, unlike the position and the scale.
    EXPECT_NEAR(g.transform().localEulerAngles().y, 90.0f, 1e-3);
    EXPECT_EQ(g.transform().localScale(), rt::Vector3(2, 2, 2));

    auto* gun = g.getComponent<FixtureGun>();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->Speed, 3.0f);
    EXPECT_EQ(gun->Ammo, 12);
    EXPECT_TRUE(gun->Auto);
    EXPECT_EQ(gun->Label, "rifle");
    EXPECT_EQ(gun->Precise, 0.125);
    EXPECT_EQ(gun->Small, 255);
    // Layer names become bits: Default is layer 0 and gives the lowest bit, and Player adds the
    // bit of its own layer number.
    EXPECT_EQ(gun->Mask, (1u << 0) | (1u << rt::Layers::nameToLayer("Player")));
    EXPECT_EQ(gun->Size, rt::Vector2(3, 4));
    EXPECT_EQ(gun->Offset, rt::Vector3(0.5f, -1, 2));
    EXPECT_EQ(gun->Plane, rt::Vector4(1, 2, 3, 4));
    EXPECT_NEAR(gun->Aim.z, 0.7071068f, 1e-6);  // x, y, z, w order
    EXPECT_NEAR(gun->Aim.w, 0.7071068f, 1e-6);
    // The pairs of hex digits are red, green, blue and alpha, each divided by 255: ff is 1, 80 is
    // 128/255, 00 is 0 and 40 is 64/255.
    EXPECT_EQ(gun->Colour, (rt::Color{1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f}));
    EXPECT_EQ(gun->Mode, FixtureMode::Run);
    EXPECT_EQ(gun->Stats.Health, 100) << "a record member not given keeps its default";
    EXPECT_EQ(gun->Stats.Armor, 0.25f);
    EXPECT_EQ(gun->Stats.Weights, (std::vector<float>{1, 2.5f}));
    EXPECT_EQ(gun->Clips, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(gun->Spread, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
}

// Each case puts one field into an otherwise bare gun, so a failure points at a single spelling.
// The counterparts that must be refused, such as 1.5 for an integer, are in the malformed cases.
TEST_F(Loader, AlternativeSpellingsOfValues) {
    struct Case {
        // A JSON member without the surrounding braces, which the loop adds.
        const char* fields;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*check)(const FixtureGun&);
    };
    // An enum is accepted by number as well as by name, and a colour without alpha becomes opaque.
    // Three numbers for a rotation are read as Euler degrees, where four would be a quaternion.
    // 4.0 fits an integer field because it has no fraction, and 4294967295 sets all 32 bits of the
    // mask.
    const Case cases[] = {
        {R"("Mode": 5)", [](const FixtureGun& g) { EXPECT_EQ(g.Mode, FixtureMode::Run); }},
        {R"("Colour": [0.5, 0.25, 1])", [](const FixtureGun& g) { EXPECT_EQ(g.Colour, (rt::Color{0.5f, 0.25f, 1, 1})); }},
        {R"("Colour": "#00FF00")", [](const FixtureGun& g) { EXPECT_EQ(g.Colour, (rt::Color{0, 1, 0, 1})); }},
        {R"("Aim": [90, 0, 0])", [](const FixtureGun& g) { EXPECT_NEAR(rt::math::eulerAngles(g.Aim).x, 90, 1e-3); }},
        {R"("Ammo": 4.0)", [](const FixtureGun& g) { EXPECT_EQ(g.Ammo, 4); }},
        {R"("Speed": 2)", [](const FixtureGun& g) { EXPECT_EQ(g.Speed, 2.0f); }},
        {R"("Mask": 4294967295)", [](const FixtureGun& g) { EXPECT_EQ(g.Mask, 0xffffffffu); }},
        {R"("Muzzle": null)", [](const FixtureGun& g) { EXPECT_FALSE(g.Muzzle); }},
    };
    for (const Case& c : cases) {
        // Adds the field text to any failure below, including one inside the check, which would
        // otherwise not say which case it came from.
        SCOPED_TRACE(c.fields);
        auto r = build(std::string(R"({"objects": [{"components": [{"type": "FixtureGun", "fields": {)") + c.fields + "}}]}]}");
        ASSERT_TRUE(r.ok()) << r.error;
        c.check(*r.roots[0]->getComponent<FixtureGun>());
    }
}

// Objects later in the text must exist before earlier ones wake, so building has to finish
// creating objects and resolving references before the first awake runs.
TEST_F(Loader, AwakeSeesAuthoredFieldsAndReferencesAndInactiveFlagsHold) {
    auto r = build(R"({"objects": [
        {"name": "First", "components": [{"type": "FixtureGun", "fields": {
            "Speed": 9, "Muzzle": {"object": "tip"}, "Partner": {"object": "second"}}}],
         "children": [{"name": "Tip", "id": "tip"},
                      {"name": "Sleeping", "active": false, "components": [{"type": "FixtureGun"}]}]},
        {"name": "Second", "id": "second", "components": [{"type": "FixtureGun", "enabled": false}]},
        {"name": "Off", "active": false, "components": [{"type": "FixtureGun"}]}
    ]})");
    ASSERT_TRUE(r.ok()) << r.error;
    auto* first = r.roots[0]->getComponent<FixtureGun>();
    EXPECT_TRUE(first->woke);
    // Compares the value recorded during awake, not the present one: a speed written after waking
    // would leave the default here.
    EXPECT_EQ(first->awakeSpeed, 9.0f);
    EXPECT_TRUE(first->awakeHadMuzzle);
    EXPECT_TRUE(first->awakeHadPartner) << "a reference to an object later in the file is in place before awake";
    // The reference gives just an object id. Since the field holds a Transform, it resolves to
    // that object's Transform; Tip is child 0 because children keep the order of the file.
    EXPECT_EQ(first->Muzzle.get(), &r.roots[0]->transform().child(0)->gameObject().transform());
    EXPECT_EQ(first->Partner.get(), r.roots[1]->getComponent<FixtureGun>());

    auto* sleeping = r.roots[0]->transform().child(1)->gameObject().getComponent<FixtureGun>();
    EXPECT_FALSE(sleeping->woke) << "inactive child";
    auto* second = r.roots[1]->getComponent<FixtureGun>();
    // Waking depends on the object being active, not on the component being enabled, so a disabled
    // component still wakes but gets no enable call.
    EXPECT_TRUE(second->woke);
    EXPECT_FALSE(second->enabledOnce) << "disabled component";
    EXPECT_FALSE(r.roots[2]->activeSelf());
    EXPECT_FALSE(r.roots[2]->getComponent<FixtureGun>()->woke);
}

// A reference may add a path below the object and a component name. Without a name the type of the
// field decides, so Partner finds the gun although the bullet is listed before it.
TEST_F(Loader, ComponentReferencesPickTheNamedOrTheFittingComponent) {
    auto r = build(R"({"objects": [
        {"name": "Holder", "id": "holder", "children": [{"name": "Hand", "children": [{"name": "Grip"}]}],
         "components": [{"type": "FixtureBullet"}, {"type": "FixtureGun", "fields": {
            "Muzzle": {"object": "holder", "path": "Hand/Grip"},
            "AnyPart": {"object": "holder", "component": "FixtureGun"},
            "Partner": {"object": "holder"},
            "Owner": {"object": "holder", "path": "Hand"},
            "Points": [{"object": "holder", "component": "Transform"}]}}]}
    ]})");
    ASSERT_TRUE(r.ok()) << r.error;
    rt::GameObject& holder = *r.roots[0];
    auto* gun = holder.getComponent<FixtureGun>();
    EXPECT_EQ(gun->Muzzle.get(), holder.transform().find("Hand/Grip"));
    EXPECT_EQ(gun->AnyPart.get(), gun) << "named, although a FixtureBullet comes first";
    EXPECT_EQ(gun->Partner.get(), gun);
    // This field refers to an object, so the path ends at the object itself and no component is
    // picked.
    EXPECT_EQ(gun->Owner.get(), &holder.transform().find("Hand")->gameObject());
    ASSERT_EQ(gun->Points.size(), 1u);
    EXPECT_EQ(gun->Points[0].get(), &holder.transform());
}

TEST_F(Loader, TemplateIsInertCachedAndClonedWithInnerReferencesRemappedAndOuterOnesKept) {
    std::string error;
    rt::GameObject* tmpl = rt::data::loadTemplate("templates/gun.json", &error);
    ASSERT_NE(tmpl, nullptr) << error;
    EXPECT_EQ(rt::data::loadTemplate("templates/gun.json"), tmpl) << "cached by path";
    EXPECT_TRUE(tmpl->isTemplate());
    auto* tgun = tmpl->getComponent<FixtureGun>();
    // Loading a template must not wake its components; waking is left to the clones.
    EXPECT_FALSE(tgun->woke);
    rt::GameObject* bullet = rt::data::loadTemplate("templates/bullet.json");
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(tgun->Prefab.get(), bullet) << "one template loaded once for both references";
    EXPECT_EQ(tgun->BulletPrefab.get(), bullet->getComponent<FixtureBullet>());
    EXPECT_EQ(bullet->layer, rt::Layers::nameToLayer("Bullet"));
    // Loading the gun template also loads the texture it refers to, and neither the repeated
    // request nor the bullet template loads it again.
    EXPECT_EQ(fixtureTextureLoads, 1);

    rt::GameObject* a = rt::instantiate(*tmpl);
    rt::GameObject* b = rt::instantiate(*tmpl);
    // Two clones are checked so that a reference remapped for one but shared with the other would
    // show up.
    for (rt::GameObject* clone : {a, b}) {
        auto* gun = clone->getComponent<FixtureGun>();
        ASSERT_NE(gun, nullptr);
        EXPECT_TRUE(gun->woke);
        // The speed of 7 comes from the template file and has to be copied into the clone before
        // it wakes.
        EXPECT_EQ(gun->awakeSpeed, 7.0f);
        rt::Transform* muzzle = clone->transform().find("Barrel/Muzzle");
        EXPECT_EQ(gun->Muzzle.get(), muzzle) << "inner reference remapped to the clone's own child";
        ASSERT_EQ(gun->Points.size(), 3u);
        EXPECT_EQ(gun->Points[0].get(), muzzle);
        EXPECT_EQ(gun->Points[1].get(), &clone->transform());
        EXPECT_EQ(gun->Points[2].get(), bullet->transform().find("Tip")) << "reference into another template kept";
        EXPECT_EQ(gun->Prefab.get(), bullet);
        EXPECT_EQ(gun->Skin.get(), tgun->Skin.get()) << "asset kept";
        EXPECT_EQ(gun->Skin->text, "stone\n");
        EXPECT_EQ(gun->Skin->path, "textures/skin.txt");
    }
    EXPECT_NE(a->getComponent<FixtureGun>()->Muzzle.get(), b->getComponent<FixtureGun>()->Muzzle.get());

    // A bullet cloned from the template: its tip points back at its own root.
    rt::GameObject* shot = rt::instantiate(*bullet);
    auto* tip = shot->transform().find("Tip")->gameObject().getComponent<FixtureBullet>();
    // Compared with the clone and not with the bullet template: a reference from a child up to its
    // root has to be remapped as well.
    EXPECT_EQ(tip->Back.get(), shot);
    EXPECT_EQ(shot->getComponent<FixtureBullet>()->Damage, 25.0f);
    EXPECT_EQ(shot->tag, "Projectile");
}

TEST_F(Loader, SceneReferencesTemplatesAndTheirChildren) {
    auto r = build(R"({"objects": [{"components": [{"type": "FixtureGun", "fields": {
        "Prefab": {"template": "templates/bullet.json"},
        "BulletPrefab": {"template": "templates/bullet.json", "path": "Tip"},
        "Muzzle": {"template": "templates/gun.json", "path": "Barrel/Muzzle"},
        "Skin": {"asset": "textures/skin.txt"}}}]}]})");
    ASSERT_TRUE(r.ok()) << r.error;
    auto* gun = r.roots[0]->getComponent<FixtureGun>();
    rt::GameObject* bullet = rt::data::loadTemplate("templates/bullet.json");
    EXPECT_EQ(gun->Prefab.get(), bullet);
    // The path is followed before the component is chosen, so this is the bullet component on Tip,
    // not the one on the template's root.
    EXPECT_EQ(gun->BulletPrefab.get(), bullet->transform().find("Tip")->gameObject().getComponent<FixtureBullet>());
    EXPECT_EQ(gun->Muzzle.get(), rt::data::loadTemplate("templates/gun.json")->transform().find("Barrel/Muzzle"));
    EXPECT_EQ(fixtureTextureLoads, 1) << "the scene and the gun template share one load of the texture";
}

TEST_F(Loader, FreshRuntimeForgetsCachedTemplatesAndAssets) {
    rt::GameObject* first = rt::data::loadTemplate("templates/gun.json");
    ASSERT_NE(first, nullptr);
    // A copy of the reference is kept outside the template, to see what becomes of it when the
    // asset goes away.
    rt::Ref<FixtureTexture> skin = first->getComponent<FixtureGun>()->Skin;
    EXPECT_TRUE(skin);
    // Starting a second host resets the runtime while the first still exists. The template pointer
    // from before must not be used after this.
    rt::app::HeadlessHost again;
    EXPECT_FALSE(skin) << "assets are unloaded with the caches";
    rt::data::setContentRoot(fixturesDir());
    rt::GameObject* second = rt::data::loadTemplate("templates/gun.json");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->getComponent<FixtureGun>()->Skin);
    // One load for each runtime; a cache that survived the restart would leave this at 1.
    EXPECT_EQ(fixtureTextureLoads, 2);
}

TEST_F(Loader, ScenesLoadThroughTheSceneManagerByIndexAndByName) {
    rt::data::applyProjectSettings();  // the fixtures' own build list
    ASSERT_EQ(rt::SceneManager::buildList().size(), 2u);

    rt::SceneManager::loadScene("Arena");
    // The checks come after a frame because loadScene is a request that is carried out while the
    // frame runs.
    host.frame();
    EXPECT_EQ(rt::SceneManager::activeScene().name, "Arena");
    EXPECT_EQ(rt::SceneManager::activeScene().buildIndex, 1);
    rt::GameObject* guard = findAny("Guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->layer, 9);
    auto* gun = guard->getComponent<FixtureGun>();
    EXPECT_EQ(gun->awakeSpeed, 4.0f);
    EXPECT_EQ(gun->Partner.get(), findAny("Sniper")->getComponent<FixtureGun>());
    EXPECT_EQ(guard->sceneHandle(), rt::SceneManager::activeScene().handle);

    rt::SceneManager::loadScene(0);
    host.frame();
    EXPECT_EQ(rt::SceneManager::activeScene().name, "Lobby");
    // Loading Lobby replaces Arena and destroys its objects, so the guard and gun pointers from
    // above are no longer usable here.
    EXPECT_EQ(findAny("Guard"), nullptr);
    EXPECT_NE(findAny("Lobby"), nullptr);
}

TEST_F(Loader, RefusedSceneIsLoggedThroughTheSceneManagerAndLeavesAnEmptyScene) {
    // This file is a template with a "root" key, so as a scene it is refused at the top level,
    // before its faulty Damage field is reached.
    rt::SceneManager::setBuildList({{"Bad", "templates/broken.json", {}}});
    // The capture has to exist before the frame that attempts the load, or the message would be
    // missed.
    rt::LogCapture log;
    rt::SceneManager::loadScene("Bad");
    host.frame();
    std::string file = fixturesDir() + "/templates/broken.json";
    EXPECT_EQ(log.count("Scene 'Bad' (templates/broken.json) could not be loaded: " + file +
                        ": /root: unknown key \"root\" (expected objects)"),
              1);
    int objects = 0;
    rt::Engine::instance().forEachObject([&](rt::GameObject&) { ++objects; });
    EXPECT_EQ(objects, 0);
}

}  // namespace
