// Navigation over a level built in code: a 40 m floor with a 4 m box in its middle, an island
// out of reach, and agents that plan, follow their body or walk by themselves.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "runtime/nav/components.h"
#include "runtime/physics/components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace rt::nav;
using rt::Vector3;

// Builds small worlds out of colliders, has NavMeshSettings turn them into a navigation mesh, and
// checks both queries on the mesh and agents that plan or walk on it. The settings are added after
// the colliders, and a host frame then builds the mesh. The Navigation fixture does this for a
// shared level, while the geometry and scene tests make their own worlds. An agent takes a
// destination, plans in a later frame, and is then read for its path, remaining distance and
// steering target. The NavMesh queries are static and answer for the mesh that exists at that
// moment.
rt::GameObject* box(const char* name, Vector3 at, Vector3 size) {
    auto* g = rt::GameObject::create(name);
    g->transform().setPosition(at);
    g->addComponent<rt::physics::BoxCollider>()->size = size;
    return g;
}

// The object's name matters: a test below finds it as "Navigation" and destroys it to take the
// mesh away.
NavMeshSettings* addSettings() { return rt::GameObject::create("Navigation")->addComponent<NavMeshSettings>(); }

// Adds up the segments between neighbouring corners, height included: (0,0,-8), (0,0,0), (3,0,4)
// gives 8 + 5 = 13. No corners, or a single one, give 0, since the loop starts at the second.
float cornerSum(const std::vector<Vector3>& c) {
    float s = 0;
    for (size_t i = 1; i < c.size(); ++i) s += glm::length(c[i] - c[i - 1]);
    return s;
}

// The obstacle's footprint, a little inside its faces.
bool insideObstacle(const Vector3& p) { return std::fabs(p.x) < 1.9f && std::fabs(p.z) < 1.9f; }

// The level shared by the agent and query tests. The floor spans -20 to 20 in x and z, the
// obstacle -2 to 2 up to a height of 2, and the island 25 to 35 in x.
class Navigation : public ::testing::Test {
protected:
    rt::app::HeadlessHost host{1.0f / 60.0f};
    // Capturing begins when the fixture is constructed, before SetUp, so the message of the mesh
    // build is counted.
    rt::LogCapture log;

    void SetUp() override {
        // The position is the box's centre: at -0.5 and 1 m thick, the floor has its top at y = 0.
        box("Floor", {0, -0.5f, 0}, {40, 1, 40});
        box("Obstacle", {0, 1, 0}, {4, 2, 4});
        // 5 m beyond the floor's edge at x = 20: seen on the mesh, never reached.
        box("Island", {30, -0.5f, 0}, {10, 1, 10});
        addSettings();
        // The mesh is built during this frame, so test bodies start with one in place.
        host.frame();
    }

    // With updatePosition false the agent only plans and follows its object; with true it moves
    // the object itself. The position is set before the component is added, so the agent starts at
    // that place.
    NavMeshAgent* agent(Vector3 at, bool updatePosition) {
        auto* g = rt::GameObject::create("Agent");
        g->transform().setPosition(at);
        auto* a = g->addComponent<NavMeshAgent>();
        a->updatePosition = updatePosition;
        return a;
    }
};

TEST_F(Navigation, BuildIsLoggedWithItsPolygons) {
    EXPECT_EQ(log.countContaining("NavMesh: built "), 1);
    ASSERT_NE(NavMesh::data(), nullptr);
    EXPECT_GT(NavMesh::data()->polygonCount(), 4);
}

TEST_F(Navigation, PathGoesAroundTheObstacle) {
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({0, 0, -8}, {0, 0, 8}, path));
    EXPECT_EQ(path.status, PathStatus::Complete);
    // The path includes its start and its goal, so a detour needs at least one corner more.
    ASSERT_GE(path.corners.size(), 3u) << "a straight line would cross the box";
    EXPECT_NEAR(path.corners.front().z, -8, 0.05f);
    EXPECT_NEAR(path.corners.back().z, 8, 0.05f);
    for (size_t i = 1; i < path.corners.size(); ++i)
        for (int s = 0; s <= 20; ++s) {
            // Corners beside the box do not prove that the line between them misses it, so 21
            // points along each segment are tested.
            const Vector3 p = glm::mix(path.corners[i - 1], path.corners[i], float(s) / 20.0f);
            EXPECT_FALSE(insideObstacle(p)) << "segment " << i << " passes (" << p.x << ", " << p.z << ")";
        }
    // Round the box, no further than the agent radius from its side.
    EXPECT_LT(cornerSum(path.corners), 2 * std::sqrt(8.0f * 8.0f + 2.6f * 2.6f) + 0.5f);
}

