// Hierarchies written back to files read the same when loaded again.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/data/loader.h"
#include "runtime/data/saver.h"
#include "tests/runtime/data/fixture_components.h"

#include <gtest/gtest.h>

namespace {

// Hierarchies are built from text, from a template file or by hand, written out by the saver, and
// in most tests read back by the loader. Saving the reloaded objects again and comparing the two
// texts shows values that were lost or changed on the way, and selected fields are then checked
// directly as well. The fixture sets the content root first, because references to templates and
// assets are paths that have to resolve when loading.
class Saver : public ::testing::Test {
protected:
    void SetUp() override { rt::data::setContentRoot(fixturesDir()); }
    rt::app::HeadlessHost host;
};

TEST_F(Saver, WritesOnlyWhatDiffersFromDefaults) {
    auto r = rt::data::buildSceneFromText(R"({"objects": [
        {"name": "A", "layer": "Player", "components": [{"type": "FixtureGun", "fields": {"Speed": 0.1, "Muzzle": {"object": "b"}}}],
         "children": [{"name": "B", "id": "b", "active": false, "transform": {"position": [0, 0, 1], "rotation": [0, 90, 0]}}]},
        {"name": "C", "tag": "Enemy", "components": [{"type": "FixtureBullet", "enabled": false}]}
    ]})", "scenes/test.json");
    ASSERT_TRUE(r.ok()) << r.error;
    // The roots are written in the order given here, which also decides their index in the
    // pointers of warnings.
    auto saved = rt::data::saveScene({r.roots[0], r.roots[1]});
    EXPECT_TRUE(saved.warnings.empty());
    // The whole text is compared, so key order, indentation and number format count too. B is the
    // one object with an id because A refers to it, and the id comes from its name, not from the
    // "b" it was loaded with. Speed is written as 0.1 and not as the longer value that the float
    // has when widened to a double.
    EXPECT_EQ(saved.json, R"({
  "objects": [
    {
      "name": "A",
      "layer": "Player",
      "components": [
        {
          "type": "FixtureGun",
          "fields": {
            "Speed": 0.1,
            "Muzzle": {
              "object": "B",
              "component": "Transform"
            }
          }
        }
      ],
      "children": [
        {
          "name": "B",
          "id": "B",
          "active": false,
          "transform": {
            "position": [
              0.0,
              0.0,
              1.0
            ],
            "rotation": [
              0.0,
              90.0,
              0.0
            ]
          }
        }
      ]
    },
    {
      "name": "C",
      "tag": "Enemy",
      "components": [
        {
          "type": "FixtureBullet",
          "enabled": false
        }
      ]
    }
  ]
})");
}

TEST_F(Saver, SceneWithEveryKindOfFieldReadsBackTheSame) {
    auto first = rt::data::buildSceneFromText(R"({"objects": [{
        "name": "Thing", "transform": {"position": [1, 2, 3], "rotation": [10, 20, 30], "scale": [2, 1, 1]},
        "components": [{"type": "FixtureGun", "fields": {
            "Speed": 3.3, "Ammo": -12, "Auto": true, "Label": "rifle", "Precise": 0.1, "Small": 255, "Mask": 4294967295,
            "Size": [3, 4], "Offset": [0.5, -1, 2], "Plane": [1, 2, 3, 4], "Aim": [0, 0, 0.7071068, 0.7071068],
            "Colour": "#ff800040", "Mode": "Run", "Stats": {"Armor": 0.25, "Weights": [1, 2.5]}, "Clips": [3, 1, 2],
            "Spread": [0.1, 0.2, 0.3], "Partner": {"object": "same"}, "AnyPart": {"object": "same", "component": "FixtureBullet"},
            "Prefab": {"template": "templates/bullet.json"}, "Points": [{"template": "templates/gun.json", "path": "Barrel/Muzzle"}],
            "Skin": {"asset": "textures/skin.txt"}}},
            {"type": "FixtureBullet"}],
        "children": [{"name": "Tilted", "transform": {"rotation": [0.1, 0.2, 0.3, 0.927]}}],
        "id": "same"}]})", "scenes/test.json");
    ASSERT_TRUE(first.ok()) << first.error;
    auto saved = rt::data::saveScene({first.roots[0]});
    EXPECT_TRUE(saved.warnings.empty());
    // The first scene is removed so that the reloaded one stands alone; the saved text does not
    // depend on it.
    rt::Engine::instance().destroyImmediate(first.roots[0]);

    auto second = rt::data::buildSceneFromText(saved.json, "scenes/saved.json");
    ASSERT_TRUE(second.ok()) << second.error << "\n" << saved.json;
    // Catches differences in fields that the checks below do not look at one by one.
    EXPECT_EQ(rt::data::saveScene({second.roots[0]}).json, saved.json);
    rt::GameObject& g = *second.roots[0];
    EXPECT_NEAR(g.transform().localEulerAngles().x, 10, 1e-3);
    EXPECT_NEAR(g.transform().localEulerAngles().z, 30, 1e-3);
    // The constructor takes w first, while the file lists x, y, z, w. The authored numbers have a
    // squared length of about 0.9993, so they are normalised before comparing.
    rt::Quaternion tilted = glm::normalize(rt::Quaternion(0.927f, 0.1f, 0.2f, 0.3f));
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product must be 1, whichever sign was written.
    EXPECT_NEAR(std::fabs(glm::dot(g.transform().child(0)->localRotation(), tilted)), 1.0f, 1e-6);
    auto* gun = g.getComponent<FixtureGun>();
    EXPECT_EQ(gun->Speed, 3.3f);
    // This field is a double, so 0.1 must not pass through a float on its way to the file and
    // back.
    EXPECT_EQ(gun->Precise, 0.1);
    EXPECT_EQ(gun->Mask, 0xffffffffu);
    EXPECT_EQ(gun->Mode, FixtureMode::Run);
    EXPECT_EQ(gun->Colour, (rt::Color{1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f}));
    EXPECT_EQ(gun->Spread, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    // The gun refers to itself, so the object needs an id in the file that its own field can name.
    EXPECT_EQ(gun->Partner.get(), gun);
    EXPECT_EQ(gun->AnyPart.get(), g.getComponent<FixtureBullet>());
    EXPECT_EQ(gun->Prefab.get(), rt::data::loadTemplate("templates/bullet.json"));
    ASSERT_EQ(gun->Points.size(), 1u);
    EXPECT_EQ(gun->Points[0].get(), rt::data::loadTemplate("templates/gun.json")->transform().find("Barrel/Muzzle"));
    EXPECT_EQ(gun->Skin->path, "textures/skin.txt");
}

