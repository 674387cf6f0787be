/*
 * Checks how rigid bodies move, collide, sleep and react to forces, using only the World
 * interface. Each case builds a fresh World, so nothing carries over between cases, then creates a
 * body, gives it shape with a separate addCollider call, and steps in units of kFixedStep. The
 * results are compared with values worked out by hand from the step length, mass and sizes. A
 * second group does the same for surface materials, where the friction and bounciness of both
 * touching surfaces enter the result.
 */
#include "runtime/physics/physics.h"

#include "runtime/core/log.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rt::physics;

namespace {

// The box is 1 m high and centred at y = -0.5, so its top face lies at y = 0 and a body's resting
// height can be read as its height above the ground.
BodyId addGround(World& world, int layer = kDefaultLayer) {
    BodyDesc g;
    g.position = {0, -0.5f, 0};
    g.userHandle = 1;
    const BodyId id = world.createBody(g);
    ColliderDesc box;
    box.size = {200, 1, 200};
    box.layer = layer;
    world.addCollider(id, box);
    return id;
}

// The collider keeps its default centre, so the given position is the middle of the box: one of
// height h rests on the ground at y = h / 2.
BodyId addCrate(World& world, glm::vec3 at, glm::vec3 size, float mass, bool gravity = true,
                int layer = kDefaultLayer) {
    BodyDesc b;
    b.type = BodyType::Dynamic;
    b.position = at;
    b.mass = mass;
    b.useGravity = gravity;
    b.userHandle = 2;
    const BodyId id = world.createBody(b);
    ColliderDesc box;
    box.size = size;
    box.layer = layer;
    world.addCollider(id, box);
    return id;
}

// Adding 0.5 before the cast rounds to the nearest whole step. A quotient that lands a hair under
// 25, for 0.5 s, would otherwise be cut to 24 steps.
void run(World& world, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFixedStep + 0.5f); ++i) world.step();
}

TEST(Bodies, BoxFallsAndSettlesOnTheGroundAtHalfItsHeight) {
    World world;
    addGround(world);
    const BodyId crate = addCrate(world, {0, 4, 0}, {1, 2, 1}, 5);
    run(world, 0.5f);
    EXPECT_LT(world.position(crate).y, 3.0f);  // falling under gravity (4 - 1.2 after 0.5 s)
    run(world, 3.5f);
    EXPECT_NEAR(world.position(crate).y, 1.0f, 0.02f);
    EXPECT_NEAR(world.position(crate).x, 0.0f, 1e-3f);
    EXPECT_LT(glm::length(world.velocity(crate)), 0.05f);
    // The dot product of the body's own up axis with the world's is 1 only while the box stands
    // upright, whatever its turn about Y.
    EXPECT_NEAR(glm::dot(world.rotation(crate) * glm::vec3(0, 1, 0), glm::vec3(0, 1, 0)), 1.0f, 1e-3f);
}

TEST(Bodies, FreeFallFollowsGravityOverFixedSteps) {
    World world;
    const BodyId crate = addCrate(world, {0, 100, 0}, {1, 1, 1}, 1);
    run(world, 1.0f);
    EXPECT_NEAR(world.velocity(crate).y, -9.81f, 1e-3f);
    // Semi-implicit Euler over 50 steps: 9.81 * 0.02^2 * (50 * 51 / 2).
    EXPECT_NEAR(world.position(crate).y, 100.0f - 9.81f * 0.0004f * 1275.0f, 1e-2f);
}

TEST(Bodies, ForceModesChangeVelocityAsTheirNamesSay) {
    struct Case {
        ForceMode mode;
        float amount;
        float expectedSpeed;  // for a 2 kg body after one 0.02 s step
    } cases[] = {
        {ForceMode::Force, 100.0f, 1.0f},           // 100 N over one step: 2 N s
        {ForceMode::Impulse, 5.0f, 2.5f},           // 5 N s at once
        {ForceMode::Acceleration, 10.0f, 0.2f},     // mass ignored
        {ForceMode::VelocityChange, 3.0f, 3.0f},    // mass ignored
    };
    for (const Case& c : cases) {
        World world;
        // With gravity off and no ground, the tested force is the only thing that can change the
        // velocity.
        const BodyId b = addCrate(world, {0, 0, 0}, {1, 1, 1}, 2, false);
        world.addForce(b, {0, 0, c.amount}, c.mode);
        world.step();
        EXPECT_NEAR(world.velocity(b).z, c.expectedSpeed, 1e-4f) << static_cast<int>(c.mode);
        EXPECT_NEAR(glm::length(world.angularVelocity(b)), 0.0f, 1e-5f);
        // A force lasts one step only.
        world.step();
        EXPECT_NEAR(world.velocity(b).z, c.expectedSpeed, 1e-4f);
    }
}

