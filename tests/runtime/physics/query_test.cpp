#include "runtime/physics/physics.h"

#include "runtime/core/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace rt::physics;

namespace {

constexpr int kEnemyLayer = 9;

// A row of boxes along +Z in front of the origin, each 1 m deep, one per kind of target:
//   handle 1: z 4..5, layer 0, material "Metal"
//   handle 2: z 8..9, layer 9 (an enemy layer)
//   handle 3: z 12..13, layer 2 ("Ignore Raycast")
//   handle 4: z 16..17, layer 0, trigger
//   handle 5: z 20..21, layer 0, material "Wood"
// and a ground box (handle 9) whose top is at y = -1.
class QueryScene : public ::testing::Test {
protected:
    void SetUp() override {
        addBox(1, {0, 0, 4.5f}, kDefaultLayer, false, "Metal");
        addBox(2, {0, 0, 8.5f}, kEnemyLayer, false, "");
        addBox(3, {0, 0, 12.5f}, kIgnoreRaycastLayer, false, "");
        addBox(4, {0, 0, 16.5f}, kDefaultLayer, true, "");
        addBox(5, {0, 0, 20.5f}, kDefaultLayer, false, "Wood");
        BodyDesc ground;
        ground.position = {0, -1.5f, 0};
        ground.userHandle = 9;
        const BodyId g = world.createBody(ground);
        ColliderDesc box;
        box.size = {100, 1, 100};
        box.userHandle = 90;
        world.addCollider(g, box);
    }

    BodyId addBox(std::uint64_t handle, glm::vec3 at, int layer, bool trigger, const char* material) {
        BodyDesc b;
        b.position = at;
        b.userHandle = handle;
        const BodyId id = world.createBody(b);
        ColliderDesc c;
        c.size = {1, 1, 1};
        c.layer = layer;
        c.isTrigger = trigger;
        c.material.name = material;
        c.userHandle = handle * 10;
        world.addCollider(id, c);
        return id;
    }