// The loader refuses a file that names run-time state, so writing such a field would make the file
// unreadable.
TEST_F(Saver, LeavesOutRunTimeStateSoTheFileLoadsBack) {
    auto* g = rt::GameObject::create("G");
    auto* gun = g->addComponent<FixtureGun>();
    gun->_heat = 7;
    gun->Stats._hitsTaken = 2;
    // An authored member in the same record as the run-time one: the record must be written with
    // Health but without the counter.
    gun->Stats.Health = 40;
    auto saved = rt::data::saveScene({g});
    EXPECT_EQ(saved.json.find("_heat"), std::string::npos) << saved.json;
    EXPECT_EQ(saved.json.find("_hitsTaken"), std::string::npos) << saved.json;
    auto back = rt::data::buildSceneFromText(saved.json, "scenes/saved.json");
    ASSERT_TRUE(back.ok()) << back.error;
    auto* loaded = back.roots[0]->getComponent<FixtureGun>();
    EXPECT_EQ(loaded->Stats.Health, 40);
    EXPECT_EQ(loaded->_heat, 0);
}

TEST_F(Saver, TemplateReadsBackWithItsInnerReferences) {
    rt::GameObject* gun = rt::data::loadTemplate("templates/gun.json");
    ASSERT_NE(gun, nullptr);
    auto saved = rt::data::saveTemplate(*gun);
    std::string error;
    // Built from text under another path, so this is a separate object and not the cached gun
    // template.
    rt::GameObject* again = rt::data::buildTemplateFromText(saved.json, "templates/saved.json", &error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(rt::data::saveTemplate(*again).json, saved.json);
    auto* g = again->getComponent<FixtureGun>();
    // Compared with the new template's own child; a reference still leading to the first template
    // would fail here.
    EXPECT_EQ(g->Muzzle.get(), again->transform().find("Barrel/Muzzle"));
    EXPECT_EQ(g->Points[1].get(), &again->transform());
}

TEST_F(Saver, ReferenceOutsideTheSavedObjectsIsWrittenAsNullWithAWarning) {
    auto* outside = rt::GameObject::create("Outside");
    auto* g = rt::GameObject::create("G");
    auto* gun = g->addComponent<FixtureGun>();
    // One target inside the saved objects and one outside, so the warning has to name the right
    // element.
    gun->Points = {&g->transform(), &outside->transform()};
    auto saved = rt::data::saveScene({g});
    // Comparing the whole list also shows that the inner reference caused no warning.
    EXPECT_EQ(saved.warnings, std::vector<std::string>{"/objects/0/components/0/fields/Points/1: Outside is outside the saved objects; written as null"});
    auto back = rt::data::buildSceneFromText(saved.json, "scenes/saved.json");
    ASSERT_TRUE(back.ok()) << back.error;
    auto* copy = back.roots[0]->getComponent<FixtureGun>();
    // Null holds the place of the lost reference, so the list keeps its length and later elements
    // would not move up.
    ASSERT_EQ(copy->Points.size(), 2u);
    EXPECT_EQ(copy->Points[0].get(), &back.roots[0]->transform());
    EXPECT_FALSE(copy->Points[1]);
}

}  // namespace
