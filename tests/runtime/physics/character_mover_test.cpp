/*
 * Drives a CharacterMover through small worlds built for each test and checks where it ends up,
 * what it reports and how it meets other bodies. A scene supplies the ground, walls and ramps, a
 * walker turns a horizontal velocity into per-frame moves with gravity, and the assertions read
 * the mover's position, velocity, flags and grounded state after those moves. Grounded state feeds
 * back into the next frame's fall speed, so frames depend on the ones before. The later tests also
 * step the world, which is what yields the contact and trigger events they look for.
 */
#include "runtime/physics/character_mover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace rt::physics;

namespace {

// The gap the mover keeps to surfaces, in metres. Expected positions are written in terms of it:
// at rest on ground at y = 0 the feet are at y = 0.08, and a wall face at 2 stops a 0.5 m radius
// at 2 - 0.5 - 0.08 = 1.42.
constexpr float kSkin = 0.08f;

// A world of its own for each test or case, so bodies from one cannot disturb another. Movers take
// a reference to the world, so the scene has to be declared before them and outlive them.
struct MoverScene {
    World world;

    // The slab is 1 m thick and centred at y = -0.5, which puts its top at exactly y = 0. It
    // reaches 100 m from the origin along X and Z.
    MoverScene() { addBox({0, -0.5f, 0}, {200, 1, 200}); }

    // Sizes are full extents, not half extents: a wall centred at z = 2.5 with a depth of 1 has
    // its near face at z = 2.
    BodyId addBox(glm::vec3 center, glm::vec3 size, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
        BodyDesc b;
        b.position = center;
        b.rotation = rotation;
        const BodyId id = world.createBody(b);
        ColliderDesc box;
        box.size = size;
        world.addCollider(id, box);
        return id;
    }

    // A ramp rising along +X from the ground at x = 2, 10 m wide, up to 10 m high.
    void addRamp(float degrees) {
        // The horizontal length that gains 10 m of height: about 17.3 m at 30 degrees, 8.4 m at
        // 50. The angle must be above zero, because a flat ramp would divide by zero.
        const float run = 10.0f / std::tan(glm::radians(degrees));
        const BodyId id = world.createBody({});
        ColliderDesc mesh;
        mesh.type = ShapeType::Mesh;
        // The ramp is a single sheet without thickness, its vertices given in world coordinates
        // because the body keeps its default pose.
        mesh.vertices = {{2, 0, -5}, {2, 0, 5}, {2 + run, 10, 5}, {2 + run, 10, -5}};
        // Both triangles are wound so that their edge cross products point up and back towards -X,
        // the side the character walks on. Reversing the order would turn the surface to face the
        // ground.
        mesh.indices = {0, 1, 2, 0, 2, 3};
        world.addCollider(id, mesh);
    }

    // With the centre at half the height, the capsule's lowest point coincides with the mover's
    // position, so position().y reads as the height of the feet. Tests that change the height
    // change the centre with it to keep this true.
    static CharacterMoverDesc desc() {
        CharacterMoverDesc d;
        d.height = 2.0f;
        d.radius = 0.5f;
        d.center = {0, 1, 0};
        d.stepOffset = 0.4f;
        d.slopeLimit = 45.0f;
        d.skinWidth = kSkin;
        return d;
    }
};

// Moves like the player does: pressed to the ground while grounded, falling otherwise.
struct Walker {
    // Held by reference, so the mover must outlive the walker and tests can read the same mover
    // directly.
    CharacterMover& mover;
    // Downward speed in m/s, positive when falling. The value 50 doubles as the mark that the
    // previous frame began on the ground.
    float fall = 0.0f;
    int groundedFrames = 0;
    int frames = 0;

