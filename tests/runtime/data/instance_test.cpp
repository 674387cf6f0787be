// Templates placed in files as instances: cloned, placed, overridden and wired before anything
// in the file wakes, inside scenes and inside other templates.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/data/loader.h"
#include "runtime/data/saver.h"
#include "tests/runtime/data/fixture_components.h"

#include <gtest/gtest.h>

namespace {

// The test framework builds a new fixture object for each test, so each one gets its own host,
// already constructed when SetUp runs. The content root must be set before a build, because the
// JSON names templates by relative paths such as templates/gun.json.
class Instances : public ::testing::Test {
protected:
    void SetUp() override { rt::data::setContentRoot(fixturesDir()); }
    rt::data::BuildResult build(const std::string& json) { return rt::data::buildSceneFromText(json, "scenes/test.json"); }
    rt::app::HeadlessHost host;
};

TEST_F(Instances, ArePlacedAndOwnTheirInnerReferencesAndSceneObjectsReachTheirParts) {
    // Aimer comes first and refers to ids that appear only further down, so references cannot be
    // resolved while the objects are read one by one in file order.
    auto r = build(R"({"objects": [
        {"name": "Aimer", "components": [{"type": "FixtureGun", "fields": {
            "Muzzle": {"object": "left", "path": "Barrel/Muzzle"},
            "Partner": {"object": "right"},
            "Owner": {"object": "left", "path": "Barrel"},
            "Points": [{"object": "right", "component": "Transform"}]}}]},
        {"template": "templates/gun.json", "id": "left", "name": "Left",
         "transform": {"position": [-2, 0, 5], "rotation": [0, 90, 0]}},
        {"template": "templates/gun.json", "id": "right"}
    ]})");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.roots.size(), 3u);
    rt::GameObject* tmpl = rt::data::loadTemplate("templates/gun.json");
    rt::GameObject* bullet = rt::data::loadTemplate("templates/bullet.json");
    rt::GameObject& left = *r.roots[1];
    rt::GameObject& right = *r.roots[2];
    EXPECT_EQ(left.name, "Left");
    EXPECT_EQ(right.name, "Gun") << "the template root's name when the instance gives none";
    EXPECT_EQ(left.transform().localPosition(), rt::Vector3(-2, 0, 5));
    // The angle is given and read as Euler degrees but held as a quaternion, hence the tolerance.
    // The position is compared exactly.
    EXPECT_NEAR(left.transform().localEulerAngles().y, 90.0f, 1e-3);
    EXPECT_EQ(right.transform().localPosition(), rt::Vector3(0, 0, 0));

    for (rt::GameObject* g : {&left, &right}) {
        SCOPED_TRACE(g->name);
        EXPECT_FALSE(g->isTemplate());
        EXPECT_TRUE(g->activeInHierarchy());
        auto* gun = g->getComponent<FixtureGun>();
        ASSERT_NE(gun, nullptr);
        EXPECT_TRUE(gun->woke);
        // Speed defaults to 2.5 and awakeSpeed starts at -1, so 7 shows that the template's value
        // was in place before awake ran.
        EXPECT_EQ(gun->awakeSpeed, 7.0f);
        EXPECT_TRUE(gun->awakeHadMuzzle);
        rt::Transform* muzzle = g->transform().find("Barrel/Muzzle");
        ASSERT_NE(muzzle, nullptr);
        EXPECT_EQ(gun->Muzzle.get(), muzzle) << "inner reference remapped to the instance's own child";
        ASSERT_EQ(gun->Points.size(), 3u);
        // This entry refers to the gun's own root, so it must lead to the instance and not to the
        // template's root.
        EXPECT_EQ(gun->Points[1].get(), &g->transform());
        EXPECT_EQ(gun->Points[2].get(), bullet->transform().find("Tip")) << "reference into another template kept";
        EXPECT_EQ(gun->Prefab.get(), bullet);
        // Assets are shared: the instance holds the very texture the template holds, not a copy.
        EXPECT_EQ(gun->Skin.get(), tmpl->getComponent<FixtureGun>()->Skin.get());
    }
    EXPECT_EQ(tmpl->transform().childCount(), 1) << "the template itself is untouched";

    auto* aimer = r.roots[0]->getComponent<FixtureGun>();
    EXPECT_EQ(aimer->Muzzle.get(), left.transform().find("Barrel/Muzzle"));
    EXPECT_EQ(aimer->Partner.get(), right.getComponent<FixtureGun>());
    EXPECT_EQ(aimer->Owner.get(), &left.transform().find("Barrel")->gameObject());
    ASSERT_EQ(aimer->Points.size(), 1u);
    EXPECT_EQ(aimer->Points[0].get(), &right.transform());
    EXPECT_TRUE(aimer->awakeHadPartner) << "an instance later in the file is in place before awake";
}