    World world;
};

constexpr LayerMask kNone = 0;

struct RayCase {
    const char* name;
    glm::vec3 origin, direction;
    float distance;
    LayerMask mask;
    QueryTriggers triggers;
    std::uint64_t expected;  // body handle, 0 for no hit
    float expectedDistance;
};

TEST_F(QueryScene, RaysHitTheFirstColliderTheirMaskAndTriggerChoiceAllow) {
    const float inf = std::numeric_limits<float>::infinity();
    const glm::vec3 o{0, 0, 0}, fwd{0, 0, 1};
    const RayCase cases[] = {
        {"default mask hits the first box", o, fwd, 100, kDefaultRaycastLayers, QueryTriggers::Collide, 1, 4},
        {"too short to reach", o, fwd, 3.9f, kDefaultRaycastLayers, QueryTriggers::Collide, 0, 0},
        {"direction need not be unit", o, fwd * 7.0f, 100, kDefaultRaycastLayers, QueryTriggers::Collide, 1, 4},
        {"unlimited length", o, fwd, inf, kDefaultRaycastLayers, QueryTriggers::Collide, 1, 4},
        {"enemy layer only", o, fwd, 100, layerBit(kEnemyLayer), QueryTriggers::Collide, 2, 8},
        {"ignore raycast is skipped by default", {0, 0, 10}, fwd, 100, kDefaultRaycastLayers, QueryTriggers::Collide, 4, 6},
        {"ignore raycast is hit when asked for", {0, 0, 10}, fwd, 100, kAllLayers, QueryTriggers::Collide, 3, 2},
        {"trigger skipped when told", {0, 0, 14}, fwd, 100, kDefaultRaycastLayers, QueryTriggers::Ignore, 5, 6},
        {"empty mask hits nothing", o, fwd, inf, kNone, QueryTriggers::Collide, 0, 0},
        {"starting inside a box does not hit it", {0, 0, 4.5f}, fwd, 100, layerBit(kDefaultLayer), QueryTriggers::Ignore, 5, 15.5f},
        {"straight down to the ground", {30, 10, 30}, {0, -1, 0}, inf, kDefaultRaycastLayers, QueryTriggers::Collide, 9, 11},
        {"away from everything", o, {0, 1, 0}, inf, kAllLayers, QueryTriggers::Collide, 0, 0},
        {"zero direction", o, {0, 0, 0}, 100, kAllLayers, QueryTriggers::Collide, 0, 0},
        {"not a number", {NAN, 0, 0}, fwd, 100, kAllLayers, QueryTriggers::Collide, 0, 0},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        const bool found = world.raycast(c.origin, c.direction, c.distance, &hit, c.mask, c.triggers);
        ASSERT_EQ(found, c.expected != 0);
        if (!found) continue;
        EXPECT_EQ(hit.bodyHandle, c.expected);
        EXPECT_EQ(hit.colliderHandle, c.expected * 10);
        EXPECT_NEAR(hit.distance, c.expectedDistance, 1e-3f);
        EXPECT_NEAR(glm::length(hit.point - (c.origin + glm::normalize(c.direction) * c.expectedDistance)), 0.0f, 1e-3f);
        EXPECT_NEAR(glm::dot(hit.normal, glm::normalize(c.direction)), -1.0f, 1e-3f);
    }
}

TEST_F(QueryScene, HitRecordsCarryMaterialNameAndTriggerFlag) {
    RaycastHit hit;
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.material, "Metal");
    EXPECT_FALSE(hit.isTrigger);
    ASSERT_TRUE(world.raycast({0, 0, 18}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.material, "Wood");
    ASSERT_TRUE(world.raycast({0, 0, 14}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.material, "");
    EXPECT_TRUE(hit.isTrigger);
    // A material given later is reported from then on; the earlier view stays readable.
    const std::string_view before = hit.material;
    world.setColliderMaterial(hit.collider, {"Water (Instance)", 0.1f, 0.0f});
    ASSERT_TRUE(world.raycast({0, 0, 14}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.material, "Water (Instance)");
    EXPECT_EQ(before, "");
}

TEST_F(QueryScene, LinecastStopsAtItsEndPoint) {
    struct Case {
        glm::vec3 from, to;
        LayerMask mask;
        std::uint64_t expected;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 3.9f}, kDefaultRaycastLayers, 0},
        {{0, 0, 0}, {0, 0, 4.1f}, kDefaultRaycastLayers, 1},
        {{0, 0, 30}, {0, 0, 0}, kDefaultRaycastLayers, 5},  // backwards: the far box first
        {{0, 0, 6}, {0, 0, 30}, ~layerBit(kEnemyLayer), 3},  // an explicit mask may name layer 2
        {{0, 0, 6}, {0, 0, 6}, kAllLayers, 0},  // no length
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool found = world.linecast(c.from, c.to, &hit, c.mask);
        EXPECT_EQ(found ? hit.bodyHandle : 0, c.expected) << c.from.z << " -> " << c.to.z;
    }
}

TEST_F(QueryScene, RaycastAllReportsEachColliderOnceNearestFirst) {
    std::vector<RaycastHit> hits;
    world.raycastAll({0, 0, 0}, {0, 0, 1}, 100, hits);
    ASSERT_EQ(hits.size(), 4u);  // 1, 2, trigger 4, 5; "Ignore Raycast" is left out
    const std::uint64_t order[] = {1, 2, 4, 5};
    for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].bodyHandle, order[i]);
    EXPECT_NEAR(hits[3].distance, 20.0f, 1e-3f);

    world.raycastAll({0, 0, 0}, {0, 0, 1}, 100, hits, kAllLayers, QueryTriggers::Ignore);
    ASSERT_EQ(hits.size(), 4u);  // 1, 2, 3, 5
    EXPECT_EQ(hits[2].bodyHandle, 3u);
}

TEST_F(QueryScene, SphereCastReportsTheSurfacePointAndTravelledDistance) {
    RaycastHit hit;
    ASSERT_TRUE(world.sphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.bodyHandle, 1u);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-2f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-2f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

    // A sphere passing beside a box still touches it with its side, where a ray would miss.
    EXPECT_FALSE(world.raycast({0.8f, 0, 0}, {0, 0, 1}, 6, nullptr, layerBit(kDefaultLayer)));
    EXPECT_TRUE(world.sphereCast({0.8f, 0, 0}, 0.4f, {0, 0, 1}, 6, &hit, layerBit(kDefaultLayer)));

    // Masks and the trigger choice work as for rays.
    ASSERT_TRUE(world.sphereCast({0, 0, 10}, 0.2f, {0, 0, 1}, 100, &hit, kDefaultRaycastLayers, QueryTriggers::Ignore));
    EXPECT_EQ(hit.bodyHandle, 5u);
}

