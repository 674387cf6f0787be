// Physics through scene components: bodies follow transforms, queries name components, contacts
// reach listeners.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/physics/components.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace rt::physics;

// Each test gets a fresh fixture and with it a host of its own, so objects made in one test are
// not carried into the next.
class PhysicsComponents : public ::testing::Test {
protected:
    rt::app::HeadlessHost host{0.02f};

    // Makes an object with a box collider and no rigid body. Such a box stays put as scenery
    // unless the test adds a Rigidbody to it or puts it under one.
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
    // The glass stands in front of the wall, so the first ray reaches the wall only because the
    // default mask leaves layer 2 out.
    auto* glass = box("Glass", {0, 0, 3}, {4, 4, 0.1f}, 2);  // Ignore Raycast
    (void)glass;
    HitInfo hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, &hit));
    EXPECT_EQ(hit.transform, &wall->transform());
    EXPECT_EQ(hit.collider, wall->getComponent<BoxCollider>());
    EXPECT_EQ(hit.material, "Concrete");
    // The wall is 1 m thick around z = 5, so its near face is at 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    // A mask passed in replaces the default one, so layer 2 has to be excluded again by hand. With
    // layers 8 and 2 both out, nothing is left to hit.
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
    // The door has no rigid body; one frame is enough for its collider to leave the old place and
    // appear at the new one.
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 20));
    EXPECT_TRUE(Physics::raycast({10, 0, 0}, {0, 0, 1}, 20));

    auto* cart = rt::GameObject::create("Cart");
    cart->transform().setPosition({-10, 5, 0});
    // Without gravity the cart stays at a height of 5 m, where the ray below expects it. It has no
    // collider of its own, just the one on its child.
    cart->addComponent<Rigidbody>()->useGravity = false;
    auto* bumper = box("Bumper", {0, 0, 0}, {1, 1, 1});
    bumper->transform().setParent(&cart->transform(), false);
    bumper->transform().setLocalPosition({0, 0, 2});
    host.frame();
    EXPECT_EQ(bumper->getComponent<BoxCollider>()->attachedRigidbody(), cart->getComponent<Rigidbody>());
    cart->getComponent<Rigidbody>()->setVelocity({0, 0, 5});
    host.seconds(1);
    // The velocity is given to the cart, and both it and the bumper 2 m ahead have to travel the 5
    // m.
    EXPECT_NEAR(cart->transform().position().z, 5.0f, 0.2f);
    HitInfo hit;
    ASSERT_TRUE(Physics::raycast({-10, 5, 20}, {0, 0, -1}, 30, &hit));
    // A hit names two different objects here: the collider is the child's, the rigid body is the
    // parent's.
    EXPECT_EQ(hit.collider, bumper->getComponent<BoxCollider>());
    EXPECT_EQ(hit.rigidbody, cart->getComponent<Rigidbody>());
}

TEST_F(PhysicsComponents, KinematicBodyFallsOnceMadeDynamic) {
    box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    auto* bone = box("Bone", {0, 3, 0}, {0.3f, 0.3f, 0.3f});
    auto* rb = bone->addComponent<Rigidbody>();
    // Set as a plain field before the first frame; the later switch on a running body goes through
    // setKinematic.
    rb->isKinematic = true;
    host.seconds(1);
    EXPECT_NEAR(bone->transform().position().y, 3.0f, 1e-4f) << "kinematic: held where it is";
    rb->setKinematic(false);
    host.seconds(2);
    // Half of the 0.3 m cube, its height when lying on the ground.
    EXPECT_NEAR(bone->transform().position().y, 0.15f, 0.05f) << "simulated: falls to the ground";
}

