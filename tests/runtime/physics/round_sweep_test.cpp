// Round sweeps (spheres and capsules against each other) checked against Bullet's own convex cast,
// the general answer to the same question, and through the world's sphere cast and the mover.

#include "runtime/physics/round_sweep.h"

#include "runtime/physics/character_mover.h"
#include "runtime/physics/physics.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace rt::physics;

namespace {

btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// The Bullet shape and pose of a round shape: a capsule turned so that its y axis runs a to b.
struct BulletShape {
    std::unique_ptr<btConvexShape> shape;
    btTransform pose = btTransform::getIdentity();

    explicit BulletShape(const RoundShape& s) {
        const glm::vec3 axis = s.b - s.a;
        const float length = glm::length(axis);
        pose.setOrigin(bt((s.a + s.b) * 0.5f));
        if (length < 1e-6f) {
            shape = std::make_unique<btSphereShape>(s.radius);
            return;
        }
        shape = std::make_unique<btCapsuleShape>(s.radius, length);
        const glm::quat turn(glm::vec3(0, 1, 0), axis / length);
        pose.setRotation(btQuaternion(turn.x, turn.y, turn.z, turn.w));
    }
};

// What Bullet's world sweep makes of one convex pair: its continuous convex cast with the GJK and
// EPA solvers, no allowed penetration, and a result only with a usable normal.
RoundSweep bulletSweep(const RoundShape& moving, glm::vec3 motion, const RoundShape& other) {
    const BulletShape a(moving), b(other);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btContinuousConvexCollision cast(a.shape.get(), b.shape.get(), &simplex, &epa);
    btConvexCast::CastResult result;
    result.m_allowedPenetration = 0.0f;
    result.m_fraction = 1.0f;
    btTransform to = a.pose;
    to.setOrigin(a.pose.getOrigin() + bt(motion));
    RoundSweep out;
    if (!cast.calcTimeOfImpact(a.pose, to, b.pose, b.pose, result) || result.m_normal.length2() <= 1e-4f)
        return out;
    out.outcome = RoundSweep::Outcome::Hit;
    out.fraction = result.m_fraction;
    out.normal = glm::normalize(gl(result.m_normal));
    out.point = gl(result.m_hitPoint);
    return out;
}

float distanceToSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.0f ? glm::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

// Between two segments, by a search along the first: the distance from a point moving along a line
// to a segment is convex, so a ternary search finds its least.
float distanceBetween(glm::vec3 a0, glm::vec3 a1, glm::vec3 b0, glm::vec3 b1) {
    float lo = 0.0f, hi = 1.0f;
    auto at = [&](float s) { return distanceToSegment(glm::mix(a0, a1, s), b0, b1); };
    for (int i = 0; i < 60; ++i) {
        const float m1 = lo + (hi - lo) / 3.0f, m2 = hi - (hi - lo) / 3.0f;
        if (at(m1) < at(m2)) hi = m2;
        else lo = m1;
    }
    return at((lo + hi) * 0.5f);
}

RoundShape sphere(glm::vec3 c, float r) { return {c, c, r}; }
RoundShape capsule(glm::vec3 a, glm::vec3 b, float r) { return {a, b, r}; }

bool bothRound(const RoundShape& s) { return glm::length(s.b - s.a) > 1e-6f; }

// Checks one of our hits against Bullet's: the same normal, the same place along the motion
// (Bullet stops once within a millimetre of the contact, so up to that much short of it, measured
// across the contact) and, where the contact is a single point, the same point. Ours touches
// exactly: the point lies on the other surface and, after a start clear of it, on the moving one.
void expectSameHit(const RoundShape& moving, glm::vec3 motion, const RoundShape& other,
                   const RoundSweep& ours, const RoundSweep& bullet) {
    EXPECT_GT(glm::dot(ours.normal, bullet.normal), 0.999f);
    EXPECT_NEAR(glm::length(ours.normal), 1.0f, 1e-5f);
    const float approach = -glm::dot(motion, ours.normal);
    EXPECT_GE(ours.fraction, bullet.fraction - 1e-5f);
    EXPECT_LE((ours.fraction - bullet.fraction) * approach, 1.1e-3f);
    EXPECT_NEAR(distanceToSegment(ours.point, other.a, other.b), other.radius, 1e-4f);
    if (ours.fraction > 0.0f) {
        const glm::vec3 shift = motion * ours.fraction;
        EXPECT_NEAR(distanceToSegment(ours.point, moving.a + shift, moving.b + shift), moving.radius, 1e-4f);
        EXPECT_NEAR(distanceBetween(moving.a + shift, moving.b + shift, other.a, other.b),
                    moving.radius + other.radius, 1e-4f);
    }
    // Side by side, parallel capsules touch along a line: any point of it will do.
    const bool lineContact = bothRound(moving) && bothRound(other) &&
                             glm::length(glm::cross(glm::normalize(moving.b - moving.a),
                                                    glm::normalize(other.b - other.a))) < 1e-3f &&
                             std::abs(ours.normal.y) < 0.99f;
    if (!lineContact) {
        // Bullet's point is where its cast stopped, a little before the contact.
        EXPECT_LT(glm::length(ours.point - bullet.point),
                  2e-3f + (ours.fraction - bullet.fraction) * glm::length(motion));
    }
}

using Outcome = RoundSweep::Outcome;
constexpr float kSlack = 1e-4f;

TEST(RoundSweeps, MeetWhatBulletsConvexCastMeets) {
    struct Case {
        const char* what;
        RoundShape moving;
        glm::vec3 motion;
        RoundShape other;
        Outcome expected;
        float fraction;  // where it is plain to tell, else negative
        bool surelyMisses;  // by a clear tenth of a millimetre
    } cases[] = {
        {"sphere head-on into a sphere", sphere({0, 0, 0}, 0.5f), {0, 0, 4}, sphere({0, 0, 3}, 1), Outcome::Hit, 1.5f / 4, false},
        {"sphere glancing off a sphere", sphere({0, 0, 0}, 0.5f), {0, 0, 4}, sphere({1.2f, 0, 3}, 1), Outcome::Hit, -1, false},
        {"sphere passing beside a sphere", sphere({0, 0, 0}, 0.5f), {0, 0, 4}, sphere({1.6f, 0, 3}, 1), Outcome::Miss, 0, true},
        {"sphere grazing a sphere, 5 mm inside", sphere({0, 0, 0}, 0.5f), {0, 0, 4}, sphere({1.495f, 0, 3}, 1), Outcome::Hit, -1, false},
        {"sphere grazing a sphere, 5 mm outside", sphere({0, 0, 0}, 0.5f), {0, 0, 4}, sphere({1.505f, 0, 3}, 1), Outcome::Miss, 0, true},
        {"sphere stopping short of a sphere", sphere({0, 0, 0}, 0.5f), {0, 0, 1}, sphere({0, 0, 3}, 1), Outcome::Miss, 0, true},
        {"sphere down onto a lying capsule's side", sphere({0.3f, 3, 0}, 0.3f), {0, -4, 0}, capsule({-1, 0, 0}, {1, 0, 0}, 0.5f), Outcome::Hit, 2.2f / 4, false},
        {"sphere down onto a standing capsule's top", sphere({0.2f, 4, 0}, 0.3f), {0, -4, 0}, capsule({0, 0, 0}, {0, 1, 0}, 0.5f), Outcome::Hit, -1, false},
        {"sphere down past a lying capsule's end", sphere({1.9f, 3, 0}, 0.3f), {0, -4, 0}, capsule({-1, 0, 0}, {1, 0, 0}, 0.5f), Outcome::Miss, 0, true},
        {"sphere down onto a turned capsule's end", sphere({1.1f, 3, 0.3f}, 0.3f), {0, -4, 0}, capsule({-0.7f, -0.7f, 0}, {0.7f, 0.7f, 0}, 0.4f), Outcome::Hit, -1, false},
        {"capsule walking into a standing capsule", capsule({0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f), {3, 0, 0}, capsule({2, 0.4f, 0.3f}, {2, 1.6f, 0.3f}, 0.4f), Outcome::Hit, -1, false},
        {"capsule walking into a low sphere", capsule({0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f), {3, 0, 0}, sphere({2, 0.1f, 0}, 0.3f), Outcome::Hit, -1, false},
        {"capsule dropping onto a lying capsule, crossed", capsule({0, 2.5f, 0}, {0, 3.5f, 0}, 0.5f), {0, -3, 0}, capsule({0, 0, -1}, {0, 0, 1}, 0.2f), Outcome::Hit, 1.8f / 3, false},
        {"skew capsules meeting mid-segment", capsule({-1, 2, -0.2f}, {1, 2, 0.2f}, 0.3f), {0.3f, -3, 0.1f}, capsule({0.1f, 0, -1}, {-0.1f, 0.1f, 1}, 0.25f), Outcome::Hit, -1, false},
        {"skew capsules, end against side", capsule({0.9f, 3, -0.5f}, {1.5f, 3.4f, 0.5f}, 0.2f), {-0.2f, -4, 0}, capsule({-1, 0, 0}, {1, 0.3f, 0}, 0.3f), Outcome::Hit, -1, false},
        {"parallel capsules side by side", capsule({0, 0, 0}, {0, 1, 0}, 0.5f), {0, 0, 2}, capsule({0, 0.2f, 1.5f}, {0, 1.2f, 1.5f}, 0.5f), Outcome::Hit, 0.5f / 2, false},
        {"capsule moving along a parallel capsule", capsule({0, 0, 0}, {0, 1, 0}, 0.5f), {0, 3, 0}, capsule({1.2f, 0, 0}, {1.2f, 1, 0}, 0.5f), Outcome::Miss, 0, true},
        {"capsule end on into a capsule's end", capsule({0, 0, 0}, {0, 1, 0}, 0.3f), {0, 3, 0}, capsule({0, 2, 0}, {0, 3, 0}, 0.3f), Outcome::Hit, 0.4f / 3, false},
        {"sphere touching at the start, moving in", sphere({0, 0, 0}, 0.5f), {0, 0, 1}, sphere({0, 0, 1.5004f}, 1), Outcome::Hit, 0, false},
        {"sphere touching at the start, moving away", sphere({0, 0, 0}, 0.5f), {0, 0, -1}, sphere({0, 0, 1.5004f}, 1), Outcome::Miss, 0, true},
        {"sphere touching at the start, moving along", sphere({0, 0, 0}, 0.5f), {1, 0, 0}, sphere({0, 0, 1.5004f}, 1), Outcome::Miss, 0, false},
        {"sphere half inside a capsule, moving out", sphere({0, 0, 0.6f}, 0.3f), {0, 0, 2}, capsule({0, -1, 0}, {0, 1, 0}, 0.5f), Outcome::Miss, 0, true},
        {"sphere half inside a capsule, moving in", sphere({0, 0, 0.6f}, 0.3f), {0, 0, -2}, capsule({0, -1, 0}, {0, 1, 0}, 0.5f), Outcome::Hit, 0, false},
        {"capsule overlapping a capsule, moving in", capsule({0, 0, 0}, {0, 1, 0}, 0.5f), {1, 0, 0.2f}, capsule({0.8f, 0.5f, 0}, {0.8f, 2, 0}, 0.4f), Outcome::Hit, 0, false},
        {"just clear at the start, 2 mm", sphere({0, 0, 0}, 0.5f), {0, 0, 1}, sphere({0, 0, 1.502f}, 1), Outcome::Hit, 0.002f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RoundSweep ours = sweepRound(c.moving, c.motion, c.other);
        const RoundSweep bullet = bulletSweep(c.moving, c.motion, c.other);
        ASSERT_EQ(ours.outcome, c.expected);
        ASSERT_EQ(bullet.outcome, c.expected);
        EXPECT_EQ(roundSweepSurelyMisses(c.moving, c.motion, c.other, kSlack), c.surelyMisses);
        if (c.expected != Outcome::Hit) continue;
        if (c.fraction >= 0.0f) {
            EXPECT_NEAR(ours.fraction, c.fraction, 1e-5f);
        }
        expectSameHit(c.moving, c.motion, c.other, ours, bullet);
    }
}

TEST(RoundSweeps, CoresCrossingAtTheStartHaveNoContactNormal) {
    // The ground probe's case: a sphere centred on the axis of the capsule it starts in.
    const RoundShape probe = sphere({0, 0.5f, 0}, 0.4f), body = capsule({0, 0, 0}, {0, 1, 0}, 0.4f);
    EXPECT_EQ(sweepRound(probe, {0, -2, 0}, body).outcome, Outcome::CoresCross);
    EXPECT_FALSE(roundSweepSurelyMisses(probe, {0, -2, 0}, body, kSlack));
    EXPECT_EQ(sweepRound(capsule({-1, 0, 0}, {1, 0, 0}, 0.2f), {0, 1, 0}, capsule({0, 0, -1}, {0, 0, 1}, 0.2f)).outcome,
              Outcome::CoresCross);
    // Standing still meets nothing, as Bullet's cast has it.
    EXPECT_EQ(sweepRound(sphere({0, 0, 0}, 0.5f), {0, 0, 0}, sphere({0, 0, 1}, 1)).outcome, Outcome::Miss);
}

TEST(RoundSweeps, OnlyAClearMissIsSurelyAMiss) {
    // Passing a sphere 1.5 m across (the radius sum) by this much beyond touching.
    struct Case {
        float beyond;
        bool surelyMisses;
    } cases[] = {{0.01f, true}, {0.0012f, true}, {0.001f, false}, {0.0005f, false}, {-0.001f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beyond);
        EXPECT_EQ(roundSweepSurelyMisses(sphere({0, 0, 0}, 0.5f), {0, 0, 4}, sphere({1.5f + c.beyond, 0, 3}, 1), kSlack),
                  c.surelyMisses);
    }
    // Touching at the start: leaving square or at a slant is clear, sliding along is not.
    const RoundShape moving = sphere({0, 0, 0}, 0.5f), other = sphere({0, 0, 1.5004f}, 1);
    EXPECT_TRUE(roundSweepSurelyMisses(moving, {0, 0, -1}, other, kSlack));
    EXPECT_TRUE(roundSweepSurelyMisses(moving, {1, 0, -0.01f}, other, kSlack));
    EXPECT_FALSE(roundSweepSurelyMisses(moving, {1, 0, -0.00001f}, other, kSlack));
}

// A spread of placements of every pairing, the motion aimed near the other shape, against
// Bullet's answer. The two may only part where the path passes within a millimetre of touching
// (where Bullet's cast stops) or touches just beyond the end of the motion.
TEST(RoundSweeps, AgreeWithBulletOverASpreadOfPlacements) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), radius(0.05f, 0.8f), length(0.1f, 2.0f);
    auto direction = [&] {
        glm::vec3 v;
        do v = {unit(rng), unit(rng), unit(rng)};
        while (glm::dot(v, v) < 0.01f || glm::dot(v, v) > 1.0f);
        return glm::normalize(v);
    };
    auto shape = [&](glm::vec3 centre, bool round) {
        const glm::vec3 half = round ? direction() * length(rng) * 0.5f : glm::vec3(0.0f);
        return RoundShape{centre - half, centre + half, radius(rng)};
    };
    int hits = 0, misses = 0, startContacts = 0, parted = 0, sureMisses = 0;
    for (int i = 0; i < 4000; ++i) {
        const RoundShape other = shape({unit(rng) * 3, unit(rng) * 3, unit(rng) * 3}, i % 2 == 1);
        const RoundShape moving = shape({unit(rng) * 3, unit(rng) * 3, unit(rng) * 3}, i % 4 >= 2);
        const glm::vec3 aim = (other.a + other.b) * 0.5f + direction() * (other.radius + moving.radius) * 1.3f * unit(rng);
        const glm::vec3 motion = (aim - (moving.a + moving.b) * 0.5f) * (0.5f + 1.5f * (unit(rng) + 1) * 0.5f);
        const RoundSweep ours = sweepRound(moving, motion, other);
        if (ours.outcome == Outcome::CoresCross) continue;
        const RoundSweep bullet = bulletSweep(moving, motion, other);
        SCOPED_TRACE(testing::Message() << "placement " << i);
        // A sure miss is a miss to Bullet too; the spread has its share of them.
        const bool sure = roundSweepSurelyMisses(moving, motion, other, kSlack);
        if (sure) {
            EXPECT_EQ(bullet.outcome, Outcome::Miss);
            EXPECT_EQ(ours.outcome, Outcome::Miss);
        }
        sureMisses += sure;
        if (ours.outcome != bullet.outcome) {
            // Only a graze within a millimetre, or a touch at the very end of the motion.
            RoundShape nearer = other, farther = other;
            nearer.radius += 0.0015f;
            farther.radius = std::max(other.radius - 0.0015f, 1e-4f);
            const bool graze = sweepRound(moving, motion, nearer).outcome != sweepRound(moving, motion, farther).outcome;
            glm::vec3 longer = motion * (1.0f + 0.002f / glm::length(motion));
            const bool atEnd = sweepRound(moving, longer, other).outcome == Outcome::Hit;
            EXPECT_TRUE(graze || atEnd);
            ++parted;
            continue;
        }
        if (ours.outcome == Outcome::Miss) {
            ++misses;
            continue;
        }
        ++hits;
        startContacts += ours.fraction == 0.0f;
        expectSameHit(moving, motion, other, ours, bullet);
    }
    // The spread reaches every kind of answer.
    EXPECT_GT(hits, 500);
    EXPECT_GT(misses, 500);
    EXPECT_GT(sureMisses, 400);
    EXPECT_GT(startContacts, 20);
    EXPECT_LT(parted, 10);
}

// A ground (top at y = 0), a character's standing capsule at the origin, a capsule lying along z
// at x = 3 (its core from z = -0.7 to 0.7, a metre up) and, at x = 10, a body of two spheres
// 3 m apart.
struct RoundScene {
    World world;

    RoundScene() {
        BodyDesc ground;
        ground.position = {0, -0.5f, 0};
        ground.userHandle = 1;
        ColliderDesc slab;
        slab.size = {40, 1, 40};
        world.addCollider(world.createBody(ground), slab);
        add(2, {0, 0, 0}, capsuleAt({0, 0.9f, 0}, 0.4f, 1.8f, glm::quat(1, 0, 0, 0), 20));
        add(3, {3, 0, 0}, capsuleAt({0, 1, 0}, 0.3f, 2.0f, glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)), 30));
        const BodyId pair = add(4, {10, 0, 0}, sphereAt({0, 1, 0}, 0.5f, 40));
        world.addCollider(pair, sphereAt({0, 1, 3}, 0.5f, 41));
    }