TEST_F(QueryScene, SphereCastSkipsWhatItStartsInside) {
    // Like a ground check from inside the character's own capsule: what the sphere overlaps at
    // the start is not reported, what lies beyond still is.
    RaycastHit hit;
    ASSERT_TRUE(world.sphereCast({0, 0, 4.6f}, 0.3f, {0, 0, 1}, 100, &hit, layerBit(kDefaultLayer), QueryTriggers::Ignore));
    EXPECT_EQ(hit.bodyHandle, 5u);
    EXPECT_FALSE(world.sphereCast({30, -0.8f, 30}, 0.3f, {0, -1, 0}, 5, &hit));
}

TEST_F(QueryScene, OverlapSphereFindsEveryColliderItTouches) {
    struct Case {
        const char* name;
        glm::vec3 center;
        float radius;
        LayerMask mask;
        QueryTriggers triggers;
        std::vector<std::uint64_t> expected;  // body handles, sorted
    } cases[] = {
        {"touches one box", {0, 0, 3.6f}, 0.5f, kAllLayers, QueryTriggers::Collide, {1}},
        {"just short of it", {0, 0, 3.4f}, 0.5f, kAllLayers, QueryTriggers::Collide, {}},
        {"ground and box", {0, -0.9f, 4.5f}, 0.5f, kAllLayers, QueryTriggers::Collide, {1, 9}},
        {"all layers reaches ignore raycast", {0, 0, 12.5f}, 4.0f, kAllLayers, QueryTriggers::Collide, {2, 3, 4, 9}},
        {"default layers do not", {0, 0, 12.5f}, 4.0f, kDefaultRaycastLayers, QueryTriggers::Collide, {2, 4, 9}},
        {"triggers left out", {0, 0, 12.5f}, 4.0f, kAllLayers, QueryTriggers::Ignore, {2, 3, 9}},
        {"enemy mask", {0, 0, 12.5f}, 40.0f, layerBit(kEnemyLayer), QueryTriggers::Collide, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OverlapHit> hits;
        world.overlapSphere(c.center, c.radius, hits, c.mask, c.triggers);
        std::vector<std::uint64_t> got;
        for (const OverlapHit& h : hits) {
            got.push_back(h.bodyHandle);
            EXPECT_EQ(h.colliderHandle, h.bodyHandle * 10);
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(QueryScene, DisabledRemovedAndDestroyedCollidersAreNotHit) {
    RaycastHit hit;
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    const ColliderId first = hit.collider;
    const BodyId body = hit.body;
    world.setColliderEnabled(first, false);
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.bodyHandle, 2u);
    world.setColliderEnabled(first, true);
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.bodyHandle, 1u);

    world.destroyBody(body);
    EXPECT_FALSE(world.alive(body));
    EXPECT_FALSE(world.alive(first));
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.bodyHandle, 2u);
    // A new body may reuse the slot; the old handle still reads as gone.
    const BodyId again = addBox(7, {0, 0, 4.5f}, kDefaultLayer, false, "");
    EXPECT_EQ(again.index, body.index);
    EXPECT_FALSE(world.alive(body));
    EXPECT_EQ(world.userHandle(body), 0u);
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.bodyHandle, 7u);
}

TEST_F(QueryScene, LayerAndTriggerChangesTakeEffectAtOnce) {
    RaycastHit hit;
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    const ColliderId c = hit.collider;
    world.setColliderLayer(c, kIgnoreRaycastLayer);
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.bodyHandle, 2u);
    world.setColliderLayer(c, kDefaultLayer);
    world.setColliderTrigger(c, true);
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit, kDefaultRaycastLayers, QueryTriggers::Ignore));
    EXPECT_EQ(hit.bodyHandle, 2u);
    ASSERT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.bodyHandle, 1u);
    EXPECT_TRUE(hit.isTrigger);
}