// Records collisions and triggers in separate counts, while lastOther is shared and holds the name
// from whichever enter call came last.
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
    // The ball starts above the zone, which spans y = 1.5 to 2.5, falls through it and lands, in
    // about a second under normal gravity. Passing once makes the trigger counts exact; the
    // collision counts are lower bounds, as a bounce may add more.
    host.seconds(2);
    EXPECT_EQ(zoneEars->triggerEnters, 1);
    EXPECT_EQ(zoneEars->triggerExits, 1);
    EXPECT_EQ(ballEars->triggerEnters, 1);
    EXPECT_GE(groundEars->enters, 1);
    EXPECT_EQ(groundEars->lastOther, "Ball");
    EXPECT_GE(ballEars->enters, 1);
}

// A hit zone: a kinematic bone under a moving character. Wherever its transform is taken, by
// the character or by the bone itself, the next physics step puts it there for every query and
// for the triggers it enters.
TEST_F(PhysicsComponents, AKinematicBodyMovedByItsTransformIsThereAfterTheNextStep) {
    // Covers x = 4 to 6, y = 0 to 2 and z = -1 to 1. The bone starts outside it at (0, 1, 0).
    auto* zone = box("Zone", {5, 1, 0}, {2, 2, 2});
    zone->getComponent<BoxCollider>()->isTrigger = true;
    auto* zoneEars = zone->addComponent<Listener>();
    auto* soldier = rt::GameObject::create("Soldier");
    auto* bone = rt::GameObject::create("Bone");
    bone->transform().setParent(&soldier->transform(), false);
    bone->transform().setLocalPosition({0, 1, 0});
    bone->addComponent<Rigidbody>()->isKinematic = true;
    auto* boneCollider = bone->addComponent<CapsuleCollider>();
    boneCollider->radius = 0.2f;
    boneCollider->height = 0.8f;
    // A first frame with the bone at its starting place, so that the moves below act on a body
    // already in the world.
    host.frame();

    struct Move {
        const char* what;
        rt::Transform* moved;
        rt::Vector3 to;      // of the moved transform
        rt::Vector3 boneAt;  // where the bone is then
        int triggerEnters;   // heard by the zone so far
    } moves[] = {
        {"the character walks into the zone", &soldier->transform(), {5, 0, 0}, {5, 1, 0}, 1},
        {"the bone swings out of it", &bone->transform(), {0, 1, 3}, {5, 1, 3}, 1},
        {"the bone swings back", &bone->transform(), {0, 1, 0}, {5, 1, 0}, 2},
        {"the character walks off", &soldier->transform(), {-4, 0, 0}, {-4, 1, 0}, 2},
    };
    rt::Vector3 before = {0, 1, 0};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        // The character is placed in world space and the bone relative to the character, so the
        // bone's local z of 3 becomes (5, 1, 3) in the world while the character stands at x = 5.
        if (m.moved == &soldier->transform()) m.moved->setPosition(m.to);
        else m.moved->setLocalPosition(m.to);
        host.frame();
        HitInfo hit;
        const QueryTriggers solid = QueryTriggers::Ignore;  // not the zone
        // The zone is on the same layer and surrounds the bone in two of the moves, so without
        // ignoring triggers it could be hit first. The ray starts 5 m away and meets the 0.2 m
        // radius at 4.8.
        ASSERT_TRUE(Physics::raycast(m.boneAt + rt::Vector3(0, 0, -5), {0, 0, 1}, 10, &hit, 1u, solid));
        EXPECT_EQ(hit.collider, boneCollider);
        EXPECT_EQ(hit.rigidbody, bone->getComponent<Rigidbody>());
        EXPECT_NEAR(hit.distance, 5 - 0.2f, 1e-3f);
        // Casts down through the place the bone held before this move, which must now be empty.
        // This is why the previous position is carried from one move to the next.
        EXPECT_FALSE(Physics::raycast(before + rt::Vector3(0, 3, 0), {0, -1, 0}, 5, nullptr, 1u, solid))
            << "not left behind";
        ASSERT_TRUE(Physics::sphereCast(m.boneAt + rt::Vector3(0, 3, 0), 0.1f, {0, -1, 0}, 5, &hit, 1u, solid));
        EXPECT_EQ(hit.collider, boneCollider);
        const std::vector<Collider*> near = Physics::overlapSphere(m.boneAt, 0.1f, 1u, solid);
        EXPECT_EQ(near, std::vector<Collider*>{boneCollider});
        // A running total: the two moves that leave the zone keep the count as it was, and coming
        // back in raises it to 2.
        EXPECT_EQ(zoneEars->triggerEnters, m.triggerEnters);
        before = m.boneAt;
    }
    // One exit for swinging out and one for walking off.
    EXPECT_EQ(zoneEars->triggerExits, 2);
    EXPECT_EQ(zoneEars->lastOther, "Bone");
}

