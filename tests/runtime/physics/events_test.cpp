/*
 * Drops, places, lifts and destroys balls over a flat ground and checks which begin, stay and end
 * events the world reports for solid contacts and for triggers. Each test builds its own scene,
 * then steps the world through a recorder that gathers one kind of event after every step.
 * Recording advances the simulation, so successive recordings in a test continue from where the
 * last one stopped. Bodies and colliders are told apart by their user handles, a collider's
 * normally being ten times its body's.
 */
#include "runtime/physics/physics.h"

#include <gtest/gtest.h>

using namespace rt::physics;

namespace {

struct Scene {
    World world;
    BodyId ground, ball;

    // The ground box is 1 m thick and centred at y = -0.5, so its top lies at y = 0 and a ball of
    // radius 0.5 rests with its centre at y = 0.5.
    Scene() {
        BodyDesc g;
        g.position = {0, -0.5f, 0};
        g.userHandle = 1;
        ground = world.createBody(g);
        ColliderDesc box;
        box.size = {50, 1, 50};
        box.userHandle = 10;
        world.addCollider(ground, box);
    }

    BodyId addBall(glm::vec3 at, BodyType type = BodyType::Dynamic, std::uint64_t handle = 2) {
        BodyDesc b;
        b.type = type;
        b.position = at;
        b.userHandle = handle;
        const BodyId id = world.createBody(b);
        ColliderDesc s;
        s.type = ShapeType::Sphere;
        s.radius = 0.5f;
        s.userHandle = handle * 10;
        world.addCollider(id, s);
        return id;
    }