    void frame(glm::vec3 horizontalVelocity, float dt) {
        // On the ground the push is a constant 50 m/s, about 0.83 m per frame at 60 fps. On the
        // first frame after losing the ground the 50 is swapped for 1.2 before gravity is added,
        // giving about 1.36 m/s; without that swap a walk off a ledge would start at 50 m/s. The
        // exact comparison works because 50 is assigned, not computed.
        fall = mover.isGrounded() ? 50.0f : (fall == 50.0f ? 1.2f : fall) + 9.81f * dt;
        mover.move(horizontalVelocity * dt + glm::vec3(0, -fall * dt, 0), dt);
        // Counts the state after the move, so groundedFrames equals frames only if each move since
        // the last reset ended on the ground.
        groundedFrames += mover.isGrounded();
        ++frames;
    }
    void walk(glm::vec3 velocity, float seconds, float fps) {
        // Rounded to whole frames instead of truncated, so a product falling just short of a whole
        // number does not lose a frame: 0.2 s at 144 fps is 28.8 and becomes 29.
        const int n = static_cast<int>(std::lround(seconds * fps));
        for (int i = 0; i < n; ++i) frame(velocity, 1.0f / fps);
    }
};

TEST(CharacterMover, WalksOnFlatGroundAtTheCommandedSpeedAtAnyFrameRate) {
    for (float fps : {30.0f, 60.0f, 144.0f}) {
        SCOPED_TRACE(fps);
        MoverScene s;
        CharacterMover mover(s.world, MoverScene::desc(), {0, 0.2f, 0});
        Walker w{mover};
        w.walk({0, 0, 0}, 0.2f, fps);  // settle onto the ground
        EXPECT_TRUE(mover.isGrounded());
        EXPECT_NEAR(mover.position().y, kSkin, 0.01f);
        const glm::vec3 start = mover.position();
        // The settling frames begin in the air, 0.2 m up, so they are dropped from the counts
        // before the walk. Otherwise the equality of the two counts below could not hold.
        w.groundedFrames = w.frames = 0;
        w.walk({4, 0, 0}, 2.0f, fps);
        EXPECT_NEAR(mover.position().x - start.x, 8.0f, 0.01f);
        EXPECT_NEAR(mover.position().z, 0.0f, 1e-4f);
        EXPECT_NEAR(mover.position().y, kSkin, 0.01f);
        EXPECT_NEAR(mover.velocity().x, 4.0f, 1e-3f);
        // Each frame asks for 50 m/s downwards, yet the reported velocity is level: it reflects
        // the distance covered, not the motion requested.
        EXPECT_NEAR(mover.velocity().y, 0.0f, 1e-3f);
        EXPECT_EQ(w.groundedFrames, w.frames);
        // Compared for equality and not with a bit test, so a stray side contact with the flat
        // ground fails too.
        EXPECT_EQ(mover.collisionFlags(), kCollidedBelow);
    }
}

TEST(CharacterMover, StandsStillWithoutJitterOnFlatGroundAndOnAWalkableSlope) {
    struct Case {
        const char* name;
        float slope;
        glm::vec3 start;
    } cases[] = {
        {"flat", 0.0f, {0, 0.2f, 0}},
        {"30 degree slope", 30.0f, {5, 2.2f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoverScene s;
        // The flat case must skip the ramp, since addRamp divides by the tangent of the angle. For
        // the 30 degree case the surface at x = 5 is 3 * tan(30) = 1.73 m high, so the start at
        // 2.2 m is clear above it.
        if (c.slope > 0) s.addRamp(c.slope);
        CharacterMover mover(s.world, MoverScene::desc(), c.start);
        Walker w{mover};
        w.walk({0, 0, 0}, 0.5f, 60);
        ASSERT_TRUE(mover.isGrounded());
        const glm::vec3 rest = mover.position();
        float worst = 0.0f;
        for (int i = 0; i < 300; ++i) {
            w.frame({0, 0, 0}, 1.0f / 60.0f);
            // Measured against one fixed resting point over 300 frames, not from frame to frame,
            // so a slow creep adds up and shows as well as a jitter does.
            worst = std::max(worst, glm::length(mover.position() - rest));
            ASSERT_TRUE(mover.isGrounded()) << i;
        }
        EXPECT_LT(worst, 1e-4f);
        EXPECT_LT(glm::length(mover.velocity()), 1e-2f);
    }
}

TEST(CharacterMover, SlidesAlongAWallKeepingTheTangentialPart) {
    // A wall along X whose face is at z = 2; the walk heads 30 degrees into it.
    MoverScene s;
    s.addBox({0, 1.5f, 2.5f}, {100, 3, 1});
    CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
    Walker w{mover};
    const float speed = 4.0f;
    // 4 m/s at 30 degrees splits into about 3.46 m/s along the wall and 2 m/s into it. The
    // distance to cover is 1.42 m, hence the 0.7 s below.
    const glm::vec3 v(speed * std::cos(glm::radians(30.0f)), 0, speed * std::sin(glm::radians(30.0f)));
    w.walk(v, 1.5f, 60);  // reaches the wall after about 0.7 s
    ASSERT_NEAR(mover.position().z, 2.0f - 0.5f - kSkin, 0.02f);
    const glm::vec3 before = mover.position();
    w.walk(v, 1.0f, 60);
    // The second walk lasts exactly one second, so the distance along X equals v.x in number.
    // Losing speed to the wall would shorten it.
    EXPECT_NEAR(mover.position().x - before.x, v.x, 0.01f);
    EXPECT_NEAR(mover.position().z, before.z, 1e-3f);
    EXPECT_NEAR(mover.position().y, before.y, 1e-3f);
    // A bit test, because the ground contact sets its own flag in the same move.
    EXPECT_TRUE(mover.collisionFlags() & kCollidedSides);
    EXPECT_TRUE(mover.isGrounded());
    EXPECT_NEAR(mover.velocity().z, 0.0f, 0.01f);
}

TEST(CharacterMover, RestsInAnInsideCornerWithoutJitter) {
    MoverScene s;
    s.addBox({0, 1.5f, 2.5f}, {100, 3, 1});  // face at z = 2
    s.addBox({2.5f, 1.5f, 0}, {1, 3, 100});  // face at x = 2
    CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
    Walker w{mover};
    // Each wall is 1.42 m away and approached at 3 m/s, so both are reached after about half a
    // second; the remaining second lets the corner settle before it is taken as the reference.
    w.walk({3, 0, 3}, 1.5f, 60);
    const glm::vec3 corner = mover.position();
    EXPECT_NEAR(corner.x, 2.0f - 0.5f - kSkin, 0.03f);
    EXPECT_NEAR(corner.z, 2.0f - 0.5f - kSkin, 0.03f);
    float worst = 0.0f;
    for (int i = 0; i < 120; ++i) {
        w.frame({3, 0, 3}, 1.0f / 60.0f);
        // Pushing on into both walls for two more seconds must not make the mover hop between
        // them. Comparing with the fixed corner catches drift as well as hopping.
        worst = std::max(worst, glm::length(mover.position() - corner));
    }
    EXPECT_LT(worst, 2e-3f);
    EXPECT_TRUE(mover.isGrounded());
    EXPECT_TRUE(mover.collisionFlags() & kCollidedSides);
}

TEST(CharacterMover, ClimbsStepsUpToItsStepOffset) {
    struct Case {
        // The offset varies as well as the height: the same 0.3 m step is climbed with an offset
        // of 0.4 and blocks with an offset of 0, and a 0.6 m step is climbed once the offset is
        // 0.7.
        float stepHeight, stepOffset;
        bool climbs;
        float fps;
    } cases[] = {
        {0.3f, 0.4f, true, 60},  {0.3f, 0.4f, true, 30},   {0.3f, 0.4f, true, 144},
        {0.6f, 0.4f, false, 60}, {0.6f, 0.4f, false, 144}, {0.3f, 0.0f, false, 60},
        {0.6f, 0.7f, true, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.stepHeight << " offset " << c.stepOffset << " at " << c.fps);
        MoverScene s;
        // Centred at half its height so that it stands on the ground with its top at stepHeight;
        // 20 m long around x = 12, it spans x = 2 to 22 and the walk cannot run off its far end.
        s.addBox({12, c.stepHeight * 0.5f, 0}, {20, c.stepHeight, 20});  // from x = 2 on
        CharacterMoverDesc d = MoverScene::desc();
        d.stepOffset = c.stepOffset;
        CharacterMover mover(s.world, d, {0, kSkin, 0});
        Walker w{mover};
        w.walk({4, 0, 0}, 2.0f, c.fps);
        if (c.climbs) {
            // An unhindered walk would cover 8 m. Passing 6 leaves some slack for the climb but is
            // well beyond the rim at x = 2.
            EXPECT_GT(mover.position().x, 6.0f);
            EXPECT_NEAR(mover.position().y, c.stepHeight + kSkin, 0.01f);
        } else {
            // Held at the face; the rounded bottom gets a little nearer to a low rim.
            EXPECT_LT(mover.position().x, 1.6f);
            // The lower bound, 1.34, makes sure the mover did reach the step and was not stopped
            // or thrown back before it.
            EXPECT_GT(mover.position().x, 2.0f - 0.5f - 2 * kSkin);
            EXPECT_NEAR(mover.position().y, kSkin, 0.01f);
            EXPECT_TRUE(mover.collisionFlags() & kCollidedSides);
        }
        EXPECT_TRUE(mover.isGrounded());
    }
}

TEST(CharacterMover, ClimbsWalkableSlopesButNotSteeperOnes) {
    struct Case {
        float degrees;
        bool climbs;
    } cases[] = {{20.0f, true}, {30.0f, true}, {40.0f, true}, {50.0f, false}, {60.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        MoverScene s;
        s.addRamp(c.degrees);
        CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
        Walker w{mover};
        // The slope limit in desc() is 45 degrees, so the cases lie on both sides of it. Six
        // metres of walking brings a climber to about x = 6, where even the 20 degree ramp is 4 *
        // tan(20) = 1.46 m high, above the 1 m asked for below.
        w.walk({3, 0, 0}, 2.0f, 60);
        if (c.climbs) {
            // Up the ramp at the commanded horizontal speed, the height following the slope.
            EXPECT_GT(mover.position().y, 1.0f);
            EXPECT_GT(mover.position().x, 4.0f);
            EXPECT_TRUE(mover.isGrounded());
            const glm::vec3 before = mover.position();
            w.walk({3, 0, 0}, 0.5f, 60);
            // Measured once the mover is on the ramp, so the start on flat ground does not blur
            // it. Half a second at 3 m/s gives 1.5 m of horizontal travel whatever the slope, with
            // the climb added on top: about 0.87 m at 30 degrees.
            EXPECT_NEAR(mover.position().x - before.x, 1.5f, 0.02f);
            EXPECT_NEAR(mover.position().y - before.y, 1.5f * std::tan(glm::radians(c.degrees)), 0.02f);
        } else {
            // A slope over the limit acts as a wall: the feet stay near the ground and the centre
            // short of the foot of the ramp.
            EXPECT_LT(mover.position().y, 0.2f);
            EXPECT_LT(mover.position().x, 2.0f);
        }
    }
}

TEST(CharacterMover, LosesTheGroundOffALedgeAndFalls) {
    MoverScene s;
    s.addBox({-3, 1, 0}, {8, 2, 8});  // a platform 2 m high reaching to x = 1
    CharacterMover mover(s.world, MoverScene::desc(), {0, 2 + kSkin, 0});
    Walker w{mover};
    w.walk({0, 0, 0}, 0.1f, 60);
    ASSERT_TRUE(mover.isGrounded());
    ASSERT_NEAR(mover.position().y, 2 + kSkin, 0.01f);
    int airborne = 0;
    float lowestVelocity = 0.0f;
    // Two seconds at 3 m/s, enough to leave the edge at x = 1 and land. From 1.2 m/s the 2 m drop
    // takes roughly half a second, about 30 frames, and ends above 6 m/s, so the limits below
    // leave a wide margin.
    for (int i = 0; i < 120; ++i) {
        w.frame({3, 0, 0}, 1.0f / 60.0f);
        airborne += !mover.isGrounded();
        lowestVelocity = std::min(lowestVelocity, mover.velocity().y);
    }
    EXPECT_GT(airborne, 10);           // fell for a while
    EXPECT_LT(lowestVelocity, -3.0f);  // picking up speed
    EXPECT_TRUE(mover.isGrounded());   // and landed on the ground below
    EXPECT_NEAR(mover.position().y, kSkin, 0.01f);
    EXPECT_GT(mover.position().x, 2.0f);
}

TEST(CharacterMover, SnapsToTheGroundWalkingDownSlopesAndSmallSteps) {
    // Only a small downward push, as an enemy's (1 m/s): the snap keeps it on the ground where
    // the ground drops faster than that.
    {
        MoverScene s;
        s.addBox({-3, 0.15f, 0}, {8, 0.3f, 8});  // a 0.3 m step down at x = 1
        CharacterMover mover(s.world, MoverScene::desc(), {0, 0.3f + kSkin, 0});
        int airborne = 0;
        // Brings the mover into contact with the platform before counting, because a fresh mover
        // has not made a move from which to know its ground.
        mover.move({0, -0.01f, 0}, 1.0f / 60);
        for (int i = 0; i < 60; ++i) {
            // Moved directly and not through a Walker, whose 50 m/s push would reach the lower
            // ground by itself. Here the push is about 0.017 m per frame, so the 0.3 m step would
            // take 18 frames without the snap and show as airborne.
            mover.move(glm::vec3(3, -1, 0) / 60.0f, 1.0f / 60);
            airborne += !mover.isGrounded();
        }
        EXPECT_EQ(airborne, 0);
        EXPECT_NEAR(mover.position().y, kSkin, 0.01f);
    }
    {
        MoverScene s;
        s.addRamp(30.0f);  // drops 1.7 m for every 3 m walked down it
        CharacterMover mover(s.world, MoverScene::desc(), {10, 6, 0});
        // Lowered in steps of 0.1 m until it touches, from a start about 1.4 m above the ramp
        // surface at x = 10. The loop is bounded so that a mover which does not land fails the
        // assertion instead of hanging.
        for (int i = 0; i < 60 && !mover.isGrounded(); ++i) mover.move({0, -0.1f, 0}, 1.0f / 60);
        ASSERT_TRUE(mover.isGrounded());
        int airborne = 0;
        for (int i = 0; i < 90; ++i) {
            // Each frame goes 0.05 m forward, for which the ramp falls about 0.029 m, more than
            // the 0.017 m of downward push.
            mover.move(glm::vec3(-3, -1, 0) / 60.0f, 1.0f / 60);
            airborne += !mover.isGrounded();
        }
        EXPECT_EQ(airborne, 0);
        // 1.5 s at 3 m/s is 4.5 m, ending at x = 5.5, still on the ramp, whose foot is at x = 2.
        // The snap must not add to or take from the horizontal travel.
        EXPECT_NEAR(mover.position().x, 10 - 4.5f, 0.02f);
    }
}

TEST(CharacterMover, NeverTunnelsThroughAThinWall) {
    struct Case {
        float speed, fps;
        glm::vec3 direction;
    } cases[] = {
        {100, 30, {1, 0, 0}}, {100, 60, {1, 0, 0}}, {100, 144, {1, 0, 0}},
        {300, 30, {1, 0, 0}}, {100, 30, {1, 0, 0.3f}}, {60, 144, {1, 0.2f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s at " << c.fps << " fps");
        MoverScene s;
        // The wall is 40 m high and 200 m wide, so the cases that head sideways or upwards cannot
        // get past it by going round or over.
        s.addBox({3, 20, 0}, {0.05f, 40, 200});  // 5 cm thick, face at x = 2.975
        CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
        Walker w{mover};
        // The direction is normalized so that speed is the length of the whole velocity. At 100
        // m/s and 30 fps one move is 3.33 m, enough to go from the start to beyond the 5 cm wall,
        // and 10 m at 300 m/s; testing the end point alone would miss it.
        w.walk(glm::normalize(c.direction) * c.speed, 1.0f, c.fps);
        EXPECT_LT(mover.position().x, 2.975f - 0.5f);
        EXPECT_GT(mover.position().x, 2.975f - 0.5f - 2 * kSkin);
    }
}

TEST(CharacterMover, CrouchedCapsuleFitsUnderALowCeiling) {
    MoverScene s;
    s.addBox({5, 2.0f, 0}, {4, 1, 10});  // underside at 1.5 m, from x = 3 to 7
    CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
    Walker w{mover};
    w.walk({4, 0, 0}, 1.5f, 60);
    EXPECT_NEAR(mover.position().x, 3.0f - 0.5f - kSkin, 0.03f);  // blocked while standing
    const float x = mover.position().x;
    // Aimed across the mover at 1.4 m height. At x = 2.42 the ray passes beside the ceiling block,
    // which begins at x = 3, so a hit can only be the capsule.
    EXPECT_TRUE(s.world.raycast({x, 1.4f, 10}, {0, 0, -1}, 20, nullptr));
    mover.setHeight(1.2f);
    // The centre goes down together with the height, to half of it. Left at 1 m, a 1.2 m capsule
    // would span 0.4 to 1.6 m above the position, with its feet off the ground and its head over
    // the 1.5 m underside.
    mover.setCenter({0, 0.6f, 0});
    // The top is now at 1.28 m. The query sees the new shape at once, with no move or world step
    // in between.
    EXPECT_FALSE(s.world.raycast({x, 1.4f, 10}, {0, 0, -1}, 20, nullptr));  // the head is lower
    w.walk({4, 0, 0}, 1.5f, 60);
    EXPECT_GT(mover.position().x, 6.0f);
    EXPECT_NEAR(mover.position().y, kSkin, 0.01f);
    EXPECT_TRUE(mover.isGrounded());
}

TEST(CharacterMover, JumpingIntoACeilingReportsAbove) {
    MoverScene s;
    s.addBox({0, 3.0f, 0}, {10, 1, 10});  // underside at 2.5 m
    CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
    const unsigned flags = mover.move({0, 1.0f, 0}, 0.02f);
    EXPECT_TRUE(flags & kCollidedAbove);
    EXPECT_FALSE(mover.isGrounded());
    // Standing, the top is at 2.08 m; it stops a skin below the ceiling, at 2.42 m, which puts the
    // feet at 0.42.
    EXPECT_NEAR(mover.position().y, 0.5f - kSkin, 0.01f);
    // The rise was cut from 1 m to 0.34 m, so the velocity is 0.34 / 0.02 = 17 m/s and not the 50
    // asked for.
    EXPECT_NEAR(mover.velocity().y, (0.5f - 2 * kSkin) / 0.02f, 0.5f);
}

TEST(CharacterMover, CollisionDetectionOffMovesFreelyAndLetsBodiesThrough) {
    MoverScene s;
    // Stands across the path from x = 2.75 to 3.25, so a move of the full 5 m shows that it was
    // ignored.
    s.addBox({3, 2, 0}, {0.5f, 4, 20});
    CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
    BodyDesc crate;
    crate.type = BodyType::Dynamic;
    crate.position = {0, 3, 0};
    const BodyId box = s.world.createBody(crate);
    s.world.addCollider(box, ColliderDesc{});

    mover.setDetectCollisions(false);
    mover.move({5, 0, 0}, 0.1f);
    EXPECT_NEAR(mover.position().x, 5.0f, 1e-5f);
    EXPECT_FALSE(mover.isGrounded());
    // Puts the capsule back under the crate, so the crate's fall has to go through it.
    mover.setPosition({0, kSkin, 0});
    for (int i = 0; i < 100; ++i) s.world.step();
    EXPECT_NEAR(s.world.position(box).y, 0.5f, 0.02f);  // fell through the capsule to the ground
    // Still seen by rays, so aiming at the player still finds it.
    RaycastHit hit;
    // At 1.5 m the ray passes over the crate, whose top is at 1 m on the ground, and meets the
    // capsule, which shares its spot.
    ASSERT_TRUE(s.world.raycast({0, 1.5f, -5}, {0, 0, 1}, 20, &hit));
    EXPECT_EQ(hit.body, mover.body());

    mover.setDetectCollisions(true);
    s.world.setPose(box, {0, 3, 0}, glm::quat(1, 0, 0, 0));
    for (int i = 0; i < 25; ++i) s.world.step();
    // Resting on the capsule puts the crate's centre near 2.58 m, and on the ground at 0.5 m, so 2
    // m tells the two apart.
    EXPECT_GT(s.world.position(box).y, 2.0f);  // stopped by the capsule's top again
}

TEST(CharacterMover, DisabledMoverLeavesTheWorldAndDoesNotMove) {
    MoverScene s;
    CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
    ASSERT_TRUE(s.world.raycast({0, 1, -5}, {0, 0, 1}, 20, nullptr));
    mover.setEnabled(false);
    EXPECT_FALSE(s.world.raycast({0, 1, -5}, {0, 0, 1}, 20, nullptr));
    // A disabled mover reports no collisions and ignores the motion instead of applying it
    // unchecked, unlike one with collision detection turned off.
    EXPECT_EQ(mover.move({1, 0, 0}, 0.02f), kCollidedNone);
    EXPECT_NEAR(glm::length(mover.position() - glm::vec3(0, kSkin, 0)), 0.0f, 1e-6f);
    mover.setEnabled(true);
    EXPECT_TRUE(s.world.raycast({0, 1, -5}, {0, 0, 1}, 20, nullptr));
}

TEST(CharacterMover, PushedOutWhenSomethingAppearsInsideIt) {
    MoverScene s;
    CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
    s.addBox({0.7f, 1, 0}, {0.5f, 2, 2});  // overlaps the capsule's right side by 0.05 m
    // The move itself has no sideways part, so any change in x comes from being pushed out. The
    // box face is at x = 0.45, and a radius of 0.5 fits only from x = -0.05 on.
    mover.move({0, -0.1f, 0}, 0.02f);
    EXPECT_LT(mover.position().x, -0.05f + 1e-3f);
    // Walking back into it is still blocked, away from it is free.
    mover.move({0.5f, 0, 0}, 0.02f);
    EXPECT_LT(mover.position().x, -0.05f + 1e-3f);
    mover.move({-0.5f, 0, 0}, 0.02f);
    // Starting from about -0.05, a step of 0.5 m away from the box passes -0.5 only if hardly any
    // of it is held back.
    EXPECT_LT(mover.position().x, -0.5f);
}

}  // namespace

namespace {

// Looks for an event of one phase between two bodies, named by the handles the tests assigned.
// Which of the two comes first in an event is left open, so both orders match.
bool sawEvent(const std::vector<ContactEvent>& events, EventPhase phase, std::uint64_t a, std::uint64_t b) {
    for (const ContactEvent& e : events)
        if (e.phase == phase && ((e.bodyHandleA == a && e.bodyHandleB == b) || (e.bodyHandleA == b && e.bodyHandleB == a)))
            return true;
    return false;
}

TEST(CharacterMover, WalksThroughTriggersAndReportsEnteringAndLeaving) {
    MoverScene s;
    BodyDesc zone;
    zone.position = {3, 1, 0};
    zone.userHandle = 77;
    const BodyId pickup = s.world.createBody(zone);
    ColliderDesc box;
    box.size = {1, 2, 4};
    box.isTrigger = true;
    s.world.addCollider(pickup, box);
    CharacterMoverDesc d = MoverScene::desc();
    d.bodyHandle = 5;
    CharacterMover mover(s.world, d, {0, kSkin, 0});
    Walker w{mover};
    bool entered = false, left = false;
    for (int i = 0; i < 120; ++i) {
        w.frame({4, 0, 0}, 1.0f / 60.0f);
        s.world.step(1.0f / 60.0f);
        // The events are read after each step and gathered over the whole walk, since entering and
        // leaving happen in different steps. The zone spans x = 2.5 to 3.5, and the 8 m walk
        // passes right through it.
        entered |= sawEvent(s.world.triggerEvents(), EventPhase::Begin, 77, 5);
        left |= sawEvent(s.world.triggerEvents(), EventPhase::End, 77, 5);
    }
    EXPECT_TRUE(entered);
    EXPECT_TRUE(left);
    EXPECT_GT(mover.position().x, 7.0f);  // never held back by the trigger
}

TEST(CharacterMover, BodyRunningIntoTheCapsuleReportsAContact) {
    MoverScene s;
    CharacterMoverDesc d = MoverScene::desc();
    d.bodyHandle = 5;
    CharacterMover mover(s.world, d, {0, kSkin, 0});
    BodyDesc car;
    car.type = BodyType::Dynamic;
    // The box's front is at x = -3 and the capsule's side at -0.5, so there are 2.5 m to cover at
    // 10 m/s. Its underside starts 0.1 m above the ground.
    car.position = {-4, 0.6f, 0};
    car.mass = 800;
    car.userHandle = 88;
    const BodyId body = s.world.createBody(car);
    ColliderDesc hull;
    hull.size = {2, 1, 2};
    s.world.addCollider(body, hull);
    s.world.setVelocity(body, {10, 0, 0});
    bool hit = false;
    for (int i = 0; i < 30 && !hit; ++i) {
        s.world.step();
        hit = sawEvent(s.world.contactEvents(), EventPhase::Begin, 88, 5);
    }
    EXPECT_TRUE(hit);
}

}  // namespace

namespace {

// A car-like body along +x: one box, or a hull with a cabin on it (a compound), without gravity
// so that only its velocity moves it.
BodyId addCar(MoverScene& s, glm::vec3 at, bool compound, std::uint64_t handle) {
    BodyDesc car;
    car.type = BodyType::Dynamic;
    car.position = at;
    car.mass = 1200;
    car.useGravity = false;
    car.userHandle = handle;
    const BodyId body = s.world.createBody(car);
    ColliderDesc hull;
    hull.size = {4.2f, 0.5f, 1.8f};
    s.world.addCollider(body, hull);
    if (compound) {
        ColliderDesc cabin;
        cabin.size = {2.2f, 0.6f, 1.6f};
        // In body space the cabin spans 0.25 to 0.85 m in height, sitting flush on the hull, and
        // its front is at 0.9 m against the hull's 2.1. The hull therefore meets a character
        // first.
        cabin.center = {-0.2f, 0.55f, 0};
        s.world.addCollider(body, cabin);
    }
    return body;
}

// The mover keeps its skin gap to everything, and a standing character is pushed out of whatever
// comes into it before the next step: a body driven into it meets it only at that gap.
TEST(CharacterMover, ABodyDrivenIntoAStandingCapsuleReportsAContactWhateverItsShape) {
    struct Case {
        bool compound;
        float speed;
        float skin;
    };
    const Case cases[] = {{false, 7, 0.02f}, {true, 7, 0.02f}, {true, 1.5f, 0.02f}, {true, 10, 0.08f}};
    for (const Case& c : cases) {
        MoverScene s;
        CharacterMoverDesc d = MoverScene::desc();
        d.radius = 0.35f;
        d.height = 1.8f;
        d.center = {0, 0.9f, 0};
        d.skinWidth = c.skin;
        d.bodyHandle = 5;
        CharacterMover mover(s.world, d, {0, c.skin, 0});
        const BodyId car = addCar(s, {-3, 0.6f, 0}, c.compound, 88);
        Walker w{mover};
        bool hit = false;
        for (int i = 0; i < 150 && !hit; ++i) {
            // Set again before each step, so that the response to a contact cannot slow the car.
            // The slowest case needs about 0.4 s for the 0.55 m to the capsule, well within the 3
            // s of the loop.
            s.world.setVelocity(car, {c.speed, 0, 0});
            s.world.step(0.02f);
            hit = sawEvent(s.world.contactEvents(), EventPhase::Begin, 88, 5);
            // Moving comes after the step, so the mover gets the chance to be pushed out before
            // the next one. The contact has to be found across the skin gap, without counting on
            // an overlap.
            w.frame({0, 0, 0}, 0.02f);
        }
        EXPECT_TRUE(hit) << "compound " << c.compound << ", " << c.speed << " m/s, skin " << c.skin;
    }
}

// A body counts as touching the capsule out to its skin and a centimetre more, no further.
TEST(CharacterMover, TouchesReachOnlyJustBeyondTheSkin) {
    struct Case {
        float gap;  // from the capsule's surface to the body
        bool touching;
    };
    // With a skin of 0.08 the reach is 0.09 m: gaps of 0.04 and 0.085 touch, 0.11 and 0.5 do not.
    const Case cases[] = {{kSkin * 0.5f, true}, {kSkin + 0.005f, true}, {kSkin + 0.03f, false}, {0.5f, false}};
    for (const Case& c : cases) {
        MoverScene s;
        CharacterMoverDesc d = MoverScene::desc();
        d.bodyHandle = 5;
        CharacterMover mover(s.world, d, {0, kSkin, 0});
        // The hull's half length is 2.1 m, so its front ends exactly the gap away from the
        // capsule's side. Its height, 0.35 to 0.85 m, overlaps the straight part of the capsule,
        // which starts at 0.58, so the gap is not widened by the rounded bottom. Nothing moves the
        // car or the mover here.
        addCar(s, {-(0.5f + c.gap + 2.1f), 0.6f, 0}, true, 88);
        bool touching = false;
        for (int i = 0; i < 5; ++i) {
            s.world.step();
            touching |= sawEvent(s.world.contactEvents(), EventPhase::Begin, 88, 5) ||
                        sawEvent(s.world.contactEvents(), EventPhase::Stay, 88, 5);
        }
        EXPECT_EQ(touching, c.touching) << "gap " << c.gap;
    }
}

}  // namespace

namespace {

// A player's frame as one move of two parts lands exactly where the two moves it replaces land,
// on flat ground, steps, ramps, ledges, walls, under a ceiling and high up (where the float
// positions round differently); its flags are the walk's and its velocity spans the whole frame.
// The capsule is the player's.
TEST(CharacterMover, AFallThenAWalkInOneMoveLandsWhereTwoMovesLand) {
    struct Case {
        const char* what;
        glm::vec3 start;
        glm::vec3 walk;  // m/s
        float jumpFrames;
        // Adds the case's obstacles to a scene. It is run twice per case to give both movers
        // identical worlds, and a plain function pointer is enough because the lambdas capture
        // nothing.
        void (*build)(MoverScene&);
    };
    const Case cases[] = {
        {"walking on flat ground", {0, kSkin, 0}, {4, 0, 0}, 0, [](MoverScene&) {}},
        {"onto a step", {0, kSkin, 0}, {4, 0, 0}, 0,
         [](MoverScene& s) { s.addBox({12, 0.15f, 0}, {20, 0.3f, 20}); }},
        {"onto a low sill, at an angle", {0, kSkin, 0}, {4, 0, 1.5f}, 0,
         [](MoverScene& s) { s.addBox({2.5f, 0.025f, 0}, {1, 0.05f, 20}); }},
        {"up a ramp", {0, kSkin, 0}, {3, 0, 0.5f}, 0, [](MoverScene& s) { s.addRamp(30); }},
        {"into a wall", {0, kSkin, 0}, {3, 0, 2}, 0, [](MoverScene& s) { s.addBox({0, 1.5f, 2.5f}, {100, 3, 1}); }},
        {"off a ledge", {0, 2 + kSkin, 0}, {3, 0, 0}, 0, [](MoverScene& s) { s.addBox({-3, 1, 0}, {8, 2, 8}); }},
        {"jumping into a ceiling", {0, kSkin, 0}, {2, 0, 0}, 20,
         [](MoverScene& s) { s.addBox({0, 3.0f, 0}, {10, 1, 10}); }},
        {"on a roof", {0.3f, 23.7f, -0.1f}, {3.3f, 0, 1.1f}, 0,
         [](MoverScene& s) { s.addBox({0.1f, 11.7f, 0.2f}, {40, 23.4f, 40}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two worlds, because two movers in the same one would collide with each other.
        MoverScene split, joined;
        c.build(split);
        c.build(joined);
        CharacterMoverDesc player = MoverScene::desc();
        player.height = 1.8f;
        player.radius = 0.35f;
        player.center = {0, 0.9f, 0};
        player.skinWidth = 0.02f;
        player.stepOffset = 0.3f;
        CharacterMover two(split.world, player, c.start);
        CharacterMover one(joined.world, player, c.start);
        const float dt = 1.0f / 60.0f;
        float fall = 0.0f;
        for (int frame = 0; frame < 150; ++frame) {
            // The same fall rule as the Walker's, worked out from one mover and fed to both, so
            // they get equal input and a difference can only come from how the moves are made.
            fall = two.isGrounded() ? 50.0f : (fall == 50.0f ? 1.2f : fall) + 9.81f * dt;
            // The ceiling case rises at 8 m/s for 20 frames, up to 2.67 m. The capsule's top
            // starts at 1.82 m under a ceiling at 2.5, so it hits well before the jump ends.
            const glm::vec3 vertical(0, frame < c.jumpFrames ? 8.0f * dt : -fall * dt, 0);
            const glm::vec3 walk = c.walk * dt;
            two.move(vertical, dt);
            two.move(walk, dt);
            const glm::vec3 before = one.position();
            const unsigned flags = one.move(vertical, walk, dt);
            // Exact equality, not a tolerance: a small difference would feed into later frames,
            // and stopping at the first one names the frame where the paths part.
            ASSERT_EQ(one.position(), two.position()) << "frame " << frame;
            ASSERT_EQ(flags, two.collisionFlags()) << "frame " << frame;
            ASSERT_EQ(one.isGrounded(), two.isGrounded()) << "frame " << frame;
            ASSERT_NEAR(glm::length(one.velocity() * dt - (one.position() - before)), 0.0f, 1e-5f) << "frame " << frame;
        }
    }
}

// A character standing still, its moves made with nothing near it, is still pushed out of what
// comes into it: a kinematic body carried into it, another character put down overlapping it.
TEST(CharacterMover, AStandingCharacterIsPushedOutOfWhatMovesIntoIt) {
    struct Case {
        const char* what;
        // Moves something into the capsule at the origin; returns the x it is pushed beyond.
        float (*intrude)(MoverScene&, std::unique_ptr<CharacterMover>& other);
    };
    const Case cases[] = {
        {"a kinematic box carried into its side",
         [](MoverScene& s, std::unique_ptr<CharacterMover>&) {
             BodyDesc lift;
             lift.type = BodyType::Kinematic;
             lift.position = {3, 1, 0};
             const BodyId body = s.world.createBody(lift);
             ColliderDesc box;
             box.size = {0.5f, 2, 2};
             s.world.addCollider(body, box);
             // Lets the body take part in one step at its distant place before it is carried over.
             s.world.step(1.0f / 60.0f);
             s.world.setPose(body, {0.7f, 1, 0}, glm::quat(1, 0, 0, 0));  // 0.05 m into the capsule
             return -0.05f + 1e-3f;
         }},
        {"another character put down beside it",
         [](MoverScene& s, std::unique_ptr<CharacterMover>& other) {
             other = std::make_unique<CharacterMover>(s.world, MoverScene::desc(), glm::vec3(4, kSkin, 0));
             s.world.step(1.0f / 60.0f);
             // Two radii of 0.5 m need 1 m between the centres; at 0.9 the capsules overlap by 0.1
             // m, which is the distance the standing one has to give way.
             other->setPosition({0.9f, kSkin, 0});  // 0.1 m into the capsule
             return -0.1f + 1e-3f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoverScene s;
        CharacterMover mover(s.world, MoverScene::desc(), {0, kSkin, 0});
        Walker w{mover};
        // Standing for half a second first leaves nothing to settle, so a shift after the
        // intrusion comes from the intrusion.
        w.walk({0, 0, 0}, 0.5f, 60);
        ASSERT_NEAR(mover.position().x, 0.0f, 1e-4f);
        // Declared after the scene, so it is destroyed before the world it refers to.
        std::unique_ptr<CharacterMover> other;
        const float beyond = c.intrude(s, other);
        w.frame({0, 0, 0}, 1.0f / 60.0f);
        EXPECT_LT(mover.position().x, beyond);
        EXPECT_TRUE(mover.isGrounded());
        // And it stays out, standing still again.
        const glm::vec3 out = mover.position();
        w.walk({0, 0, 0}, 0.5f, 60);
        EXPECT_NEAR(glm::length(mover.position() - out), 0.0f, 1e-4f);
    }
}

}  // namespace
