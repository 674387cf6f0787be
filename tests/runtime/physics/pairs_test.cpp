// Which overlapping bodies the world keeps as pairs for the narrow phase: only those that can make
// a contact or trigger event or a push. The events themselves are checked in events_test.cpp.

#include "runtime/physics/physics.h"

#include <gtest/gtest.h>

#include <vector>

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

// A body near a resting box keeps what the broad phase found for it while nothing moves: the
// world does not recompute the boxes of bodies that were not moved, and must not let that change
// which pairs it keeps. The same scene, with the resting bodies placed again where they are at
// every step (which recomputes their boxes), keeps the same pairs and the same motion.
TEST(Pairs, BodiesLeftAloneKeepTheirPairsAsIfPlacedAgainEveryStep) {
    auto body = [](World& world, BodyType type, glm::vec3 at, glm::vec3 size, bool trigger) {
        BodyDesc b;
        b.type = type;
        b.position = at;
        const BodyId id = world.createBody(b);
        ColliderDesc box;
        box.size = size;
        box.isTrigger = trigger;
        world.addCollider(id, box);
        return id;
    };
    auto scene = [&](World& world, std::vector<BodyId>& resting) {
        resting.push_back(body(world, BodyType::Static, {0, -0.5f, 0}, {10, 1, 10}, false));
        // 11 cm either side of the ball: near enough for the broad phase's margins to overlap.
        resting.push_back(body(world, BodyType::Static, {1.11f, 0.5f, 0}, {1, 1, 1}, false));
        resting.push_back(body(world, BodyType::Kinematic, {-1.11f, 0.5f, 0}, {1, 1, 1}, false));
        resting.push_back(body(world, BodyType::Static, {0, 0.5f, 3}, {1, 1, 1}, true));
        BodyDesc b;
        b.type = BodyType::Dynamic;
        b.position = {0, 0.5f, 0};
        const BodyId ball = world.createBody(b);
        ColliderDesc sphere;
        sphere.type = ShapeType::Sphere;
        world.addCollider(ball, sphere);
        return ball;
    };
    World alone, placed;
    std::vector<BodyId> restingAlone, restingPlaced;
    const BodyId ballAlone = scene(alone, restingAlone);
    const BodyId ballPlaced = scene(placed, restingPlaced);
    std::size_t triggerEvents = 0;
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        if (i == 100) {
            // Off towards the trigger, leaving boxes that have rested for 100 steps.
            alone.setVelocity(ballAlone, {0, 0, 4});
            placed.setVelocity(ballPlaced, {0, 0, 4});
        }
        for (BodyId r : restingPlaced) placed.setPose(r, placed.position(r), placed.rotation(r));
        alone.step();
        placed.step();
        ASSERT_EQ(alone.pairCount(), placed.pairCount());
        ASSERT_EQ(alone.contactEvents().size(), placed.contactEvents().size());
        ASSERT_EQ(alone.triggerEvents().size(), placed.triggerEvents().size());
        triggerEvents += alone.triggerEvents().size();
        const glm::vec3 a = alone.position(ballAlone), p = placed.position(ballPlaced);
        ASSERT_EQ(a.x, p.x);
        ASSERT_EQ(a.y, p.y);
        ASSERT_EQ(a.z, p.z);
    }
    EXPECT_GT(triggerEvents, 0u) << "the ball rolled through the trigger";
}

}  // namespace