    BodyId addTrigger(glm::vec3 at, glm::vec3 size, std::uint64_t handle) {
        BodyDesc b;
        b.position = at;
        b.userHandle = handle;
        const BodyId id = world.createBody(b);
        ColliderDesc box;
        box.size = size;
        box.isTrigger = true;
        box.userHandle = handle * 10;
        world.addCollider(id, box);
        return id;
    }
};

// Every event of a kind, phase by phase, recorded over a number of steps.
struct Log {
    // Holds copies, so the events stay readable after later steps.
    std::vector<std::pair<EventPhase, ContactEvent>> events;
    int count(EventPhase phase) const {
        int n = 0;
        for (const auto& e : events) n += e.first == phase;
        return n;
    }
};

// Reads the list after every single step, because it covers just the latest one; reading once at
// the end would lose the earlier phases. With triggers false, solid contacts are recorded instead.
Log stepAndRecord(World& world, int steps, bool triggers) {
    Log log;
    for (int i = 0; i < steps; ++i) {
        world.step();
        for (const ContactEvent& e : triggers ? world.triggerEvents() : world.contactEvents())
            log.events.emplace_back(e.phase, e);
    }
    return log;
}

TEST(Events, FallingBallBeginsOneContactThenStaysUntilLifted) {
    Scene s;
    s.addBall({0, 2, 0});
    // Falls 1.5 m: lands after about 0.55 s at about 5.4 m/s.
    Log before = stepAndRecord(s.world, 25, false);
    EXPECT_EQ(before.events.size(), 0u);
    Log landing = stepAndRecord(s.world, 10, false);
    // Stops the test here on an empty log, since front() below needs an element.
    ASSERT_GE(landing.events.size(), 1u);
    const ContactEvent& first = landing.events.front().second;
    EXPECT_EQ(landing.events.front().first, EventPhase::Begin);
    EXPECT_EQ(landing.count(EventPhase::Begin), 1);
    EXPECT_EQ(landing.count(EventPhase::End), 0);
    // Whichever side is a, the normal points from b towards a and the handles match.
    const bool ballIsA = first.bodyHandleA == 2;
    EXPECT_EQ(ballIsA ? first.bodyHandleB : first.bodyHandleA, 1u);
    EXPECT_EQ(ballIsA ? first.colliderHandleA : first.colliderHandleB, 20u);
    EXPECT_EQ(ballIsA ? first.colliderHandleB : first.colliderHandleA, 10u);
    EXPECT_NEAR(first.normal.y, ballIsA ? 1.0f : -1.0f, 1e-3f);
    EXPECT_NEAR(first.point.y, 0.0f, 0.05f);
    // The velocity of the impact, not what is left after the bounce was resolved.
    EXPECT_GT(std::abs(first.relativeVelocity.y), 4.0f);

    Log resting = stepAndRecord(s.world, 20, false);
    // One touching pair gives one Stay per step, hence 20 for 20 steps.
    EXPECT_EQ(resting.count(EventPhase::Stay), 20);
    EXPECT_EQ(resting.count(EventPhase::Begin) + resting.count(EventPhase::End), 0);
}

TEST(Events, LiftingTheBallEndsTheContactOnce) {
    Scene s;
    const BodyId ball = s.addBall({0, 0.5f, 0});
    // Uses up the Begin of the ball placed touching the ground; the returned log is dropped on
    // purpose.
    stepAndRecord(s.world, 5, false);
    // Five steps are too few to fall back from here, so no second Begin can appear.
    s.world.setPosition(ball, {0, 5, 0});
    Log log = stepAndRecord(s.world, 5, false);
    EXPECT_EQ(log.count(EventPhase::End), 1);
    EXPECT_EQ(log.count(EventPhase::Begin), 0);
}

TEST(Events, BallThroughATriggerBeginsAndEndsWithTheTriggerAsA) {
    Scene s;
    // The trigger spans y = 4.5 to 5.5, so the ball overlaps it while its centre is between y = 6
    // and y = 4. It starts above, at 7, and must leave below.
    s.addTrigger({0, 5, 0}, {4, 1, 4}, 3);
    s.addBall({0, 7, 0});
    Log log = stepAndRecord(s.world, 60, true);
    EXPECT_EQ(log.count(EventPhase::Begin), 1);
    EXPECT_EQ(log.count(EventPhase::End), 1);
    EXPECT_GT(log.count(EventPhase::Stay), 0);
    for (const auto& [phase, e] : log.events) {
        EXPECT_EQ(e.bodyHandleA, 3u);
        EXPECT_EQ(e.colliderHandleA, 30u);
        EXPECT_EQ(e.bodyHandleB, 2u);
    }
    // The trigger never pushed the ball: it keeps falling to the ground.
    EXPECT_TRUE(s.world.contactEvents().size() == 1);
}

TEST(Events, TriggersNeedAMovingPartner) {
    struct Case {
        const char* name;
        BodyType type;
        int expectedBegins;
    } cases[] = {
        {"static collider inside a static trigger", BodyType::Static, 0},
        {"kinematic body inside a static trigger", BodyType::Kinematic, 1},
        {"dynamic body inside a static trigger", BodyType::Dynamic, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        // The zone hangs clear of the ball area and its partner sits at its centre from the first
        // step. Without gravity a dynamic partner stays there, so it begins once.
        s.addTrigger({10, 1, 0}, {2, 2, 2}, 3);
        BodyDesc b;
        b.type = c.type;
        b.position = {10, 1, 0};
        b.useGravity = false;
        b.userHandle = 4;
        const BodyId id = s.world.createBody(b);
        ColliderDesc box;
        box.size = {0.5f, 0.5f, 0.5f};
        s.world.addCollider(id, box);
        Log log = stepAndRecord(s.world, 3, true);
        EXPECT_EQ(log.count(EventPhase::Begin), c.expectedBegins);
    }
}

TEST(Events, TriggerOnAMovingBodyFollowsItAndIgnoresItsOwnBody) {
    Scene s;
    const BodyId ball = s.addBall({0, 10, 0});
    ColliderDesc zone;
    zone.type = ShapeType::Sphere;
    zone.radius = 1.5f;
    zone.isTrigger = true;
    zone.userHandle = 21;
    s.world.addCollider(ball, zone);
    s.addBall({5, 0.5f, 0}, BodyType::Static, 5);

    Log early = stepAndRecord(s.world, 5, true);
    EXPECT_EQ(early.events.size(), 0u);  // the ball's own sphere is not an event
    // The centres are now about 1.49 m apart: within 1.5 + 0.5, so the zone reaches the static
    // sphere, but beyond 0.5 + 0.5, so the solid spheres stay apart. The zone's bottom is at y =
    // 0.1, just above the ground, which keeps the ground out of the first event.
    s.world.setPosition(ball, {4, 1.6f, 0});
    Log near = stepAndRecord(s.world, 2, true);
    ASSERT_GE(near.events.size(), 1u);
    EXPECT_EQ(near.events[0].first, EventPhase::Begin);
    EXPECT_EQ(near.events[0].second.colliderHandleA, 21u);
    EXPECT_EQ(near.events[0].second.bodyHandleB, 5u);
}

TEST(Events, DestroyedBodyLeavesNoEventBehind) {
    Scene s;
    const BodyId ball = s.addBall({0, 0.5f, 0});
    stepAndRecord(s.world, 3, false);
    // Destroyed while touching: unlike a lifted ball, it must not even report an End.
    s.world.destroyBody(ball);
    Log after = stepAndRecord(s.world, 3, false);
    EXPECT_EQ(after.events.size(), 0u);
}

}  // namespace