TEST_F(Navigation, PendingForOneFrameThenCornersAndRemainingDistance) {
    NavMeshAgent* a = agent({0, 0, -8}, false);
    host.frame();
    ASSERT_TRUE(a->isOnNavMesh());
    ASSERT_TRUE(a->SetDestination({0, 0, 8}));
    // SetDestination only accepts the goal; the path is planned in the next frame. Until then the
    // remaining distance is infinite, so comparing it with a stopping distance does not look like
    // an arrival.
    EXPECT_TRUE(a->pathPending());
    EXPECT_TRUE(std::isinf(a->remainingDistance()));
    host.frame();
    EXPECT_FALSE(a->pathPending());
    ASSERT_TRUE(a->hasPath());
    EXPECT_EQ(a->pathStatus(), PathStatus::Complete);

    NavMeshPath path;
    // A second path from the same place, asked for directly, serves as the measure for what the
    // agent reports about its own.
    ASSERT_TRUE(a->CalculatePath({0, 0, 8}, path));
    ASSERT_GE(path.corners.size(), 3u);
    EXPECT_NEAR(a->remainingDistance(), cornerSum(path.corners), 1e-3f);
    // Corner 0 is where the agent stands, so corner 1 is the first one to head for.
    EXPECT_NEAR(glm::length(a->steeringTarget() - path.corners[1]), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(a->desiredVelocity()), a->speed, 1e-3f);
    EXPECT_GT(glm::dot(a->desiredVelocity(), a->steeringTarget() - a->nextPosition()), 0.0f);
    EXPECT_EQ(a->transform().position(), Vector3(0, 0, -8)) << "it plans; the body is moved by others";

    // Setting the same destination again (behaviours do, every frame) plans nothing new.
    ASSERT_TRUE(a->SetDestination({0, 0, 8}));
    EXPECT_FALSE(a->pathPending());
    // A new one set every frame is still planned at the first frame after it was asked for.
    a->SetDestination({1, 0, 8});
    host.frame();
    EXPECT_FALSE(a->pathPending());
    EXPECT_NEAR(a->destination().x, 1, 1e-6f);
}

TEST_F(Navigation, PendingIsSeenByBehavioursForOneFrameWhenSetDuringAnUpdate) {
    struct Asker : rt::Component {
        NavMeshAgent* agent = nullptr;
        std::vector<bool> seen;  // from the frame that asks on
        void update() override {
            // The list is empty only in the first update, so the destination is asked for once and
            // the later entries show how long it stays pending.
            if (seen.empty()) agent->SetDestination({0, 0, 8});
            seen.push_back(agent->pathPending());
        }
    };
    NavMeshAgent* a = agent({0, 0, -8}, false);
    auto* asker = a->gameObject().addComponent<Asker>();
    asker->agent = a;
    host.frames(4);
    // Asked from inside an update, the request is still pending in the second update and done by
    // the third. Asked from outside, as in the test above, a single frame is enough.
    EXPECT_EQ(asker->seen, (std::vector<bool>{true, true, false, false}));
}

// Behaviours turn towards the steering target; before the first path it is the agent's own
// place, so nothing turns towards the origin of the world while a path is being planned.
TEST_F(Navigation, WithoutAPathTheSteeringTargetIsTheAgentsOwnPlace) {
    struct Asker : rt::Component {
        NavMeshAgent* agent = nullptr;
        std::vector<Vector3> steering;
        void update() override {
            if (steering.empty()) agent->SetDestination({5, 0, 8});
            steering.push_back(agent->steeringTarget());
        }
    };
    // Across the ground: the mesh lies a little above the floor.
    auto across = [](Vector3 p) { return glm::length(Vector3(p.x - 5, 0, p.z + 8)); };
    NavMeshAgent* a = agent({5, 0, -8}, false);
    EXPECT_NEAR(across(a->steeringTarget()), 0.0f, 0.01f) << "before any destination";
    auto* asker = a->gameObject().addComponent<Asker>();
    asker->agent = a;
    host.frames(3);
    ASSERT_EQ(asker->steering.size(), 3u);
    // The first two updates are the pending ones, as in the test before; the third sees the path.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(across(asker->steering[size_t(i)]), 0.0f, 0.01f) << "pending frame " << i;
    EXPECT_GT(asker->steering[2].z, -7.5f) << "then the path's next corner";
}

