// Cloning a hierarchy: fields copied, references inside it pointing at the clone's own objects.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

namespace {

// Builds a small hierarchy whose component refers both into it and out of it, instantiates it, and
// checks where the copy's references lead. The fields under test are those the registration block
// names. The component notes its ammunition when woken, which shows whether fields were filled in
// by then. A second test clones a template, whose own component must stay unwoken.
struct Gun : rt::Component {
    int Ammo = 30;
    rt::Ref<rt::Transform> Muzzle;
    rt::Ref<rt::GameObject> Owner;  // outside the hierarchy: must stay as it is
    std::vector<rt::Ref<rt::Transform>> Points;
    int awakeAmmo = -1;
    void awake() override { awakeAmmo = Ammo; }
};

RT_COMPONENT(Gun) {
    t.field("Ammo", &Gun::Ammo).field("Muzzle", &Gun::Muzzle).field("Owner", &Gun::Owner).field("Points", &Gun::Points);
}

TEST(Clone, InnerReferencesAreRemappedOuterOnesKept) {
    rt::app::HeadlessHost host;
    auto* owner = rt::GameObject::create("Owner");
    auto* gunObject = rt::GameObject::create("Gun");
    auto* muzzle = rt::GameObject::create("Muzzle");
    muzzle->transform().setParent(&gunObject->transform());
    muzzle->transform().setLocalPosition({0, 0, 1});
    auto* gun = gunObject->addComponent<Gun>();
    // Differs from the default 30, so a copy that wakes with 7 must have had its fields copied
    // first.
    gun->Ammo = 7;
    gun->Muzzle = &muzzle->transform();
    gun->Owner = owner;
    // One element inside the hierarchy and one outside, so remapping is checked for each list
    // element separately.
    gun->Points = {&muzzle->transform(), &owner->transform()};

    auto* copy = rt::instantiate(*gunObject, rt::Vector3(5, 0, 0), rt::math::identity());
    auto* copyGun = copy->getComponent<Gun>();
    ASSERT_NE(copyGun, nullptr);
    EXPECT_EQ(copy->name, "Gun(Clone)");
    EXPECT_EQ(copyGun->awakeAmmo, 7) << "fields are in place before awake";
    ASSERT_TRUE(copyGun->Muzzle);
    EXPECT_EQ(&copyGun->Muzzle->gameObject(), &copy->transform().child(0)->gameObject());
    EXPECT_NE(copyGun->Muzzle.get(), gun->Muzzle.get());
    EXPECT_EQ(copyGun->Owner.get(), owner);
    EXPECT_EQ(copyGun->Points[0].get(), copyGun->Muzzle.get());
    EXPECT_EQ(copyGun->Points[1].get(), &owner->transform());
    // The muzzle's local (0,0,1) under a clone placed at (5,0,0) without rotation gives (5,0,1).
    EXPECT_NEAR(copyGun->Muzzle->position().z, 1.0f, 1e-5);
    EXPECT_NEAR(copyGun->Muzzle->position().x, 5.0f, 1e-5);
}

TEST(Clone, TemplatesNeverRunButTheirClonesDo) {
    rt::app::HeadlessHost host;
    auto* tmpl = rt::Engine::instance().createObject("Bullet", true);
    auto* g = tmpl->addComponent<Gun>();
    EXPECT_EQ(g->awakeAmmo, -1);
    EXPECT_FALSE(tmpl->activeInHierarchy());
    auto* clone = rt::instantiate(*tmpl);
    EXPECT_TRUE(clone->activeInHierarchy());
    EXPECT_EQ(clone->getComponent<Gun>()->awakeAmmo, 30);
}

}  // namespace
