// Run-time state fields: the loader refuses them (malformed_test.cpp) and the saver leaves them
// out (saver_test.cpp), but a clone carries them and they read by name like any field.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/reflect/type.h"
#include "tests/runtime/data/fixture_components.h"

#include <gtest/gtest.h>

namespace {

TEST(StateField, IsClonedAndReadsByName) {
    rt::app::HeadlessHost host;
    auto* g = rt::GameObject::create("G");
    auto* gun = g->addComponent<FixtureGun>();
    gun->_heat = 7;
    gun->Stats._hitsTaken = 2;

    auto* clone = rt::instantiate(*g)->getComponent<FixtureGun>();
    EXPECT_EQ(clone->_heat, 7);
    EXPECT_EQ(clone->Stats._hitsTaken, 2);

    const rt::reflect::FieldDesc* heat = clone->type().findField("_heat");
    ASSERT_NE(heat, nullptr);
    EXPECT_TRUE(heat->state);
    double value = -1;
    EXPECT_TRUE(rt::reflect::read(*heat->type, heat->access(clone->type().self(clone))).toDouble(value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(clone->type().findField("Speed")->state);
}

}  // namespace