TEST_F(Navigation, UnreachableIslandGivesAPartialPathToTheNearestReachablePoint) {
    NavMeshAgent* a = agent({0, 0, -8}, false);
    host.frame();
    // The goal is accepted because the island has mesh of its own; that no way leads there shows
    // only once the path is planned.
    ASSERT_TRUE(a->SetDestination({30, 0, 0}));
    host.frame();
    ASSERT_TRUE(a->hasPath());
    EXPECT_EQ(a->pathStatus(), PathStatus::Partial);
    NavMeshPath path;
    ASSERT_TRUE(a->CalculatePath({30, 0, 0}, path));
    EXPECT_EQ(path.status, PathStatus::Partial);
    const Vector3 end = path.corners.back();
    EXPECT_NEAR(end.x, 19.5f, 0.3f) << "the floor's edge less the agent radius";
    EXPECT_NEAR(end.z, 0.0f, 0.3f);
    // The distance runs to the end of the partial path, not to the point asked for, so it can
    // reach zero about 10 m short of the island point at x = 30.
    EXPECT_NEAR(a->remainingDistance(), cornerSum(path.corners), 1e-3f);
}

TEST_F(Navigation, SamplePositionFindsTheSurfaceOrRefuses) {
    struct Case {
        const char* what;
        Vector3 point;
        float maxDistance;
        bool found;
        float y;
    } cases[] = {
        {"on the floor", {5, 0.3f, 5}, 1, true, 0},
        {"above the floor, in reach", {5, 1.5f, 5}, 2, true, 0},
        {"high above the floor", {5, 50, 5}, 2, false, 0},
        {"far off the level", {100, 0, 100}, 5, false, 0},
        {"inside the obstacle, its top out of reach", {0, 0.5f, 0}, 1, false, 0},
        {"within the box but not the distance", {5, 2.8f, 5}, 2.9f, true, 0},
        {"off the floor's corner: in the search box, beyond the distance", {21, 1.5f, 21}, 1.7f, false, 0},
        {"zero distance", {5, 0, 5}, 0, false, 0},
    };
    for (const Case& c : cases) {
        NavMeshHit hit;
        // The limit is a true distance, not a box. From (21, 1.5, 21) the mesh corner near (19.5,
        // 0, 19.5) is 1.5 away on each axis, inside 1.7, but about 2.6 in a straight line, so it
        // is refused. Inside the obstacle, the top at 2 is 1.5 above the point and out of a reach
        // of 1.
        EXPECT_EQ(NavMesh::SamplePosition(c.point, c.maxDistance, hit), c.found) << c.what;
        EXPECT_EQ(hit.hit, c.found) << c.what;
        if (c.found) {
            EXPECT_NEAR(hit.position.y, c.y, 0.15f) << c.what;
            EXPECT_LE(hit.distance, c.maxDistance) << c.what;
        }
    }
}

TEST_F(Navigation, RaycastStopsAtTheEdgeAroundTheObstacle) {
    NavMeshHit hit;
    // True means the ray was stopped. The mesh ends an agent radius before the box, at -2 - 0.5 =
    // -2.5, which is 5.5 from the start at -8, and the normal points back towards the start.
    EXPECT_TRUE(NavMesh::Raycast({-8, 0, 0}, {8, 0, 0}, hit));
    EXPECT_NEAR(hit.position.x, -2.5f, 0.3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 0.1f);
    EXPECT_NEAR(hit.distance, 5.5f, 0.3f);
    // At z = 8 nothing is in the way: the result is false and the hit position is the end of the
    // ray.
    EXPECT_FALSE(NavMesh::Raycast({-8, 0, 8}, {8, 0, 8}, hit));
    EXPECT_NEAR(hit.position.x, 8.0f, 1e-3f);
}

TEST_F(Navigation, AgentFollowingItsBodyPlansFromWhereTheBodyIs) {
    struct Case {
        const char* what;
        Vector3 bodyAt;
    } cases[] = {
        {"a step along the way", {-1.5f, 0, -6}},
        {"beside the obstacle", {3, 0, 0}},
        {"carried across the level", {-15, 0, 15}},
        {"past the goal", {2, 0, 12}},
    };
    for (const Case& c : cases) {
        NavMeshAgent* a = agent({0, 0, -8}, false);
        host.frame();
        ASSERT_TRUE(a->SetDestination({0, 0, 8}));
        host.frame();
        ASSERT_TRUE(a->hasPath()) << c.what;
        // The body is put elsewhere without telling the agent, which has to notice it in the next
        // frame.
        a->transform().setPosition(c.bodyAt);
        host.frame();
        // Planning again for a moved body is over within the frame and leaves nothing pending.
        EXPECT_FALSE(a->pathPending()) << c.what;
        EXPECT_NEAR(a->nextPosition().x, c.bodyAt.x, 0.05f) << c.what;
        EXPECT_NEAR(a->nextPosition().z, c.bodyAt.z, 0.05f) << c.what;
        NavMeshPath fresh;
        // A path planned afresh from the body's new place is the measure: the agent's distance and
        // next corner must match it, not the path it had before the jump.
        ASSERT_TRUE(NavMesh::CalculatePath(c.bodyAt, {0, 0, 8}, fresh)) << c.what;
        EXPECT_NEAR(a->remainingDistance(), cornerSum(fresh.corners), 0.05f) << c.what;
        EXPECT_NEAR(glm::length(a->steeringTarget() - fresh.corners[1]), 0.0f, 0.05f) << c.what;
        EXPECT_NEAR(glm::length(a->transform().position() - c.bodyAt), 0.0f, 1e-6f) << "the agent never moves it";
        // Removes the agent before the next case puts another at the same start.
        rt::Engine::instance().destroyImmediate(&a->gameObject());
    }
}