// An override names only what differs. Here Speed, one member of Stats and three references change
// on the held gun, one of them to an instance further down the file and one to a part of the held
// gun itself.
TEST_F(Instances, OverridesMergeOntoTheClonedComponentsAndAwakeSeesThem) {
    auto r = build(R"({"objects": [
        {"name": "Stand", "id": "stand", "children": [
            {"template": "templates/gun.json", "id": "held", "transform": {"position": [0, 1, 0]},
             "components": [{"type": "FixtureGun", "fields": {
                "Speed": 3, "Stats": {"Armor": 0.25}, "Partner": {"object": "spare"},
                "Owner": {"object": "stand"}, "Muzzle": {"object": "held", "path": "Barrel"}}}]}
        ]},
        {"template": "templates/gun.json", "id": "spare", "active": false},
        {"template": "templates/gun.json", "components": [{"type": "FixtureGun", "enabled": false}]}
    ]})");
    ASSERT_TRUE(r.ok()) << r.error;
    rt::GameObject& stand = *r.roots[0];
    ASSERT_EQ(stand.transform().childCount(), 1);
    rt::GameObject& held = stand.transform().child(0)->gameObject();
    EXPECT_EQ(held.transform().localPosition(), rt::Vector3(0, 1, 0)) << "local to the object it is placed under";
    auto* gun = held.getComponent<FixtureGun>();
    EXPECT_EQ(gun->awakeSpeed, 3.0f);
    EXPECT_EQ(gun->Stats.Armor, 0.25f);
    EXPECT_EQ(gun->Stats.Health, 100) << "a record member not overridden keeps the template's value";
    EXPECT_TRUE(gun->awakeHadPartner);
    // The partner is inactive and has not woken, yet a reference to its component still resolves.
    EXPECT_EQ(gun->Partner.get(), r.roots[1]->getComponent<FixtureGun>());
    EXPECT_EQ(gun->Owner.get(), &stand);
    EXPECT_EQ(gun->Muzzle.get(), held.transform().find("Barrel"));
    ASSERT_EQ(gun->Points.size(), 3u) << "fields not overridden stay as the template has them";
    EXPECT_EQ(gun->Points[0].get(), held.transform().find("Barrel/Muzzle"));

    EXPECT_FALSE(r.roots[1]->activeSelf());
    // An inactive object does not wake its components, whereas a disabled component on an active
    // object, checked below, does wake but gets no onEnable.
    EXPECT_FALSE(r.roots[1]->getComponent<FixtureGun>()->woke);
    auto* off = r.roots[2]->getComponent<FixtureGun>();
    EXPECT_FALSE(off->enabled());
    EXPECT_TRUE(off->woke);
    EXPECT_FALSE(off->enabledOnce);
}

TEST_F(Instances, InsideATemplateStayInertAndAreClonedWithIt) {
    std::string error;
    rt::GameObject* rack = rt::data::loadTemplate("templates/rack.json", &error);
    ASSERT_NE(rack, nullptr) << error;
    ASSERT_EQ(rack->transform().childCount(), 1);
    rt::GameObject& held = rack->transform().child(0)->gameObject();
    EXPECT_EQ(held.name, "HeldGun");
    EXPECT_TRUE(held.isTemplate());
    EXPECT_TRUE(held.transform().find("Barrel/Muzzle")->gameObject().isTemplate());
    EXPECT_FALSE(held.getComponent<FixtureGun>()->woke);
    // Read from the field itself, since awake has not run in a template and awakeSpeed would still
    // be -1.
    EXPECT_EQ(held.getComponent<FixtureGun>()->Speed, 11.0f);
    // The reference starts in the outer template and ends deep inside the gun instance placed in
    // it.
    EXPECT_EQ(rack->getComponent<FixtureBullet>()->Tip.get(), held.transform().find("Barrel/Muzzle"));

    rt::GameObject* clone = rt::instantiate(*rack);
    rt::GameObject& cloneHeld = clone->transform().child(0)->gameObject();
    rt::Transform* muzzle = cloneHeld.transform().find("Barrel/Muzzle");
    // After cloning, the same reference must lead into the clone's own gun and not back into the
    // rack template.
    EXPECT_EQ(clone->getComponent<FixtureBullet>()->Tip.get(), muzzle);
    EXPECT_EQ(clone->getComponent<FixtureBullet>()->Next.get(), &cloneHeld);
    auto* gun = cloneHeld.getComponent<FixtureGun>();
    EXPECT_EQ(gun->Muzzle.get(), muzzle) << "a reference of the inner template, remapped twice";
    EXPECT_EQ(gun->awakeSpeed, 11.0f);
}