TEST(Queries, CompoundBodyReportsTheColliderThatWasHitWithItsOwnLayer) {
    // A car-like body: a hull on "Vehicle" and a part on another layer, offset from the origin,
    // plus a trigger child. Hits name the exact collider.
    constexpr int kVehicle = 12, kPart = 13;
    World world;
    BodyDesc car;
    car.type = BodyType::Dynamic;
    car.position = {0, 5, 10};
    car.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    car.userHandle = 100;
    car.useGravity = false;
    const BodyId body = world.createBody(car);
    ColliderDesc hull;
    hull.size = {2, 1, 4};
    hull.layer = kVehicle;
    hull.userHandle = 101;
    world.addCollider(body, hull);
    ColliderDesc part;
    part.type = ShapeType::Sphere;
    part.radius = 0.5f;
    part.center = {0, 1.5f, 0};
    part.layer = kPart;
    part.userHandle = 102;
    part.material.name = "Glass";
    world.addCollider(body, part);
    ColliderDesc zone;
    zone.type = ShapeType::Sphere;
    zone.radius = 3.0f;
    zone.isTrigger = true;
    zone.userHandle = 103;
    world.addCollider(body, zone);

    RaycastHit hit;
    ASSERT_TRUE(world.raycast({0, 6.5f, 0}, {0, 0, 1}, 100, &hit, kAllLayers, QueryTriggers::Ignore));
    EXPECT_EQ(hit.colliderHandle, 102u);
    EXPECT_EQ(hit.bodyHandle, 100u);
    EXPECT_EQ(hit.material, "Glass");
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    // Turned by 90 degrees, the hull's 4 m length lies along X: its face is 1 m from the centre.
    ASSERT_TRUE(world.raycast({0, 5, 0}, {0, 0, 1}, 100, &hit, kAllLayers, QueryTriggers::Ignore));
    EXPECT_EQ(hit.colliderHandle, 101u);
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);
    // Per-collider layers: masking out the part lets a ray through it down to the hull.
    ASSERT_TRUE(world.raycast({0, 10, 10}, {0, -1, 0}, 100, &hit, layerBit(kVehicle), QueryTriggers::Ignore));
    EXPECT_EQ(hit.colliderHandle, 101u);
    EXPECT_FALSE(world.raycast({0, 6.5f, 0}, {0, 0, 1}, 100, &hit, layerBit(kVehicle), QueryTriggers::Ignore));
    ASSERT_TRUE(world.sphereCast({0, 6.5f, 0}, 0.2f, {0, 0, 1}, 100, &hit, layerBit(kPart), QueryTriggers::Ignore));
    EXPECT_EQ(hit.colliderHandle, 102u);
    // The trigger child answers with its own handle.
    ASSERT_TRUE(world.raycast({0, 5, 0}, {0, 0, 1}, 100, &hit, kAllLayers, QueryTriggers::Collide));
    EXPECT_EQ(hit.colliderHandle, 103u);
    EXPECT_NEAR(hit.distance, 7.0f, 1e-3f);
    std::vector<OverlapHit> overlaps;
    world.overlapSphere({0, 6.5f, 10}, 0.1f, overlaps, layerBit(kPart) | layerBit(kVehicle), QueryTriggers::Ignore);
    ASSERT_EQ(overlaps.size(), 1u);
    EXPECT_EQ(overlaps[0].colliderHandle, 102u);
}

TEST(Queries, MeshAndHeightFieldCollidersAreHitOnTheirSurface) {
    World world;
    const BodyId ramp = world.createBody({});
    ColliderDesc mesh;
    mesh.type = ShapeType::Mesh;
    // A 10 x 10 quad rising from y = 0 at z = 0 to y = 5 at z = 10.
    mesh.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 5, 10}, {0, 5, 10}};
    mesh.indices = {0, 2, 1, 0, 3, 2};
    mesh.userHandle = 1;
    mesh.material.name = "Concrete";
    world.addCollider(ramp, mesh);

    BodyDesc at;
    at.position = {20, 0, 0};
    const BodyId terrain = world.createBody(at);
    ColliderDesc field;
    field.type = ShapeType::HeightField;
    field.columns = 3;
    field.rows = 3;
    field.heights = {0, 0, 0, 0, 1, 0, 0, 0, 0};  // a bump in the middle
    field.size = {10, 4, 10};
    field.userHandle = 2;
    world.addCollider(terrain, field);

    RaycastHit hit;
    ASSERT_TRUE(world.raycast({5, 20, 5}, {0, -1, 0}, 100, &hit));
    EXPECT_EQ(hit.colliderHandle, 1u);
    EXPECT_NEAR(hit.point.y, 2.5f, 1e-3f);
    EXPECT_EQ(hit.material, "Concrete");
    EXPECT_GT(hit.normal.y, 0.8f);
    EXPECT_LT(hit.normal.z, -0.4f);
    ASSERT_TRUE(world.raycast({25, 20, 5}, {0, -1, 0}, 100, &hit));  // the bump's top
    EXPECT_EQ(hit.colliderHandle, 2u);
    EXPECT_NEAR(hit.point.y, 4.0f, 1e-3f);
    ASSERT_TRUE(world.raycast({22.5f, 20, 5}, {0, -1, 0}, 100, &hit));  // half way up its side
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
    EXPECT_FALSE(world.raycast({31, 20, 5}, {0, -1, 0}, 100, &hit));  // past its edge

    std::vector<RaycastHit> all;
    world.raycastAll({5, 20, 5}, {0, -1, 0}, 100, all);
    EXPECT_EQ(all.size(), 1u);  // one hit per collider even on a mesh
}