// The enemy's way of moving: the agent only plans, a character mover carries the body towards
// the steering target until the remaining distance is within the stopping distance.
TEST_F(Navigation, BodyMovedByACharacterMoverReachesTheGoalRoundTheObstacle) {
    struct Walker : rt::Component {
        NavMeshAgent* agent = nullptr;
        rt::physics::CharacterController* mover = nullptr;
        float closest = 1e9f;
        void update() override {
            // A steady 1 m/s downwards is part of the motion even while the walker stands still,
            // which keeps the body on the floor.
            Vector3 motion{0, -1, 0};
            if (!agent->pathPending() && agent->remainingDistance() > agent->stoppingDistance) {
                Vector3 to = agent->steeringTarget() - transform().position();
                // The mesh lies a little above the floor, so the height is dropped to keep the
                // steering level and its speed at 3 m/s.
                to.y = 0;
                // Normalizing a vector of zero length would give NaN and spoil the position, so a
                // target right at the body adds no motion.
                if (glm::length(to) > 1e-4f) motion += glm::normalize(to) * 3.0f;
            }
            mover->move(motion * rt::Time::deltaTime());
            const Vector3 p = transform().position();
            // The larger of |x| and |z| measures distance in squares around the origin, matching
            // the box's faces at 2. With the mover's radius of 0.4 the body's centre should stay
            // at 2.4 or more, less a small tolerance.
            closest = std::min(closest, std::max(std::fabs(p.x), std::fabs(p.z)));
        }
    };
    NavMeshAgent* a = agent({0, 0, -8}, false);
    // With no speed of its own the agent still plans; the walker supplies the motion.
    a->speed = 0;
    a->acceleration = 0;
    a->stoppingDistance = 1.3f;
    auto* mover = a->gameObject().addComponent<rt::physics::CharacterController>();
    mover->radius = 0.4f;
    mover->center = {0, 1, 0};
    auto* walker = a->gameObject().addComponent<Walker>();
    walker->agent = a;
    walker->mover = mover;
    host.frame();
    ASSERT_TRUE(a->SetDestination({0, 0, 8}));
    // Ten seconds at 3 m/s cover 30 m, well over the path of about 17 m, so the body has stopped
    // by then and not merely run out of time.
    host.seconds(10);
    const Vector3 p = a->transform().position();
    EXPECT_LE(glm::length(Vector3(p.x, 0, p.z - 8)), 1.3f + 0.1f);
    EXPECT_GT(glm::length(Vector3(p.x, 0, p.z - 8)), 1.0f) << "it stops at the stopping distance";
    // This close to the goal the rest of the path is a straight line, so the distance along it
    // equals the distance over the ground.
    EXPECT_NEAR(a->remainingDistance(), glm::length(Vector3(p.x, 0, p.z - 8)), 0.15f);
    EXPECT_GE(walker->closest, 2.0f + 0.4f - 0.05f) << "never pressed into the box";
    EXPECT_NEAR(a->nextPosition().x, p.x, 0.05f);
    EXPECT_NEAR(a->nextPosition().z, p.z, 0.05f);
}