// The impulse shows in the velocities without a step. Its turning part is the arm crossed with the
// push: (0, 0.5, 0) x (1, 0, 0) = (0, 0, -0.5), so only the Z spin may change.
TEST(Bodies, ForceAtAPointAboveTheCentreAlsoTurnsTheBody) {
    World world;
    const BodyId b = addCrate(world, {0, 0, 0}, {1, 1, 1}, 1, false);
    world.addForceAtPosition(b, {1, 0, 0}, {0, 0.5f, 0}, ForceMode::Impulse);
    EXPECT_NEAR(world.velocity(b).x, 1.0f, 1e-4f);
    // Pushed +X at its top, the box tips about -Z (its top goes ahead of its bottom).
    EXPECT_LT(world.angularVelocity(b).z, -0.1f);
    EXPECT_NEAR(world.angularVelocity(b).x, 0.0f, 1e-5f);
}

// The push is 10 * (1 - d / radius), with d measured to the nearest point of the body, not to its
// centre. At x = 2 the near face is 1.5 m away, giving 10 * (1 - 0.3) = 7. At x = 5.7 the face is
// at 5.2, past the radius, and nothing happens. The upwards modifier lowers the blast point for
// the direction only: from (0, -1, 0) to the face at (1, 0, 0) is a 45 degree push, while the
// strength still uses d = 1 and gives 8.
TEST(Bodies, ExplosionPushesAwayWithLinearFallOffToItsRadius) {
    struct Case {
        const char* name;
        glm::vec3 bodyAt;
        float radius, upwards;
        glm::vec3 expectedVelocity;  // impulse 10 on a 1 kg unit cube
    } cases[] = {
        {"near: closest face 1.5 m of 5", {2, 0, 0}, 5, 0, {7, 0, 0}},
        {"far side of the centre", {-2, 0, 0}, 5, 0, {-7, 0, 0}},
        {"face just inside the radius", {5.4f, 0, 0}, 5, 0, {0.2f, 0, 0}},
        {"face outside the radius", {5.7f, 0, 0}, 5, 0, {0, 0, 0}},
        {"no radius: no fall-off", {50, 0, 0}, 0, 0, {10, 0, 0}},
        {"upwards modifier lifts the push", {1.5f, 0, 0}, 5, 1, {8 * 0.70711f, 8 * 0.70711f, 0}},
        {"explosion inside the body pushes from its centre", {0, -0.3f, 0}, 5, 0, {0, -10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const BodyId b = addCrate(world, c.bodyAt, {1, 1, 1}, 1, false);
        world.addExplosionForce(b, 10, {0, 0, 0}, c.radius, c.upwards, ForceMode::Impulse);
        const glm::vec3 v = world.velocity(b);
        EXPECT_NEAR(v.x, c.expectedVelocity.x, 1e-3f);
        EXPECT_NEAR(v.y, c.expectedVelocity.y, 1e-3f);
        EXPECT_NEAR(v.z, c.expectedVelocity.z, 1e-3f);
    }
}

TEST(Bodies, KinematicAndStaticBodiesIgnoreForcesUntilLetGo) {
    World world;
    const BodyId b = addCrate(world, {0, 10, 0}, {1, 1, 1}, 1);
    world.setKinematic(b, true);
    EXPECT_TRUE(world.isKinematic(b));
    world.addForce(b, {0, 0, 100}, ForceMode::Impulse);
    world.addExplosionForce(b, 100, {0, 9, 0}, 5);
    run(world, 0.5f);
    // Exact equality is meant: neither gravity nor a push may move a kinematic body even slightly.
    EXPECT_EQ(world.position(b), glm::vec3(0, 10, 0));
    EXPECT_EQ(world.velocity(b), glm::vec3(0.0f));

    // Carried elsewhere, then thrown: it starts from where it was put with the given velocity.
    world.setPosition(b, {3, 12, 0});
    world.setKinematic(b, false);
    world.setVelocity(b, {0, 7, 10});
    world.step();
    // The impulse of 100 given along +Z while the body was kinematic was dropped, not saved up;
    // otherwise this 1 kg body would now move at 110.
    EXPECT_NEAR(world.velocity(b).z, 10.0f, 1e-4f);
    EXPECT_NEAR(world.velocity(b).y, 7.0f - 9.81f * kFixedStep, 1e-4f);
    // The step updates velocity first and then moves by the new velocity, so one step covers 10 *
    // 0.02 = 0.2 m.
    EXPECT_NEAR(world.position(b).z, 10.0f * kFixedStep, 1e-4f);
    EXPECT_NEAR(world.position(b).x, 3.0f, 1e-4f);

    const BodyId ground = addGround(world);
    world.addForce(ground, {0, 100, 0}, ForceMode::Impulse);
    world.step();
    EXPECT_EQ(world.position(ground), glm::vec3(0, -0.5f, 0));
}

// No step runs here. The ray starts at the body's old place, so a query that still used the old
// pose could not report the new distance. Half the diagonal of a unit square is 0.70711, which
// puts the near edge at 9.29289.
TEST(Bodies, TeleportIsSeenByQueriesBeforeTheNextStep) {
    World world;
    const BodyId b = addCrate(world, {0, 0, 0}, {1, 1, 1}, 1, false);
    world.setVelocity(b, {1, 0, 0});
    world.setPose(b, {0, 0, 10}, glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)));
    RaycastHit hit;
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_NEAR(hit.distance, 10.0f - 0.70711f, 1e-3f);  // a turned cube shows its edge
    EXPECT_EQ(world.position(b), glm::vec3(0, 0, 10));
}