TEST(Queries, MisplacedConcaveCollidersAreRefusedWithAReason) {
    rt::LogCapture log;
    World world;
    BodyDesc dyn;
    dyn.type = BodyType::Dynamic;
    const BodyId moving = world.createBody(dyn);
    ColliderDesc mesh;
    mesh.type = ShapeType::Mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh.indices = {0, 1, 2};
    EXPECT_FALSE(world.addCollider(moving, mesh).valid());
    EXPECT_TRUE(log.contains("Physics: mesh and height-field colliders need a static body of their own."));

    const BodyId ground = world.createBody({});
    EXPECT_TRUE(world.addCollider(ground, mesh).valid());
    EXPECT_FALSE(world.addCollider(ground, ColliderDesc{}).valid());
    EXPECT_TRUE(log.contains("Physics: a body with a mesh or height-field collider takes no other collider."));

    ColliderDesc broken = mesh;
    broken.indices = {0, 1, 7};
    EXPECT_FALSE(world.addCollider(world.createBody({}), broken).valid());
    EXPECT_TRUE(log.contains("Physics: mesh collider index 0 is past its 3 vertices."));
    ColliderDesc field;
    field.type = ShapeType::HeightField;
    field.columns = 3;
    field.rows = 3;
    field.heights = {0, 0, 0};
    EXPECT_FALSE(world.addCollider(world.createBody({}), field).valid());
    EXPECT_TRUE(log.contains("Physics: a height field needs at least 2 x 2 samples, rows x columns of them."));
}

}  // namespace