    static ColliderDesc capsuleAt(glm::vec3 centre, float radius, float height, glm::quat turn, std::uint64_t handle) {
        ColliderDesc c;
        c.type = ShapeType::Capsule;
        c.center = centre;
        c.rotation = turn;
        c.radius = radius;
        c.height = height;
        c.userHandle = handle;
        return c;
    }
    static ColliderDesc sphereAt(glm::vec3 centre, float radius, std::uint64_t handle) {
        ColliderDesc c;
        c.type = ShapeType::Sphere;
        c.center = centre;
        c.radius = radius;
        c.userHandle = handle;
        return c;
    }
    BodyId add(std::uint64_t handle, glm::vec3 at, const ColliderDesc& collider) {
        BodyDesc b;
        b.position = at;
        b.userHandle = handle;
        const BodyId id = world.createBody(b);
        world.addCollider(id, collider);
        return id;
    }
};

TEST(RoundSweeps, SphereCastsFromInsideACapsuleSeeOnlyWhatLiesBeyond) {
    struct Case {
        const char* what;
        glm::vec3 origin;
        float radius;
        glm::vec3 direction;
        float distance;
        std::uint64_t collider;  // 0 for no hit
        float travelled;
    } cases[] = {
        {"the ground probe, from the capsule's axis", {0, 1, 0}, 0.4f, {0, -1, 0}, 1.5f, 10, 0.6f},
        {"the ground probe, too short to reach", {0, 1, 0}, 0.4f, {0, -1, 0}, 0.5f, 0, 0},
        {"off the axis, on to the lying capsule", {0.1f, 1, 0.1f}, 0.2f, {1, 0, 0}, 5, 30, 3 - 0.1f - 0.3f - 0.2f},
        {"from the centre of one part of a body on to its other", {10, 1, 0}, 0.2f, {0, 0, 1}, 5, 41, 3 - 0.5f - 0.2f},
        {"from within one part of a body, through its centre, on to its other", {10, 1, -0.2f}, 0.2f, {0, 0, 1}, 5, 41, 3.2f - 0.5f - 0.2f},
        {"down the lying capsule's side, from outside", {3, 3, 0.5f}, 0.25f, {0, -1, 0}, 5, 30, 3 - 1 - 0.3f - 0.25f},
    };
    RoundScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        const bool found = scene.world.sphereCast(c.origin, c.radius, c.direction, c.distance, &hit);
        ASSERT_EQ(found, c.collider != 0);
        if (!found) continue;
        EXPECT_EQ(hit.colliderHandle, c.collider == 10 ? 0u : c.collider);
        EXPECT_NEAR(hit.distance, c.travelled, 1e-4f);
        EXPECT_NEAR(glm::dot(hit.normal, c.direction), -1.0f, 1e-4f);
    }
}