TEST_F(Instances, CanBeATemplatesRoot) {
    std::string error;
    rt::GameObject* fast = rt::data::buildTemplateFromText(
        R"({"root": {"template": "templates/gun.json", "name": "FastGun",
                     "components": [{"type": "FixtureGun", "fields": {"Speed": 20}}]}})",
        "templates/fast_gun.json", &error);
    ASSERT_NE(fast, nullptr) << error;
    EXPECT_TRUE(fast->isTemplate());
    // The template mark has to reach the children that came with the gun, not just the new root,
    // or they could wake.
    EXPECT_TRUE(fast->transform().find("Barrel/Muzzle")->gameObject().isTemplate());
    EXPECT_FALSE(fast->getComponent<FixtureGun>()->woke);
    rt::GameObject* clone = rt::instantiate(*fast);
    auto* gun = clone->getComponent<FixtureGun>();
    EXPECT_EQ(gun->awakeSpeed, 20.0f);
    EXPECT_EQ(gun->Muzzle.get(), clone->transform().find("Barrel/Muzzle"));
}

// The bad Ammo value sits in the second gun, nested under Top, so the build fails when the first
// gun has already been placed. Nothing placed so far may remain among the template roots.
TEST_F(Instances, RefusedTemplateTakesBackTheInstancesItHadPlaced) {
    rt::Engine& engine = rt::Engine::instance();
    // Loaded before the count is taken, so the gun template's own root is not mistaken for
    // something left over.
    ASSERT_NE(rt::data::loadTemplate("templates/gun.json"), nullptr);
    // Serves only to pick which set of roots rootsOf returns.
    rt::GameObject* probe = engine.createObject("Probe", true);
    size_t templatesBefore = engine.rootsOf(*probe).size();
    std::string error;
    rt::GameObject* root = rt::data::buildTemplateFromText(R"({"root": {"name": "Shelf", "children": [
        {"template": "templates/gun.json"},
        {"name": "Top", "children": [{"template": "templates/gun.json", "components": [{"type": "FixtureGun", "fields": {"Ammo": "many"}}]}]}
    ]}})", "templates/shelf.json", &error);
    EXPECT_EQ(root, nullptr);
    // The path counts from zero: children/1 is Top, and the children/0 below it is the gun with
    // the wrong value.
    EXPECT_EQ(error, "templates/shelf.json: /root/children/1/children/0/components/0/fields/Ammo: expected an integer, got \"many\"");
    EXPECT_EQ(engine.rootsOf(*probe).size(), templatesBefore);
}

TEST_F(Instances, SavingWritesThemOutExpandedAndTheyReadBackTheSame) {
    auto r = build(R"({"objects": [
        {"name": "Aimer", "components": [{"type": "FixtureGun", "fields": {"Muzzle": {"object": "g", "path": "Barrel/Muzzle"}}}]},
        {"template": "templates/gun.json", "id": "g", "transform": {"position": [1, 0, 0]},
         "components": [{"type": "FixtureGun", "fields": {"Speed": 2}}]}
    ]})");
    ASSERT_TRUE(r.ok()) << r.error;
    // Both roots are saved in one call, so Aimer's reference into the gun has its target in the
    // same text.
    auto saved = rt::data::saveScene({r.roots[0], r.roots[1]});
    EXPECT_TRUE(saved.warnings.empty());
    // The template's path must be absent, because the instance is written as plain objects that no
    // longer depend on that file.
    EXPECT_EQ(saved.json.find("templates/gun.json"), std::string::npos) << saved.json;
    auto again = build(saved.json);
    ASSERT_TRUE(again.ok()) << again.error;
    // Saving what was read back must give the same text, which would reveal a value lost or
    // altered on the way in or out.
    EXPECT_EQ(rt::data::saveScene({again.roots[0], again.roots[1]}).json, saved.json);
    rt::GameObject& g = *again.roots[1];
    // This is the overridden speed, not the template's 7, so the saved text holds the merged
    // values.
    EXPECT_EQ(g.getComponent<FixtureGun>()->Speed, 2.0f);
    EXPECT_EQ(g.getComponent<FixtureGun>()->Muzzle.get(), g.transform().find("Barrel/Muzzle"));
    // A reference from another object into the gun's children survives as well, besides the gun's
    // own reference checked above.
    EXPECT_EQ(again.roots[0]->getComponent<FixtureGun>()->Muzzle.get(), g.transform().find("Barrel/Muzzle"));
}

}  // namespace