namespace {

TEST(Queries, RaysStartingJustShortOfASurfaceStillHitIt) {
    // A bullet tests one frame's segment at a time; a segment that starts a hair in front of a
    // wall must still stop at the wall.
    struct Shape {
        const char* name;
        ColliderDesc desc;
        float faceX;  // where a ray along +X at y = z = 0 meets it
    };
    ColliderDesc box;
    box.size = {2, 2, 2};
    ColliderDesc sphere;
    sphere.type = ShapeType::Sphere;
    sphere.radius = 1.0f;
    ColliderDesc capsule;
    capsule.type = ShapeType::Capsule;
    capsule.radius = 0.5f;
    capsule.height = 3.0f;
    ColliderDesc offset = box;
    offset.center = {0.5f, 0, 0};
    const Shape shapes[] = {
        {"box", box, -1.0f}, {"sphere", sphere, -1.0f}, {"capsule", capsule, -0.5f}, {"offset box", offset, -0.5f}};
    for (const Shape& shape : shapes) {
        World world;
        BodyDesc at;
        at.position = {10, 0, 0};
        world.addCollider(world.createBody(at), shape.desc);
        for (float gap : {0.0005f, 0.005f, 0.02f, 0.05f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << shape.name << ", gap " << gap);
            const glm::vec3 from(10 + shape.faceX - gap, 0, 0);
            RaycastHit hit;
            ASSERT_TRUE(world.linecast(from, from + glm::vec3(gap + 0.5f, 0, 0), &hit));
            EXPECT_NEAR(hit.point.x, 10 + shape.faceX, 1e-4f);
            EXPECT_NEAR(hit.distance, gap, 1e-4f);
            EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
        }
    }
}

TEST(Queries, RaysAgreeWithTheExactGeometryOfTurnedShapes) {
    // Capsule ends, a turned box's corner region and a sphere off the axis, each checked against
    // the distance worked out by hand.
    World world;
    BodyDesc b;
    b.position = {0, 0, 10};
    b.rotation = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));
    const BodyId turned = world.createBody(b);
    ColliderDesc box;
    box.size = {2, 2, 2};
    world.addCollider(turned, box);
    BodyDesc c;
    c.position = {5, 0, 0};
    const BodyId pill = world.createBody(c);
    ColliderDesc capsule;
    capsule.type = ShapeType::Capsule;
    capsule.radius = 0.5f;
    capsule.height = 3.0f;
    world.addCollider(pill, capsule);
    struct Case {
        glm::vec3 from, to;
        float distance;  // < 0: no hit
    } cases[] = {
        {{0, 0, 0}, {0, 0, 20}, 10 - std::sqrt(2.0f)},                 // onto the turned box's edge
        {{0.5f, 0, 0}, {0.5f, 0, 20}, 10 - std::sqrt(2.0f) + 0.5f},    // beside the edge
        {{1.5f, 0, 0}, {1.5f, 0, 20}, -1},                             // past its corner
        {{5, 5, 0}, {5, -5, 0}, 5 - 1.5f},                            // down onto the capsule's top
        {{5.3f, 5, 0}, {5.3f, -5, 0}, 5 - 1.0f - std::sqrt(0.25f - 0.09f)},  // onto its rounded cap
        {{0, 0.8f, 0}, {10, 0.8f, 0}, 4.5f},                           // its side, high up
        {{0, 1.2f, 0}, {10, 1.2f, 0}, 5 - std::sqrt(0.25f - 0.04f)},  // its cap, from the side
        {{0, 0.8f, 0.6f}, {10, 0.8f, 0.6f}, -1},                       // just beside it
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from.x << "," << k.from.y << "," << k.from.z);
        RaycastHit hit;
        const bool found = world.linecast(k.from, k.to, &hit);
        ASSERT_EQ(found, k.distance >= 0);
        if (found) {
            EXPECT_NEAR(hit.distance, k.distance, 1e-4f);
        }
    }
}

TEST(Queries, TheNearestHitIsTheNearestOfAllHitsAlongTheRay) {
    // A long ray stops looking past the nearest hit found so far; whatever order the broad phase
    // offers the colliders in, the hit reported must be the nearest of every hit along the ray,
    // to the bit. A field of boxes, spheres and capsules, still and moving, on two layers.
    World world;
    std::uint32_t seed = 12345;
    const auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 160; ++i) {
        BodyDesc b;
        b.type = i % 3 == 0 ? BodyType::Dynamic : BodyType::Static;
        b.useGravity = false;
        b.position = {next(-25, 25), next(-1, 3), next(-25, 25)};
        b.rotation = glm::angleAxis(next(0, 6.28f), glm::normalize(glm::vec3(next(-1, 1), 1, next(-1, 1))));
        b.userHandle = std::uint64_t(i + 1);
        ColliderDesc c;
        c.type = i % 4 == 1 ? ShapeType::Sphere : i % 4 == 2 ? ShapeType::Capsule : ShapeType::Box;
        c.size = {next(0.2f, 6), next(0.2f, 3), next(0.2f, 6)};
        c.radius = next(0.2f, 1.5f);
        c.height = c.radius * 2 + next(0, 2);
        c.layer = i % 5 == 0 ? kEnemyLayer : kDefaultLayer;
        c.userHandle = std::uint64_t(i + 1) * 10;
        world.addCollider(world.createBody(b), c);
    }
    struct Case {
        glm::vec3 origin, direction;
        LayerMask mask;
    } cases[] = {
        {{0, 1, 0}, {0, 0, 1}, kAllLayers},
        {{-40, 0.5f, -40}, {1, 0, 1}, kAllLayers},
        {{40, 1, -35}, {-1, 0.05f, 0.8f}, kAllLayers},
        {{0, 10, 0}, {0.3f, -1, 0.2f}, kAllLayers},
        {{-35, 2, 10}, {1, 0, -0.1f}, layerBit(kEnemyLayer)},
        {{25, 0, 25}, {-1, 0.02f, -1}, layerBit(kDefaultLayer)},
        {{0, 30, 0}, {0, 1, 0}, kAllLayers},  // nothing above the field
    };
    int hits = 0;
    for (const Case& k : cases) {
        for (int turn = 0; turn < 12; ++turn) {
            const glm::vec3 d = glm::angleAxis(glm::radians(5.0f * float(turn - 6)), glm::vec3(0, 1, 0)) * k.direction;
            SCOPED_TRACE(testing::Message() << k.origin.x << "," << k.origin.z << " turn " << turn);
            std::vector<RaycastHit> all;
            world.raycastAll(k.origin, d, std::numeric_limits<float>::infinity(), all, k.mask);
            RaycastHit hit;
            const bool found = world.raycast(k.origin, d, std::numeric_limits<float>::infinity(), &hit, k.mask);
            ASSERT_EQ(found, !all.empty());
            if (!found) continue;
            ++hits;
            EXPECT_EQ(hit.colliderHandle, all[0].colliderHandle);
            EXPECT_EQ(hit.bodyHandle, all[0].bodyHandle);
            EXPECT_EQ(hit.distance, all[0].distance);
            EXPECT_EQ(hit.point, all[0].point);
            EXPECT_EQ(hit.normal, all[0].normal);
        }
    }
    EXPECT_GT(hits, 40);  // the field is dense enough for most rays to meet something
}

}  // namespace