TEST(Bodies, RestingBodySleepsAndAForceWakesIt) {
    World world;
    addGround(world);
    const BodyId b = addCrate(world, {0, 0.5f, 0}, {1, 1, 1}, 1);
    // The crate starts at its resting height, so the whole run is time spent still, which is what
    // lets a body fall asleep.
    run(world, 4.0f);
    EXPECT_TRUE(world.isSleeping(b));
    world.addForce(b, {0, 5, 0}, ForceMode::Impulse);
    EXPECT_FALSE(world.isSleeping(b));
    world.step();
    // An impulse of 5 on 1 kg gives 5 m/s, less 0.196 for one step of gravity, so the centre rises
    // about 0.096 m to 0.596.
    EXPECT_GT(world.position(b).y, 0.55f);
    world.sleep(b);
    // An explicit sleep takes effect at once, even for a body that is rising in mid-air.
    EXPECT_TRUE(world.isSleeping(b));
    world.wakeUp(b);
    EXPECT_FALSE(world.isSleeping(b));
}

// The physics system leaves a body's transform alone on this answer, so anything that can move the
// body between two looks must make it false.
TEST(Bodies, UnmovedSinceLastLookOnlyWhenNothingMovedTheBodyBetweenLooks) {
    struct Case {
        const char* between;
        std::function<void(World&, BodyId)> act;
        bool unmoved;
    };
    const Case cases[] = {
        {"nothing", [](World&, BodyId) {}, true},
        {"a step asleep", [](World& w, BodyId) { w.step(); }, true},
        {"placed a centimetre up",
         [](World& w, BodyId b) { w.setPosition(b, w.position(b) + glm::vec3(0, 0.01f, 0)); }, false},
        {"rebuilt with a new mass", [](World& w, BodyId b) { w.setMass(b, 2.0f); }, false},
        {"pushed and stepped",
         [](World& w, BodyId b) {
             w.addForce(b, {0, 5, 0}, ForceMode::Impulse);
             w.step();
         },
         false},
        {"pushed, stepped and put to sleep",
         [](World& w, BodyId b) {
             w.addForce(b, {0, 5, 0}, ForceMode::Impulse);
             w.step();
             // The body ends asleep but about 0.1 m higher, so being asleep now is not enough to
             // answer that it has not moved.
             w.sleep(b);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        World world;
        addGround(world);
        const BodyId b = addCrate(world, {0, 0.5f, 0}, {1, 1, 1}, 1);
        run(world, 4.0f);
        ASSERT_TRUE(world.isSleeping(b));
        // This call is also the first look: it answers false and sets the mark that the call after
        // the action is compared with. Removing it would make the cases that expect true fail.
        EXPECT_FALSE(world.unmovedSinceLastLook(b));  // no earlier look to compare with
        c.act(world, b);
        EXPECT_EQ(world.unmovedSinceLastLook(b), c.unmoved);
    }
}

TEST(Bodies, LayerMatrixDecidesWhichLayersCollide) {
    constexpr int kDebris = 8;
    World world;
    addGround(world);
    const BodyId debris = addCrate(world, {0, 2, 0}, {1, 1, 1}, 1, true, kDebris);
    const BodyId crate = addCrate(world, {3, 2, 0}, {1, 1, 1}, 1, true, kDefaultLayer);
    // Set after the bodies exist, the rule still applies to them. The pair is given here in one
    // order and asked for in the other, so the matrix has to be symmetric.
    world.setLayerCollision(kDebris, kDefaultLayer, false);
    EXPECT_FALSE(world.layersCollide(kDefaultLayer, kDebris));
    EXPECT_TRUE(world.layersCollide(kDebris, kDebris));
    run(world, 1.5f);
    // Free fall over 75 steps takes the debris to about -9.2, far below the ground's underside at
    // -1. The crate stands 3 m aside, so the two do not touch.
    EXPECT_LT(world.position(debris).y, -2.0f);  // fell through
    EXPECT_NEAR(world.position(crate).y, 0.5f, 0.02f);
}

TEST(Bodies, DragSlowsByTheAuthoredFactorPerStep) {
    World world;
    const BodyId b = addCrate(world, {0, 0, 0}, {1, 1, 1}, 1, false);
    world.setDrag(b, 5.0f, 0.05f);
    world.setVelocity(b, {10, 0, 0});
    world.step();
    // Drag divides the speed by 1 + drag * step: 10 / 1.1 = 9.0909. Multiplying by 1 - 0.1 would
    // give 9.0, well outside the tolerance.
    EXPECT_NEAR(world.velocity(b).x, 10.0f / (1.0f + 5.0f * kFixedStep), 1e-3f);
}

TEST(Bodies, CompoundBodyFallsAsOnePiece) {
    World world;
    addGround(world);
    BodyDesc car;
    car.type = BodyType::Dynamic;
    car.position = {0, 3, 0};
    car.mass = 800;
    const BodyId body = world.createBody(car);
    for (float x : {-1.0f, 1.0f}) {
        ColliderDesc side;
        side.size = {1, 1, 3};
        // The two equal boxes put the centre of mass at y = 0.5 above the body's origin. position
        // must report the origin, so the resting height is 0 and not 0.5.
        side.center = {x, 0.5f, 0};
        world.addCollider(body, side);
    }
    run(world, 3.0f);
    // The origin sits at the bottom of both boxes, which rest on the ground.
    EXPECT_NEAR(world.position(body).y, 0.0f, 0.03f);
    EXPECT_NEAR(world.position(body).x, 0.0f, 0.01f);
}

TEST(Bodies, SmallFastBodyDoesNotPassThroughAThinWall) {
    World world;
    BodyDesc w;
    w.position = {3, 0, 0};
    const BodyId wall = world.createBody(w);
    ColliderDesc slab;
    slab.size = {0.05f, 4, 4};
    world.addCollider(wall, slab);
    BodyDesc g;
    g.type = BodyType::Dynamic;
    g.useGravity = false;
    g.mass = 0.3f;
    const BodyId grenade = world.createBody(g);
    ColliderDesc ball;
    ball.type = ShapeType::Sphere;
    ball.radius = 0.05f;
    world.addCollider(grenade, ball);
    // Unhindered, the ball's centre would go 0, 1.2, 2.4, 3.6 and never overlap the wall at the
    // end of a step, so only a check along the path can stop it.
    world.setVelocity(grenade, {60, 0, 0});  // 1.2 m a step against a 5 cm wall
    run(world, 0.5f);
    EXPECT_LT(world.position(grenade).x, 3.0f);
}

// After destroyBody the old handle may still be used: writes and a second destroy do nothing,
// reads give zero, and addCollider returns an invalid id and logs. The capture has to exist before
// that call to catch the message.
TEST(Bodies, StaleHandlesAreIgnored) {
    World world;
    const BodyId b = addCrate(world, {0, 0, 0}, {1, 1, 1}, 1);
    world.destroyBody(b);
    world.addForce(b, {1, 0, 0});
    world.setVelocity(b, {1, 0, 0});
    world.setPose(b, {1, 1, 1}, glm::quat(1, 0, 0, 0));
    world.destroyBody(b);
    EXPECT_EQ(world.position(b), glm::vec3(0.0f));
    rt::LogCapture log;
    EXPECT_FALSE(world.addCollider(b, ColliderDesc{}).valid());
    EXPECT_TRUE(log.contains("Physics: a collider was added to a body that no longer exists."));
    world.step();
}

}  // namespace

namespace {

// The top face is again at y = 0. Materials are written as name, friction, bounciness.
BodyId addSurface(World& world, PhysicMaterial material) {
    BodyDesc g;
    g.position = {0, -0.5f, 0};
    const BodyId id = world.createBody(g);
    ColliderDesc box;
    box.size = {200, 1, 200};
    box.material = std::move(material);
    world.addCollider(id, box);
    return id;
}

// Highest point of a ball's bottom after its first bounce, dropped from 1.5 m.
float reboundPeak(float ball, float ground) {
    World world;
    addSurface(world, {"Ground", 0.6f, ground});
    BodyDesc b;
    b.type = BodyType::Dynamic;
    b.position = {0, 2.0f, 0};
    const BodyId id = world.createBody(b);
    ColliderDesc sphere;
    sphere.type = ShapeType::Sphere;
    sphere.radius = 0.5f;
    sphere.material = {"Rubber", 0.6f, ball};
    world.addCollider(id, sphere);
    bool bounced = false;
    float peak = 0.0f;
    // The loop ends at the top of the first bounce, when the speed turns downward again. A ball
    // that does not bounce may never get there, so 150 steps, or 3 s, is the limit; the fall
    // itself takes about 0.55 s.
    for (int i = 0; i < 150; ++i) {
        world.step();
        if (world.velocity(id).y > 0.0f) bounced = true;
        if (bounced) peak = std::max(peak, world.position(id).y - 0.5f);
        if (bounced && world.velocity(id).y < 0.0f) break;
    }
    return peak;
}

TEST(Materials, BouncinessOfBothSurfacesDecidesTheRebound) {
    const float dead = reboundPeak(0.0f, 0.0f);
    const float soft = reboundPeak(0.4f, 0.4f);
    const float lively = reboundPeak(0.8f, 0.8f);
    const float mixed = reboundPeak(1.0f, 0.6f);  // averages to the same 0.8
    EXPECT_LT(dead, 0.02f);
    EXPECT_GT(soft, dead + 0.05f);
    EXPECT_GT(lively, soft + 0.1f);
    // The narrow tolerance tells averaging from other ways to combine: a product would give 0.6
    // for the mixed pair against 0.64 for the equal one, lowering the ideal peak by about 12
    // percent.
    EXPECT_NEAR(mixed, lively, 0.02f * lively);
    // Bullet detects the contact a little before the touch and loses some of the rebound: the
    // ideal would be 0.8^2 x 1.5 m = 0.96 m.
    EXPECT_GT(lively, 0.5f);
    EXPECT_LT(lively, 0.97f);
}

// A box sliding at speed v stops after v^2 / (2 * mu * g), with mu the average of both frictions.
// For 0.6 on 0.6 that is 16 / 11.77 = 1.36 m. With 0 on 0.6, mu is 0.3 and the distance 2.72 m,
// whereas a product would be 0 and the box would not stop.
TEST(Materials, FrictionOfBothSurfacesDecidesHowFarABoxSlides) {
    struct Case {
        float box, ground;
    } cases[] = {{0.6f, 0.6f}, {0.0f, 0.6f}, {0.2f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box << " on " << c.ground);
        World world;
        addSurface(world, {"Ground", c.ground, 0.0f});
        BodyDesc b;
        b.type = BodyType::Dynamic;
        b.position = {0, 0.5f, 0};
        const BodyId box = world.createBody(b);
        ColliderDesc cube;
        cube.material = {"Crate", c.box, 0.0f};
        world.addCollider(box, cube);
        world.step();
        world.setVelocity(box, {4, 0, 0});
        // The longest slide, at mu = 0.2, lasts 4 / (0.2 * 9.81) = 2.04 s, so after 4 s the
        // position read is the final one.
        run(world, 4.0f);
        const float mu = (c.box + c.ground) * 0.5f;
        EXPECT_NEAR(world.position(box).x, 16.0f / (2 * mu * 9.81f), 0.15f * 16.0f / (2 * mu * 9.81f));
    }
}

}  // namespace
