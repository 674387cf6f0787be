// Which overlapping bodies the world keeps as pairs for the narrow phase: only those that can make
// a contact or trigger event or a push. The events themselves are checked in events_test.cpp.

#include "runtime/physics/physics.h"

#include <gtest/gtest.h>

using namespace rt::physics;

namespace {

struct Part {
    BodyType type;
    bool trigger;
};

BodyId add(World& world, Part p, glm::vec3 at) {
    BodyDesc b;
    b.type = p.type;
    b.position = at;
    b.useGravity = false;
    const BodyId id = world.createBody(b);
    ColliderDesc box;
    box.isTrigger = p.trigger;
    world.addCollider(id, box);
    return id;
}

TEST(Pairs, KeptOnlyWhereSomethingCanHappen) {
    constexpr Part stat{BodyType::Static, false}, kin{BodyType::Kinematic, false},
        dyn{BodyType::Dynamic, false}, statTrigger{BodyType::Static, true},
        kinTrigger{BodyType::Kinematic, true};
    struct Case {
        const char* name;
        Part a, b;
        int pairs;
    } cases[] = {
        {"kinematic against static", kin, stat, 0},
        {"kinematic against kinematic", kin, kin, 0},
        {"static against static", stat, stat, 0},
        {"dynamic against static", dyn, stat, 1},
        {"dynamic against kinematic", dyn, kin, 1},
        {"static trigger against kinematic", statTrigger, kin, 1},
        {"kinematic trigger against static", kinTrigger, stat, 1},
        {"kinematic trigger against kinematic", kinTrigger, kin, 1},
        {"static trigger against static", statTrigger, stat, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        add(world, c.a, {0, 0, 0});
        add(world, c.b, {0.3f, 0, 0});
        world.step();
        EXPECT_EQ(world.pairCount(), c.pairs);
    }
}

TEST(Pairs, ABodyLetGoJoinsThePairsAndTouchesTheGround) {
    World world;
    add(world, {BodyType::Static, false}, {0, 0, 0});
    BodyDesc b;
    b.type = BodyType::Dynamic;
    b.position = {0, 0.9f, 0};
    const BodyId bone = world.createBody(b);
    world.addCollider(bone, ColliderDesc{});
    world.setKinematic(bone, true);
    world.step();
    EXPECT_EQ(world.pairCount(), 0) << "carried, it cannot touch the ground";

    world.setKinematic(bone, false);
    bool touched = false;
    for (int i = 0; i < 10; ++i) {
        world.step();
        for (const ContactEvent& e : world.contactEvents()) touched |= e.phase == EventPhase::Begin;
    }
    EXPECT_EQ(world.pairCount(), 1);
    EXPECT_TRUE(touched);
    EXPECT_NEAR(world.position(bone).y, 1.0f, 0.05f) << "resting on the ground";
}

}  // namespace