// Counts the contact calls it hears.
struct Ears : rt::Component, ContactListener {
    int stays = 0;
    void onCollisionStay(const Collision&) override { ++stays; }
};
// A second listener type, so that it can be looked up and removed apart from the first. It also
// keeps the rigid body named in its latest contact.
struct OtherEars : rt::Component, ContactListener {
    int stays = 0;
    const Rigidbody* rigidbody = nullptr;
    void onCollisionStay(const Collision& c) override {
        ++stays;
        rigidbody = c.rigidbody;
    }
};
// A component that does not listen to contacts. It puts something else on an object, to check that
// its presence changes nothing.
struct Deaf : rt::Component {};

TEST_F(PhysicsComponents, ListenersAddedOrRemovedDuringAContactHearItFromTheNextStep) {
    auto* ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    auto* ball = rt::GameObject::create("Ball");
    // The ball's radius is 0.3 m, so it starts just touching the ground and has a second to come
    // to rest.
    ball->transform().setPosition({0, 0.3f, 0});
    auto* rb = ball->addComponent<Rigidbody>();
    auto* shell = rt::GameObject::create("Shell");  // the collider on a child of the body
    shell->transform().setParent(&ball->transform(), false);
    shell->addComponent<SphereCollider>()->radius = 0.3f;
    host.seconds(1);  // resting: a contact that stays at every step

    auto* ears = shell->addComponent<Ears>();
    host.frame();
    // Exactly one call: the listener joined a contact already going on, and one frame brings one
    // step.
    EXPECT_EQ(ears->stays, 1);
    // Adding a component that hears nothing must not disturb the listeners next to it.
    shell->addComponent<Deaf>();
    auto* bodyEars = ball->addComponent<OtherEars>();  // on the body's object: hears its colliders
    auto* groundEars = ground->addComponent<OtherEars>();
    host.frame();
    EXPECT_EQ(ears->stays, 2);
    EXPECT_EQ(bodyEars->stays, 1);
    EXPECT_EQ(groundEars->stays, 1);
    EXPECT_EQ(groundEars->rigidbody, rb) << "the other side's rigid body";
    ears->setEnabled(false);
    host.frame();
    EXPECT_EQ(ears->stays, 2) << "disabled, it hears nothing";
    EXPECT_EQ(bodyEars->stays, 2);
    ears->setEnabled(true);
    // The removal is deferred, so the pointer must not be used after the coming frame; the check
    // at the end looks the component up again instead.
    rt::destroy(bodyEars);
    host.frame();  // destroyed at the end of this frame, after its step
    host.frame();
    // Two frames on top of the 2 heard before it was disabled. The ground's listener has been on
    // for four frames without a break and reaches 4 as well.
    EXPECT_EQ(ears->stays, 4);
    EXPECT_EQ(groundEars->stays, 4);
    EXPECT_EQ(ball->getComponent<OtherEars>(), nullptr);
}

// Writes its answer outside itself: the component is gone when the test reads it.
struct AsksOnDestroy : rt::Component {
    Collider* collider = nullptr;
    // Points to a variable of the test, which has to outlive the component.
    Rigidbody** answer = nullptr;
    void onDestroy() override { *answer = collider->attachedRigidbody(); }
};

