// Physics through scene components: bodies follow transforms, queries name components, contacts
// reach listeners.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/physics/components.h"

#include <gtest/gtest.h>

namespace {

using namespace rt::physics;

class PhysicsComponents : public ::testing::Test {
protected:
    rt::app::HeadlessHost host{0.02f};

    rt::GameObject* box(const char* name, rt::Vector3 at, rt::Vector3 size, int layer = 0) {
        auto* g = rt::GameObject::create(name);
        g->layer = layer;
        g->transform().setPosition(at);
        g->addComponent<BoxCollider>()->size = size;
        return g;
    }
};

TEST_F(PhysicsComponents, FallingBodyWritesItsPoseBackAndSettles) {
    box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    auto* crate = box("Crate", {0, 3, 0}, {1, 1, 1});
    crate->addComponent<Rigidbody>();
    host.seconds(3);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(crate->transform().position().x, 0.0f, 0.05f);
}

TEST_F(PhysicsComponents, QueriesReportTheComponentsAndRespectObjectLayers) {
    auto* wall = box("Wall", {0, 0, 5}, {4, 4, 1}, 8);
    wall->getComponent<BoxCollider>()->material = "Concrete";
    auto* glass = box("Glass", {0, 0, 3}, {4, 4, 0.1f}, 2);  // Ignore Raycast
    (void)glass;
    HitInfo hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.transform, &wall->transform());
    EXPECT_EQ(hit.collider, wall->getComponent<BoxCollider>());
    EXPECT_EQ(hit.material, "Concrete");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, &hit, ~rt::LayerMask(1u << 8) & ~(1u << 2)));
    // A changed layer is seen after the next physics step.
    wall->layer = 0;
    host.frame();
    EXPECT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, &hit, 1u));
}

TEST_F(PhysicsComponents, StaticColliderFollowsItsTransformAndChildCollidersRideTheirBody) {
    auto* door = box("Door", {0, 0, 5}, {2, 2, 0.2f});
    door->transform().setPosition({10, 0, 5});
    host.frame();
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 20));
    EXPECT_TRUE(Physics::raycast({10, 0, 0}, {0, 0, 1}, 20));

    auto* cart = rt::GameObject::create("Cart");
    cart->transform().setPosition({-10, 5, 0});
    cart->addComponent<Rigidbody>()->useGravity = false;
    auto* bumper = box("Bumper", {0, 0, 0}, {1, 1, 1});
    bumper->transform().setParent(&cart->transform(), false);
    bumper->transform().setLocalPosition({0, 0, 2});
    host.frame();
    EXPECT_EQ(bumper->getComponent<BoxCollider>()->attachedRigidbody(), cart->getComponent<Rigidbody>());
    cart->getComponent<Rigidbody>()->setVelocity({0, 0, 5});
    host.seconds(1);
    EXPECT_NEAR(cart->transform().position().z, 5.0f, 0.2f);
    HitInfo hit;
    ASSERT_TRUE(Physics::raycast({-10, 5, 20}, {0, 0, -1}, 30, &hit));
    EXPECT_EQ(hit.collider, bumper->getComponent<BoxCollider>());
    EXPECT_EQ(hit.rigidbody, cart->getComponent<Rigidbody>());
}

TEST_F(PhysicsComponents, KinematicBodyFallsOnceMadeDynamic) {
    box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    auto* bone = box("Bone", {0, 3, 0}, {0.3f, 0.3f, 0.3f});
    auto* rb = bone->addComponent<Rigidbody>();
    rb->isKinematic = true;
    host.seconds(1);
    EXPECT_NEAR(bone->transform().position().y, 3.0f, 1e-4f) << "kinematic: held where it is";
    rb->setKinematic(false);
    host.seconds(2);
    EXPECT_NEAR(bone->transform().position().y, 0.15f, 0.05f) << "simulated: falls to the ground";
}

struct Listener : rt::Component, ContactListener {
    int enters = 0, triggerEnters = 0, triggerExits = 0;
    std::string lastOther;
    void onCollisionEnter(const Collision& c) override {
        ++enters;
        lastOther = c.gameObject->name;
    }
    void onTriggerEnter(Collider& other) override {
        ++triggerEnters;
        lastOther = other.gameObject().name;
    }
    void onTriggerExit(Collider&) override { ++triggerExits; }
};

TEST_F(PhysicsComponents, ContactsAndTriggersReachListenersOnBothSides) {
    auto* ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    auto* groundEars = ground->addComponent<Listener>();
    auto* zone = box("Zone", {0, 2, 0}, {3, 1, 3});
    zone->getComponent<BoxCollider>()->isTrigger = true;
    auto* zoneEars = zone->addComponent<Listener>();
    auto* ball = rt::GameObject::create("Ball");
    ball->transform().setPosition({0, 4, 0});
    ball->addComponent<SphereCollider>()->radius = 0.25f;
    ball->addComponent<Rigidbody>();
    auto* ballEars = ball->addComponent<Listener>();
    host.seconds(2);
    EXPECT_EQ(zoneEars->triggerEnters, 1);
    EXPECT_EQ(zoneEars->triggerExits, 1);
    EXPECT_EQ(ballEars->triggerEnters, 1);
    EXPECT_GE(groundEars->enters, 1);
    EXPECT_EQ(groundEars->lastOther, "Ball");
    EXPECT_GE(ballEars->enters, 1);
}