TEST_F(Navigation, WalkingAgentStopsAtItsStoppingDistance) {
    struct Case {
        float stoppingDistance;
        bool autoBraking;
        // Without braking the agent may overshoot by one frame's step, 3.5 / 60 or about 0.06 m;
        // with it, 0.01 m is allowed.
        float slack;  // how far past the stopping distance it may end
    } cases[] = {
        {0, true, 0.01f}, {2, true, 0.01f}, {5, true, 0.01f}, {2, false, 3.5f / 60.0f + 0.01f},
    };
    for (const Case& c : cases) {
        NavMeshAgent* a = agent({-10, 0, 10}, true);
        a->acceleration = 0;
        a->speed = 3.5f;
        a->stoppingDistance = c.stoppingDistance;
        a->autoBraking = c.autoBraking;
        host.frame();
        ASSERT_TRUE(a->SetDestination({10, 0, 10}));
        host.frame();  // planned and the first step taken
        host.seconds(1.0);
        // One frame and one second have passed, 61 steps of 3.5 / 60, so x should be near -10 +
        // 3.56 = -6.44.
        EXPECT_NEAR(a->transform().position().x, -10 + 3.5f * (1.0f + 1.0f / 60.0f), 0.1f)
            << "walks at its speed at once with zero acceleration";
        EXPECT_GT(a->transform().forward().x, 0.9f) << "turned along its way";
        // The walk of 20 m takes under 6 seconds at this speed, so after 9 the agent stands still
        // and its end position can be judged.
        host.seconds(8.0);
        const float left = 10 - a->transform().position().x;
        EXPECT_LE(left, c.stoppingDistance + 0.01f) << c.stoppingDistance;
        EXPECT_GE(left, c.stoppingDistance - c.slack) << c.stoppingDistance;
        EXPECT_NEAR(a->remainingDistance(), left, 0.05f);
        EXPECT_EQ(a->velocity(), Vector3(0));
        EXPECT_NEAR(a->transform().position().z, 10, 0.05f);
        rt::Engine::instance().destroyImmediate(&a->gameObject());
    }
}

TEST_F(Navigation, WalkingAgentGoesRoundTheObstacleAndArrives) {
    // Mesh heights are voxel heights, a cell (0.1 m) above the floor: compare over the ground.
    auto flat = [](Vector3 v) { return Vector3(v.x, 0, v.z); };
    NavMeshAgent* a = agent({0, 0, -8}, true);
    a->acceleration = 0;
    host.frame();
    ASSERT_TRUE(a->SetDestination({0, 0, 8}));
    NavMeshPath path;
    // Taken before the agent's first step, so this path starts where the walk does and its length
    // can be compared with the distance walked.
    ASSERT_TRUE(a->CalculatePath({0, 0, 8}, path));
    float walked = 0;
    Vector3 last = a->transform().position();
    // Ends on arrival within 1 cm or after 600 frames, which is 10 seconds; the check after the
    // loop tells the two apart.
    for (int f = 0; f < 600 && glm::length(flat(a->transform().position()) - Vector3(0, 0, 8)) > 0.01f; ++f) {
        host.frame();
        const Vector3 p = a->transform().position();
        ASSERT_FALSE(insideObstacle(p)) << "frame " << f << " at (" << p.x << ", " << p.z << ")";
        EXPECT_NEAR(p.y, 0.0f, 0.15f);
        // Summing the steps taken, rather than comparing start and end, is what reveals a detour
        // or a swing to and fro.
        walked += glm::length(flat(p - last));
        last = p;
    }
    EXPECT_NEAR(glm::length(flat(a->transform().position()) - Vector3(0, 0, 8)), 0.0f, 0.01f);
    float around = 0;
    for (size_t i = 1; i < path.corners.size(); ++i) around += glm::length(flat(path.corners[i] - path.corners[i - 1]));
    EXPECT_NEAR(walked, around, 0.05f) << "along the corners, no detour";
    EXPECT_NEAR(a->remainingDistance(), 0.0f, 0.01f);
}

// Scenes and the scenario runner reach the agent by its registered names only.
TEST_F(Navigation, AgentIsDrivenByName) {
    const rt::ComponentType* type = rt::ComponentRegistry::find("NavMeshAgent");
    ASSERT_NE(type, nullptr);
    for (const char* f : {"speed", "acceleration", "angularSpeed", "stoppingDistance", "radius", "height",
                          "updatePosition", "updateRotation", "autoBraking", "isStopped"})
        EXPECT_NE(type->findField(f), nullptr) << f;
    auto* g = rt::GameObject::create("Named");
    g->transform().setPosition({0, 0, -8});
    rt::Component* c = g->addComponent(*type);
    // The cast is valid because the component was created from the type registered as
    // NavMeshAgent.
    static_cast<NavMeshAgent*>(c)->updatePosition = false;
    host.frame();
    rt::reflect::Value result;
    rt::reflect::Value goal[] = {rt::reflect::Value(Vector3(-8, 0, -8))};
    // Arguments and results travel as reflected values; the result is compared as text, here
    // "true" for an accepted destination.
    ASSERT_TRUE(c->callMethod("SetDestination", goal, &result));
    EXPECT_EQ(rt::reflect::format(result), "true");
    ASSERT_TRUE(c->callMethod("pathPending", {}, &result));
    EXPECT_EQ(rt::reflect::format(result), "true");
    host.frame();
    ASSERT_TRUE(c->callMethod("remainingDistance", {}, &result));
    // From x = 0 to x = -8 along z = -8 nothing is in the way, so the path is a straight 8 m.
    EXPECT_NEAR(std::stof(rt::reflect::format(result)), 8.0f, 1e-3f);
    ASSERT_TRUE(c->callMethod("ResetPath", {}, &result));
    ASSERT_TRUE(c->callMethod("hasPath", {}, &result));
    EXPECT_EQ(rt::reflect::format(result), "false");
}

