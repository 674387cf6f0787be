// The walking view: pitch limits standing and crouched, the player turned to the rig's yaw, the
// wall check, the crouch pivot, and a dead player's frozen view.

#include "runtime/core/log.h"
#include "tests/game/camera/camera_fixture.h"

#include <cmath>

using namespace cameratest;

namespace {

class WalkingViewTest : public CameraFixture {};

TEST_F(WalkingViewTest, PitchStaysWithinTheStandOrCrouchLimits) {
    struct Case {
        const char* what;
        bool crouching;
        float verticalPerFrame;  // mouse up is positive and lowers the pitch
        float expected;
    };
    const Case cases[] = {
        {"standing, looking down hard", false, -5, 70},
        {"standing, looking up hard", false, 5, -30},
        {"crouched, looking down hard", true, -5, 55},
        {"crouched, looking up hard", true, 5, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->IsCrouching = c.crouching;
        InputController::SetVerticalRotation(c.verticalPerFrame);
        host.frames(60);
        EXPECT_FLOAT_EQ(newY(), c.expected);
        ClearLook();
        host.frames(60);
        EXPECT_NEAR(pitch(), c.expected, 0.05f);
    }
}

TEST_F(WalkingViewTest, CrouchingWhileLookingDownPullsThePitchInOnTheNextUpdate) {
    InputController::SetVerticalRotation(-5);
    host.frames(30);
    ClearLook();
    ASSERT_FLOAT_EQ(newY(), 70);
    player->IsCrouching = true;
    host.frame();
    EXPECT_FLOAT_EQ(newY(), 55);
}

TEST_F(WalkingViewTest, RigFollowsTheTargetAndTurnsItToItsYaw) {
    playerObject->transform().setPosition({4, 0, -2});
    InputController::SetHorizontalRotation(3);
    host.frames(30);
    ClearLook();
    host.frames(60);
    EXPECT_FLOAT_EQ(newX(), 90);
    EXPECT_NEAR(yaw(), 90, 0.01f);
    EXPECT_NEAR(rt::math::wrapAngle(playerObject->transform().eulerAngles().y), 90, 0.01f);
    rt::Vector3 rigAt = root->transform().position();
    EXPECT_FLOAT_EQ(rigAt.x, 4);
    EXPECT_FLOAT_EQ(rigAt.z, -2);
}

TEST_F(WalkingViewTest, WallPullsTheCameraInAtOnceAndLetsItBackOnTheNextFrame) {
    for (float fps : {30.0f, 60.0f, 100.0f}) {
        SCOPED_TRACE(fps);
        host.setFrameTime(1.0f / fps);
        // Its near face 1.4 m behind the pivot, across the line to the camera.
        rt::GameObject* wall = Wall("Wall", {0, 1.5f, -1.5f}, {10, 4, 0.2f});
        host.frame();
        rt::Vector3 pulled = container->transform().position();
        EXPECT_NEAR(pulled.z, -1.3f, 0.02f) << "the sphere's centre stops its radius short of the face";
        EXPECT_NEAR(pulled.x, 0, 1e-4f);
        EXPECT_NEAR(pulled.y, kPivotStart.y, 1e-4f);

        wall->setActive(false);
        host.frame();
        rt::Vector3 back = containerLocal();
        EXPECT_NEAR(back.z, kContainerStart.z, 1e-5f);
        EXPECT_NEAR(back.x, 0, 1e-5f);
        rt::destroy(wall);
        host.frame();
    }
}

// The camera over the right shoulder: a wall pulls it in along the view and it stays beside the
// head, or in from the side and it stays as far back; either way it is back at its place on the
// next frame once the wall is gone.
class ShoulderViewTest : public CameraFixture {
protected:
    ShoulderViewTest() { containerStart = kShoulder; }
    static inline const rt::Vector3 kShoulder{0.7f, 0.3f, -2.5f};
};

TEST_F(ShoulderViewTest, AWallPullsTheCameraInAndItKeepsOverTheShoulder) {
    struct Case {
        const char* what;
        rt::Vector3 wallCentre, wallSize;
        rt::Vector3 expected;  // the camera's place under the pivot
    };
    const Case cases[] = {
        // Near face 1.2 m behind the pivot: the sphere stops its radius short of it.
        {"a wall behind", {0, 1.5f, -1.3f}, {10, 4, 0.2f}, {kShoulder.x, kShoulder.y, -1.1f}},
        // Near face 0.5 m to the right: the shoulder comes in to 0.4 m, along the line to it.
        {"a wall on the right", {0.6f, 1.5f, 0}, {0.2f, 4, 10}, {0.4f, kShoulder.y * 0.4f / kShoulder.x, kShoulder.z}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::GameObject* wall = Wall("Wall", c.wallCentre, c.wallSize);
        host.frame();
        rt::Vector3 pulled = containerLocal();
        EXPECT_NEAR(pulled.x, c.expected.x, 0.02f);
        EXPECT_NEAR(pulled.y, c.expected.y, 0.02f);
        EXPECT_NEAR(pulled.z, c.expected.z, 0.02f);
        wall->setActive(false);
        host.frame();
        rt::Vector3 back = containerLocal();
        EXPECT_NEAR(rt::math::distance(back, kShoulder), 0, 1e-4f);
        rt::destroy(wall);
        host.frame();
    }
}

TEST_F(WalkingViewTest, WallOnALayerOutsideTheMaskIsIgnored) {
    rt::GameObject* wall = Wall("Glass", {0, 1.5f, -1.5f}, {10, 4, 0.2f});
    wall->layer = rt::Layers::nameToLayer("Water");
    host.frames(2);
    EXPECT_FLOAT_EQ(containerLocal().z, kContainerStart.z);
}

TEST_F(WalkingViewTest, CrouchLowersThePivotByATenthOfTheWayEachFrameAndStandRaisesIt) {
    const rt::Vector3 crouched = kPivotStart + rt::Vector3(0, -0.4f, 0);
    auto left = [&] { return rt::math::distance(pivot->transform().localPosition(), crouched); };
    // The first step is taken within the raise, then one a frame: a tenth of what is left each
    // time, whatever the frame time.
    Kestrune::Events::PlayerCrouch.Call();
    EXPECT_NEAR(left(), 0.4f * 0.9f, 1e-5f);
    host.setFrameTime(1.0f / 20);
    float before = left(), last = before, beforeLast = 0;
    int frames = 0;
    while (left() != 0 && frames < 200) {
        host.frame();
        ++frames;
        const float now = left();
        if (now != 0) {
            EXPECT_NEAR(now, before * 0.9f, 2e-6f) << "frame " << frames;
            beforeLast = before;
            last = now;
        }
        before = now;
    }
    EXPECT_EQ(pivot->transform().localPosition(), crouched);
    // It is set exactly once within a thousandth, not before.
    EXPECT_LE(last, 0.001f);
    EXPECT_GT(beforeLast, 0.001f);
    host.setFrameTime(1.0f / 60);

    // Standing halfway down, then crouching again: one move at a time, ending where asked.
    Kestrune::Events::PlayerStand.Call();
    host.frames(3);
    Kestrune::Events::PlayerCrouch.Call();
    host.frames(120);
    EXPECT_EQ(pivot->transform().localPosition(), kPivotStart + rt::Vector3(0, -0.4f, 0));
    Kestrune::Events::PlayerStand.Call();
    host.frames(120);
    EXPECT_EQ(pivot->transform().localPosition(), kPivotStart);
}

TEST_F(WalkingViewTest, DeadPlayerFreezesTheRigExactly) {
    InputController::SetHorizontalRotation(2);
    InputController::SetVerticalRotation(-1);
    host.frames(10);
    player->Isalive = false;
    const rt::Quaternion pivotRotation = pivot->transform().rotation();
    const rt::Vector3 rigAt = root->transform().position();
    const rt::Vector3 cameraAt = cameraObject->transform().position();
    const float fov = camera->fieldOfView;

    playerObject->transform().setPosition({5, 0, 5});
    Wall("Wall", {0, 1.5f, -1.5f}, {10, 4, 0.2f});
    host.frames(30);
    EXPECT_EQ(pivot->transform().rotation(), pivotRotation);
    EXPECT_EQ(root->transform().position(), rigAt);
    EXPECT_EQ(cameraObject->transform().position(), cameraAt);
    EXPECT_EQ(camera->fieldOfView, fov);
}

TEST(TPSCameraWiring, CameraTransformWithoutACameraIsCleared) {
    rt::app::HeadlessHost host;
    rt::LogCapture cap;
    rt::GameObject* root = rt::GameObject::create("Rig");
    root->setActive(false);
    rt::GameObject* notACamera = rt::GameObject::create("NotACamera");
    TPSCamera* rig = root->addComponent<TPSCamera>();
    rig->cameraTransform = &notACamera->transform();
    root->setActive(true);
    EXPECT_EQ(cap.count("TPS Camera: CameraTransform has to have Camera component."), 1);
    EXPECT_EQ(rig->cameraTransform.get(), nullptr);
    host.frames(2);  // and the rig runs on without one
}

}  // namespace