TEST_F(PhysicsComponents, CharacterControllerIsBlockedByWallsAndFollowsTeleports) {
    box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    box("Wall", {0, 1, 5}, {10, 2, 1});
    auto* player = rt::GameObject::create("Player");
    auto* cc = player->addComponent<CharacterController>();
    cc->height = 1.8f;
    cc->radius = 0.4f;
    cc->center = {0, 0.9f, 0};
    for (int i = 0; i < 100; ++i) {
        cc->move({0, -0.1f, 0.1f});
        host.frame();
    }
    // Stopped at the wall, short of it by about the skin the mover keeps.
    EXPECT_NEAR(player->transform().position().z, 5 - 0.5f - 0.4f, 0.25f);
    EXPECT_TRUE(cc->isGrounded());
    HitInfo hit;
    ASSERT_TRUE(Physics::raycast({0, 1, -5}, {0, 0, 1}, 20, &hit));
    EXPECT_EQ(hit.collider, cc) << "queries see the controller's capsule";

    player->transform().setPosition({10, 0, -10});
    cc->move({0, -0.1f, 0});
    EXPECT_NEAR(player->transform().position().x, 10.0f, 1e-3f);
    EXPECT_NEAR(player->transform().position().z, -10.0f, 1e-3f);
}

// A walker that adds gravity and a step of walking as two parts of each frame's motion.
struct Walker : rt::Component {
    bool split = true;
    bool movedBeforeTheFlush = false;
    void update() override {
        auto* cc = gameObject().getComponent<CharacterController>();
        const rt::Vector3 before = transform().position();
        if (split) {
            cc->addMotion({0, -0.1f, 0});
            cc->addMotion({0.02f, 0, 0.1f});
            movedBeforeTheFlush |= transform().position() != before;
        } else {
            cc->move({0.02f, -0.1f, 0.1f});
        }
    }
};

rt::Vector3 walkToTheWall(bool split, bool* movedEarly = nullptr) {
    rt::app::HeadlessHost host{1.0f / 60.0f};
    auto box = [](rt::Vector3 at, rt::Vector3 size) {
        auto* g = rt::GameObject::create("Box");
        g->transform().setPosition(at);
        g->addComponent<BoxCollider>()->size = size;
    };
    box({0, -0.5f, 0}, {40, 1, 40});
    box({0, 1, 5}, {10, 2, 1});
    auto* player = rt::GameObject::create("Player");
    player->transform().setPosition({0, 0.05f, 0});
    auto* cc = player->addComponent<CharacterController>();
    cc->height = 1.8f;
    cc->radius = 0.4f;
    cc->center = {0, 0.9f, 0};
    auto* walker = player->addComponent<Walker>();
    walker->split = split;
    host.frames(80);
    if (movedEarly) *movedEarly = walker->movedBeforeTheFlush;
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_FALSE(cc->hasPendingMotion());
    return player->transform().position();
}

TEST(CharacterControllerMotion, AFramesAddedMotionIsSweptOnceAsOneMove) {
    bool movedEarly = true;
    const rt::Vector3 added = walkToTheWall(true, &movedEarly);
    const rt::Vector3 single = walkToTheWall(false);
    EXPECT_EQ(added, single) << "the same as one move of the sum each frame";
    EXPECT_FALSE(movedEarly) << "the transform waits for the sweep";
    EXPECT_NEAR(added.z, 5 - 0.5f - 0.4f, 0.25f) << "stopped at the wall";
}

TEST(CharacterControllerMotion, AMoveTakesTheMotionAddedBeforeIt) {
    rt::app::HeadlessHost host{1.0f / 60.0f};
    auto* ground = rt::GameObject::create("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<BoxCollider>()->size = {40, 1, 40};
    auto* player = rt::GameObject::create("Player");
    auto* cc = player->addComponent<CharacterController>();
    cc->center = {0, 1, 0};
    host.frame();
    cc->addMotion({1, 0, 0});
    cc->move({0, 0, 2});
    EXPECT_FALSE(cc->hasPendingMotion());
    EXPECT_NEAR(player->transform().position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(player->transform().position().z, 2.0f, 1e-4f);
    host.frame();
    EXPECT_NEAR(player->transform().position().x, 1.0f, 1e-4f) << "swept once, not again at the flush";

    cc->addMotion({0, 0, 1});
    cc->setEnabled(false);
    cc->setEnabled(true);
    host.frame();
    EXPECT_NEAR(player->transform().position().z, 2.0f, 1e-4f) << "a disabled controller drops its motion";
}

}  // namespace