TEST_F(Navigation, RefusedDestinationsChangeNothing) {
    NavMeshAgent* a = agent({0, 0, -8}, false);
    host.frame();
    // The point is far off the mesh, so the call itself returns false and leaves neither a pending
    // request nor a path.
    EXPECT_FALSE(a->SetDestination({100, 0, 100}));
    EXPECT_FALSE(a->pathPending());
    EXPECT_FALSE(a->hasPath());
    // An agent 40 m above the floor is not on the mesh, so even a destination that is good for
    // others is refused, and its distance stays infinite.
    NavMeshAgent* stranded = agent({0, 40, -8}, false);
    host.frame();
    EXPECT_FALSE(stranded->isOnNavMesh());
    EXPECT_FALSE(stranded->SetDestination({0, 0, 8}));
    EXPECT_TRUE(std::isinf(stranded->remainingDistance()));
}

// Behaviours hand in the same point every frame; the answer must still be the one the mesh and
// the agent's size give now.
TEST_F(Navigation, ADestinationAskedAgainIsCheckedOnTheMeshAndAgentAsTheyAreNow) {
    NavMeshAgent* a = agent({-10, 0, 10}, false);
    host.frame();
    ASSERT_TRUE(a->SetDestination({30, 0, 0})) << "the island is on the mesh";
    // The island must be gone before Rebuild, which works from the colliders that exist then.
    rt::Engine::instance().destroyImmediate(rt::GameObject::find("Island"));
    rt::Engine::instance().findObjectOfType<NavMeshSettings>()->Rebuild();
    host.frame();
    // The same point was accepted a moment ago; an answer remembered from the old mesh would be
    // wrong here.
    EXPECT_FALSE(a->SetDestination({30, 0, 0})) << "the rebuilt mesh has no island";

    const Vector3 above{-10, 4, 10};  // higher over the floor than a 2 m agent looks
    EXPECT_FALSE(a->SetDestination(above));
    // How far from the mesh a destination may lie depends on the agent's height, so the same point
    // is accepted at 5 and refused again at 2.
    a->height = 5;
    EXPECT_TRUE(a->SetDestination(above));
    a->height = 2;
    EXPECT_FALSE(a->SetDestination(above));
}

TEST_F(Navigation, AnAgentStandingStillFollowsEachNewPath) {
    NavMeshAgent* a = agent({0, 0, -8}, false);
    host.frame();
    ASSERT_TRUE(a->SetDestination({0, 0, 8}));
    host.frames(3);
    ASSERT_TRUE(a->hasPath());
    // The straight distance is 16, so more than 16.5 shows that the path leads around the box.
    EXPECT_GT(a->remainingDistance(), 16.5f) << "round the obstacle";
    // The body has not moved: only the path tells the corners have changed.
    ASSERT_TRUE(a->SetDestination({-8, 0, -8}));
    host.frames(2);
    EXPECT_NEAR(a->remainingDistance(), 8.0f, 0.05f);
    // The target's own height is used on both sides, so only x and z are compared.
    EXPECT_NEAR(glm::length(a->steeringTarget() - Vector3(-8, a->steeringTarget().y, -8)), 0.0f, 0.05f);
    a->ResetPath();
    host.frame();
    // Without a path the steering target falls back to the agent's own position.
    EXPECT_EQ(a->steeringTarget(), a->nextPosition());
    // This repeats the destination from before the reset. Setting an unchanged destination plans
    // nothing new, but ResetPath must end that, or no path would follow.
    ASSERT_TRUE(a->SetDestination({-8, 0, -8}));
    host.frames(2);
    EXPECT_NEAR(a->remainingDistance(), 8.0f, 0.05f);
}

TEST_F(Navigation, MeshGoesWithItsSettingsAndAgentsPlanAgainOnANewOne) {
    NavMeshAgent* a = agent({0, 0, -8}, false);
    host.frame();
    ASSERT_TRUE(a->SetDestination({0, 0, 8}));
    host.frame();
    const float around = a->remainingDistance();
    // Take the obstacle away: the rebuilt mesh gives a straight path.
    rt::Engine::instance().destroyImmediate(rt::GameObject::find("Obstacle"));
    // No new destination is set after this: the agent has to plan again by itself when the mesh is
    // replaced. With the box gone the path is the straight 16 m.
    rt::Engine::instance().findObjectOfType<NavMeshSettings>()->Rebuild();
    host.frame();
    EXPECT_TRUE(a->hasPath());
    EXPECT_NEAR(a->remainingDistance(), 16.0f, 0.05f);
    EXPECT_LT(a->remainingDistance(), around);

    // The mesh goes at once with its settings, so the query below fails without a frame between;
    // the agent is checked after the next frame.
    rt::Engine::instance().destroyImmediate(rt::GameObject::find("Navigation"));
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, 1, hit));
    host.frame();
    EXPECT_FALSE(a->isOnNavMesh());
}