// A mover walking into a standing capsule or a lying one stops at its skin from it; one
// walking past at a few centimetres goes by untouched.
TEST(RoundSweeps, AMoverStopsAtItsSkinFromCapsules) {
    struct Case {
        const char* what;
        glm::vec3 start, velocity;
        glm::vec3 expectedEnd;  // where the capsule's axis ends up, at foot height
    } cases[] = {
        {"into the standing capsule", {-3, 0.08f, 0}, {2, 0, 0}, {-(0.5f + 0.4f + 0.08f), 0.08f, 0}},
        {"into the lying capsule's end", {3, 0.08f, -3}, {0, 0, 2}, {3, 0.08f, -(0.7f + 0.5f + 0.3f + 0.08f)}},
        {"past the standing capsule", {-3, 0.08f, 0.95f}, {2, 0, 0}, {1, 0.08f, 0.95f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoundScene scene;
        CharacterMoverDesc d;
        d.center = {0, 1, 0};
        d.skinWidth = 0.08f;
        CharacterMover mover(scene.world, d, c.start);
        const float dt = 1.0f / 50.0f;
        for (int i = 0; i < 100; ++i) mover.move(c.velocity * dt + glm::vec3(0, -0.5f * dt, 0), dt);
        const glm::vec3 end = mover.position();
        EXPECT_NEAR(end.x, c.expectedEnd.x, 2e-3f);
        EXPECT_NEAR(end.z, c.expectedEnd.z, 2e-3f);
    }
}

}  // namespace