// Which rigid body a collider belongs to: the nearest one up the hierarchy on an active object,
// disabled or not, but not one being destroyed.
TEST_F(PhysicsComponents, AColliderBelongsToTheNearestRigidbodyUpItsHierarchy) {
    // The values double as indices into the objects array, apart from None, which has to be ruled
    // out before indexing.
    enum Where { None = -1, Leaf = 0, Mid = 1, Root = 2 };
    struct Case {
        const char* name;
        std::vector<Where> bodies;
        Where expected;
        // Optional change made after the bodies are added, so it acts on a hierarchy already
        // complete.
        void (*change)(rt::GameObject* objects[3]) = nullptr;
    } cases[] = {
        {"none", {}, None},
        {"its own object's", {Leaf, Root}, Leaf},
        {"its parent's", {Mid}, Mid},
        {"its grandparent's, past an object without one", {Root}, Root},
        {"the nearer of two", {Mid, Root}, Mid},
        {"a disabled one still", {Mid, Root}, Mid,
         [](rt::GameObject* o[3]) { o[Mid]->getComponent<Rigidbody>()->setEnabled(false); }},
        {"not one on its own inactive object", {Leaf, Mid}, Mid,
         [](rt::GameObject* o[3]) { o[Leaf]->setActive(false); }},
        {"not one destroyed", {Mid, Root}, Root,
         [](rt::GameObject* o[3]) { rt::Engine::instance().destroyImmediate(o[Mid]->getComponent<Rigidbody>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::GameObject* objects[3] = {rt::GameObject::create("Leaf"), rt::GameObject::create("Mid"),
                                      rt::GameObject::create("Root")};
        objects[Mid]->transform().setParent(&objects[Root]->transform(), false);
        objects[Leaf]->transform().setParent(&objects[Mid]->transform(), false);
        auto* collider = objects[Leaf]->addComponent<BoxCollider>();
        // The middle object thus has a component in each case, so passing over it means looking
        // past one that is not a rigid body.
        objects[Mid]->addComponent<Deaf>();
        for (Where w : c.bodies) objects[w]->addComponent<Rigidbody>();
        if (c.change) c.change(objects);
        // Looked up after the change, so that a destroyed body cannot be what is compared.
        Rigidbody* expected = c.expected == None ? nullptr : objects[c.expected]->getComponent<Rigidbody>();
        EXPECT_EQ(collider->attachedRigidbody(), expected);
        // The collider's own answer has to agree with the general search up the hierarchy, also
        // after bodies were disabled or destroyed.
        EXPECT_EQ(collider->attachedRigidbody(), collider->getComponentInParent<Rigidbody>());
        // Clears the hierarchy at once, so the next case starts without the objects of this one.
        rt::Engine::instance().destroyImmediate(objects[Root]);
    }

    // While a rigid body is being destroyed (another component's onDestroy of the same batch
    // asks), it is already not the collider's.
    rt::GameObject* root = rt::GameObject::create("Root");
    rt::GameObject* leaf = rt::GameObject::create("Leaf");
    leaf->transform().setParent(&root->transform(), false);
    auto* collider = leaf->addComponent<BoxCollider>();
    auto* outer = root->addComponent<Rigidbody>();
    auto* inner = leaf->addComponent<Rigidbody>();
    auto* asker = leaf->addComponent<AsksOnDestroy>();
    // Starts as null, so the final check also fails if the question is never asked.
    Rigidbody* answer = nullptr;
    asker->collider = collider;
    asker->answer = &answer;
    host.frame();
    // Both are marked before the same frame, the body first, so they go in one batch and the
    // asker's onDestroy runs while the body is on its way out. The outer body must then be the
    // answer.
    rt::destroy(inner);
    rt::destroy(asker);
    host.frame();
    EXPECT_EQ(answer, outer);
}

TEST_F(PhysicsComponents, CharacterControllerIsBlockedByWallsAndFollowsTeleports) {
    box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    box("Wall", {0, 1, 5}, {10, 2, 1});
    auto* player = rt::GameObject::create("Player");
    auto* cc = player->addComponent<CharacterController>();
    cc->height = 1.8f;
    cc->radius = 0.4f;
    cc->center = {0, 0.9f, 0};
    // Unhindered, 100 moves of 0.1 m would reach z = 10. The wall's face is at 4.5, which leaves
    // the centre of a 0.4 m radius near 4.1.
    for (int i = 0; i < 100; ++i) {
        cc->move({0, -0.1f, 0.1f});
        host.frame();
    }
    // Stopped at the wall, short of it by about the skin the mover keeps.
    EXPECT_NEAR(player->transform().position().z, 5 - 0.5f - 0.4f, 0.25f);
    EXPECT_TRUE(cc->isGrounded());
    HitInfo hit;
    ASSERT_TRUE(Physics::raycast({0, 1, -5}, {0, 0, 1}, 20, &hit));
    // The controller counts as a collider itself. The ray comes from z = -5 and meets it before
    // the wall behind it.
    EXPECT_EQ(hit.collider, cc) << "queries see the controller's capsule";

    player->transform().setPosition({10, 0, -10});
    // No frame passes between the teleport and the move, so the move itself must start from the
    // transform and not from where the controller last stood.
    cc->move({0, -0.1f, 0});
    EXPECT_NEAR(player->transform().position().x, 10.0f, 1e-3f);
    EXPECT_NEAR(player->transform().position().z, -10.0f, 1e-3f);
}

// A walker that adds gravity and a step of walking as two parts of each frame's motion.
struct Walker : rt::Component {
    // Chooses between two added parts and one move of their sum, (0.02, -0.1, 0.1) in both cases.
    bool split = true;
    bool movedBeforeTheFlush = false;
    void update() override {
        auto* cc = gameObject().getComponent<CharacterController>();
        const rt::Vector3 before = transform().position();
        if (split) {
            cc->addMotion({0, -0.1f, 0});
            cc->addMotion({0.02f, 0, 0.1f});
            // Stays set once the transform is seen to change during an update, which would mean
            // that added motion was applied at once instead of waiting.
            movedBeforeTheFlush |= transform().position() != before;
        } else {
            cc->move({0.02f, -0.1f, 0.1f});
        }
    }
};

// Runs the same walk in a host of its own and returns where it ended, so two calls can be compared
// without sharing a world. The out pointer is optional.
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
    // 80 frames of 0.1 m are 8 m, so the wall is reached about halfway and the rest is spent
    // sliding along it, 0.02 m a frame. The comparison thus covers free walking and blocked
    // walking.
    host.frames(80);
    if (movedEarly) *movedEarly = walker->movedBeforeTheFlush;
    EXPECT_TRUE(cc->isGrounded());
    // Motion added in the last update must have been swept before that frame ended.
    EXPECT_FALSE(cc->hasPendingMotion());
    return player->transform().position();
}

TEST(CharacterControllerMotion, AFramesAddedMotionIsSweptOnceAsOneMove) {
    // Starts as true, so the check below fails unless the walk writes its own answer.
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
    // Checked before another frame runs: the move applies the waiting metre along X together with
    // its own 2 m along Z.
    EXPECT_NEAR(player->transform().position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(player->transform().position().z, 2.0f, 1e-4f);
    host.frame();
    EXPECT_NEAR(player->transform().position().x, 1.0f, 1e-4f) << "swept once, not again at the flush";

    cc->addMotion({0, 0, 1});
    // Disabled and enabled again within one frame, so the metre added just before would still be
    // swept at the frame's end if disabling did not discard it, and z would read 3.
    cc->setEnabled(false);
    cc->setEnabled(true);
    host.frame();
    EXPECT_NEAR(player->transform().position().z, 2.0f, 1e-4f) << "a disabled controller drops its motion";
}

}  // namespace