// Walkability comes from the winding: a face turned up is walked on, one turned down is not.
TEST(NavigationGeometry, WindingDecidesWhatIsWalkedOn) {
    const std::vector<Vector3> quad = {{-5, 3, -5}, {-5, 3, 5}, {5, 3, 5}, {5, 3, -5}};
    // The first triangle has the edges (0,0,10) and (10,0,10) from its first corner; their cross
    // product is (0,100,0), so it faces up. The other list swaps two corners of each triangle and
    // turns the sign around.
    const std::vector<int> up = {0, 1, 2, 0, 2, 3};
    const std::vector<int> down = {0, 2, 1, 0, 3, 2};
    struct Case {
        const char* what;
        bool floorOfBoxes;
        const std::vector<int>* quadIndices;  // a mesh collider at y = 3
        bool walkableAtFloor;
        bool walkableAtQuad;
    } cases[] = {
        {"floor made of boxes", true, nullptr, true, false},
        {"quad facing up", false, &up, false, true},
        {"quad facing down alone", false, &down, false, false},
        {"ceiling over a floor", true, &down, true, false},
    };
    for (const Case& c : cases) {
        // A fresh host for each case keeps the geometry of one case out of the next.
        rt::app::HeadlessHost host;
        rt::LogCapture log;
        // Four tiles of 5 m, centred from -7.5 to 7.5, cover x from -10 to 10 without gaps, with
        // their tops at y = 0.
        if (c.floorOfBoxes)
            for (int i = 0; i < 4; ++i) box("Tile", {-7.5f + 5.0f * float(i), -0.25f, 0}, {5, 0.5f, 10});
        if (c.quadIndices) {
            auto* m = rt::GameObject::create("Quad")->addComponent<rt::physics::MeshCollider>();
            m->vertices = quad;
            m->indices = *c.quadIndices;
        }
        addSettings();
        host.frame();
        NavMeshHit hit;
        // The point at x = -8 lies over the first tile and outside the quad, which spans -5 to 5,
        // so the ceiling has no part in this answer.
        EXPECT_EQ(NavMesh::SamplePosition({-8, 0.2f, 0}, 0.5f, hit), c.walkableAtFloor) << c.what;
        EXPECT_EQ(NavMesh::SamplePosition({0, 3.2f, 0}, 0.5f, hit), c.walkableAtQuad) << c.what;
        if (!c.walkableAtFloor && !c.walkableAtQuad) {
            EXPECT_EQ(log.countContaining("NavMesh: the scene has navigation settings but no walkable geometry"), 1)
                << c.what;
        }
    }
}

TEST(NavigationGeometry, TerrainIsWalkedWhereItIsNotTooSteep) {
    struct Case {
        const char* what;
        std::vector<float> heights;  // 2 x 2, row-major: columns along x, rows along z
        // Heights are fractions of this value and the field is 10 m wide, so 3 rises at about 17
        // degrees, 8.4 at 40 and 20 at 63. The surface at the centre of a ramp lies at half of it,
        // 4.2 for 8.4.
        float height;                // size.y
        float yaw;
        bool walkable;
        float y;  // of the surface at the centre
    } cases[] = {
        {"flat", {0, 0, 0, 0}, 5, 0, true, 0},
        {"gentle ramp along x", {0, 1, 0, 1}, 3, 0, true, 1.5f},
        {"gentle ramp, turned", {0, 1, 0, 1}, 3, 90, true, 1.5f},
        {"ramp of 40 degrees", {0, 0, 1, 1}, 8.4f, 0, true, 4.2f},
        {"ramp of 63 degrees", {0, 1, 0, 1}, 20, 0, false, 0},
    };
    for (const Case& c : cases) {
        rt::app::HeadlessHost host;
        rt::LogCapture log;
        auto* g = rt::GameObject::create("Terrain");
        // The turn must come before the position, which is worked out from the rotation just set.
        g->transform().setEulerAngles({0, c.yaw, 0});
        // The corner that puts the field's centre on the origin, whichever way it is turned.
        g->transform().setPosition(g->transform().rotation() * Vector3(-5, 0, -5));
        auto* t = g->addComponent<rt::physics::TerrainCollider>();
        t->size = {10, c.height, 10};
        t->columns = t->rows = 2;
        t->heights = c.heights;
        addSettings();
        host.frame();
        NavMeshHit hit;
        EXPECT_EQ(NavMesh::SamplePosition({0, c.y, 0}, 0.5f, hit), c.walkable) << c.what;
        if (c.walkable) {
            EXPECT_NEAR(hit.position.y, c.y, 0.3f) << c.what;  // a cell of rise on the steep one
        }
    }
}