// Sweeps against boxes: the plain cases (a face's plane, a miss) are answered exactly without
// Bullet's convex cast, the rest by it; both must agree on where a sphere stops. The bodies stand
// alone in a world of their own, away from the row above.
TEST(BoxSweeps, StopAtTheFaceEdgeOrCornerTheShapeMeetsFirst) {
    struct Case {
        const char* what;
        glm::vec3 origin, direction;
        bool hits;
        float distance;    // travelled by the sphere's centre
        glm::vec3 normal;
        std::uint64_t handle;
    } cases[] = {
        // The box: 2 x 1 x 2 centred at (0, 0.5, 0), turned 45 degrees about y; its top at y = 1.
        {"down onto the top, well inside it", {0, 3, 0}, {0, -1, 0}, true, 1.5f, {0, 1, 0}, 1},
        {"down past the turned box's corner", {1.2f, 3, 1.2f}, {0, -1, 0}, false, 0, {0, 0, 0}, 0},
        {"sideways onto a turned side face", {-3, 0.5f, -3}, {1, 0, 1}, true,
         std::sqrt(18.0f) - 1 - 0.5f, glm::normalize(glm::vec3(-1, 0, -1)), 1},
        {"down onto the rim, half over the edge", {1.0f, 3, 0}, {0, -1, 0}, true, 1.5f, {0, 1, 0}, 1},
        {"moving away from the top", {0, 3, 0}, {0, 1, 0}, false, 0, {0, 0, 0}, 0},
        // A body of two boxes, the lower and nearer one its second part, at x = 10.
        {"the nearer part of a compound", {10, 5, 0}, {0, -1, 0}, true, 5 - 2 - 0.5f, {0, 1, 0}, 2},
        {"beside the compound's parts, between them", {10, 5, 3}, {0, -1, 0}, false, 0, {0, 0, 0}, 0},
    };
    World world;
    BodyDesc turned;
    turned.position = {0, 0.5f, 0};
    turned.rotation = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));
    turned.userHandle = 1;
    ColliderDesc box;
    box.size = {2, 1, 2};
    world.addCollider(world.createBody(turned), box);
    BodyDesc pair;
    pair.position = {10, 0, 0};
    pair.userHandle = 2;
    const BodyId p = world.createBody(pair);
    box.size = {1, 1, 1};
    box.center = {0, 3.5f, -1.5f};  // higher, and off to one side
    world.addCollider(p, box);
    box.center = {0, 1.5f, 0};      // top at y = 2
    world.addCollider(p, box);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        ASSERT_EQ(world.sphereCast(c.origin, 0.5f, c.direction, 20, &hit), c.hits);
        if (!c.hits) continue;
        EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
        EXPECT_NEAR(glm::dot(hit.normal, c.normal), 1.0f, 1e-3f);
        EXPECT_EQ(hit.bodyHandle, c.handle);
    }
}