TEST(NavigationGeometry, WhatCountsAsStaticGeometry) {
    rt::app::HeadlessHost host;
    rt::LogCapture log;
    box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    // A Rigidbody marks the crate as something that can move, so it must not leave a hole or a
    // step in the mesh.
    box("Crate", {5, 0.5f, 5}, {2, 1, 2})->addComponent<rt::physics::Rigidbody>();
    box("Trigger", {-5, 0.5f, 5}, {2, 1, 2})->getComponent<rt::physics::BoxCollider>()->isTrigger = true;
    auto* other = box("Other layer", {5, 0.5f, -5}, {2, 1, 2});
    other->layer = 9;
    auto* off = box("Inactive", {-5, 0.5f, -5}, {2, 1, 2});
    off->setActive(false);
    auto* s = addSettings();
    // Clears bit 9 alone, leaving out the box on layer 9. The mask can still be set here because
    // the mesh is built in the frame that follows.
    s->walkableLayers = ~(rt::LayerMask(1) << 9);
    host.frame();
    NavMeshHit hit;
    // Only the floor counts: every one of the four spots is open floor.
    for (Vector3 p : {Vector3{5, 0, 5}, Vector3{-5, 0, 5}, Vector3{5, 0, -5}, Vector3{-5, 0, -5}}) {
        // The boxes are 1 m high and 2 m wide. Had one been counted, its top would be 1 m up and
        // the nearest open floor over 1 m away, both out of a reach of 0.3.
        ASSERT_TRUE(NavMesh::SamplePosition(p, 0.3f, hit)) << p.x << ", " << p.z;
        EXPECT_NEAR(hit.position.y, 0, 0.15f);
    }
}

TEST(NavigationGeometry, SettingsWithoutGeometryWarn) {
    rt::app::HeadlessHost host;
    rt::LogCapture log;
    addSettings();
    host.frame();
    EXPECT_EQ(log.count("NavMesh: the scene has navigation settings but no walkable geometry."), 1);
    // Without walkable geometry there is no mesh object at all, not an empty one, so data() can be
    // null even when settings exist.
    EXPECT_EQ(NavMesh::data(), nullptr);
}

}  // namespace

namespace {

// Scenes from the build list: the mesh is made when each has loaded, from that scene alone.
TEST(NavigationScenes, EachLoadedSceneBuildsItsOwnMeshOnce) {
    rt::app::HeadlessHost host;
    rt::LogCapture log;
    // These scenes are made by functions instead of files. Each adds its own floor and settings,
    // and Street changes the agent radius before its mesh is built.
    rt::SceneManager::setBuildList({
        {"Yard", "", [] {
             box("Yard floor", {0, -0.5f, 0}, {20, 1, 20});
             addSettings();
         }},
        {"Street", "", [] {
             box("Street floor", {100, -0.5f, 0}, {10, 1, 40});
             addSettings()->agentRadius = 1.0f;
         }},
    });
    rt::SceneManager::loadScene("Yard");
    host.frame();
    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition({5, 0, 5}, 0.5f, hit)) << "ready when the load is";
    // Further frames must not build the mesh again; the count stays at 1.
    host.frames(2);
    EXPECT_EQ(log.countContaining("NavMesh: built "), 1);

    rt::SceneManager::loadScene("Street");
    host.frames(3);
    EXPECT_EQ(log.countContaining("NavMesh: built "), 2);
    EXPECT_FALSE(NavMesh::SamplePosition({5, 0, 5}, 0.5f, hit)) << "the yard went with its scene";
    // The street's floor spans x from 95 to 105, far from the yard, so a hit here can come only
    // from the new mesh.
    ASSERT_TRUE(NavMesh::SamplePosition({100, 0, 10}, 0.5f, hit));
    ASSERT_NE(NavMesh::data(), nullptr);
    // The mesh carries the settings it was built with, so the radius of 1 shows that the street's
    // settings were used.
    EXPECT_EQ(NavMesh::data()->settings().agentRadius, 1.0f);
    // The build list is static and outlives this test's host, so it is emptied for tests that run
    // later in the same process.
    rt::SceneManager::setBuildList({});
}

}  // namespace
