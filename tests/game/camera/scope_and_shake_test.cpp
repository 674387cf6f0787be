// The scoped view and its field of view, aim events with guns that have no scope, and the
// fire shake.

#include "tests/game/camera/camera_fixture.h"

#include <cmath>

using namespace cameratest;

namespace {

class ScopeTest : public CameraFixture {};

TEST_F(ScopeTest, FieldOfViewApproachesTheScopeAtTenAndReturnsAtTwenty) {
    scoped(true);
    Kestrune::Events::PlayerAimActivated.Call();
    EXPECT_TRUE(rig->IsScopeActivated());
    host.frame();
    EXPECT_NEAR(camera->fieldOfView, 60 + (30 - 60) * (10.0f / 60), 1e-4f);
    host.frames(120);
    EXPECT_NEAR(camera->fieldOfView, 30, 1e-3f);
    EXPECT_EQ(containerLocal(), scopePose->transform().localPosition());
    EXPECT_EQ(container->transform().localRotation(), scopePose->transform().localRotation());

    Kestrune::Events::PlayerAimDeactivated.Call();
    EXPECT_FALSE(rig->IsScopeActivated());
    EXPECT_EQ(containerLocal(), kContainerStart);
    EXPECT_EQ(container->transform().localRotation(), rt::math::identity());
    float before = camera->fieldOfView;
    host.frame();
    EXPECT_NEAR(camera->fieldOfView, before + (60 - before) * (20.0f / 60), 1e-4f);
    host.frames(120);
    EXPECT_NEAR(camera->fieldOfView, 60, 1e-3f);
}

// A view authored tilted down: the scope takes the container to its own pose, and leaving it
// puts the tilt back.
class TiltedViewScopeTest : public CameraFixture {
protected:
    TiltedViewScopeTest() { containerAngles = {5, 0, 0}; }
};

TEST_F(TiltedViewScopeTest, LeavingTheScopeRestoresTheAuthoredTilt) {
    const rt::Quaternion tilt = container->transform().localRotation();
    ASSERT_NEAR(rt::math::wrapAngle(container->transform().localEulerAngles().x), 5, 1e-3f);
    scoped(true);
    Kestrune::Events::PlayerAimActivated.Call();
    host.frames(60);
    EXPECT_EQ(container->transform().localRotation(), scopePose->transform().localRotation());
    Kestrune::Events::PlayerAimDeactivated.Call();
    EXPECT_EQ(container->transform().localRotation(), tilt);
    EXPECT_EQ(containerLocal(), kContainerStart);
}

TEST_F(ScopeTest, NoWallCheckWhileScoped) {
    scoped(true);
    Kestrune::Events::PlayerAimActivated.Call();
    host.frames(60);
    // Right across the scoped camera and the normal one.
    Wall("Wall", {0, 1.5f, -0.3f}, {10, 4, 0.1f});
    host.frames(2);
    EXPECT_EQ(containerLocal(), scopePose->transform().localPosition());
}

TEST_F(ScopeTest, LeavingTheScopeWhileItsMoveIsUnderWayStaysOut) {
    scoped(true);
    Kestrune::Events::PlayerAimActivated.Call();
    host.frames(2);
    Kestrune::Events::PlayerAimDeactivated.Call();
    host.frames(30);
    EXPECT_EQ(containerLocal(), kContainerStart);
}

TEST_F(ScopeTest, AimEventsWithoutAnAvailableScopeChangeNothing) {
    struct Case {
        const char* what;
        bool withGun;
    };
    for (const Case c : {Case{"a gun without a scope", true}, Case{"no gun at all", false}}) {
        SCOPED_TRACE(c.what);
        scoped(false);
        if (!c.withGun) player->weaponSettings.CurrentWeapon = nullptr;
        host.frames(5);
        const rt::Vector3 local = containerLocal();
        const rt::Quaternion rotation = container->transform().localRotation();
        Kestrune::Events::PlayerAimActivated.Call();
        host.frames(30);
        EXPECT_FALSE(rig->IsScopeActivated());
        EXPECT_EQ(containerLocal(), local);
        EXPECT_EQ(container->transform().localRotation(), rotation);
        EXPECT_FLOAT_EQ(camera->fieldOfView, 60);
        Kestrune::Events::PlayerAimDeactivated.Call();
        host.frames(2);
        EXPECT_EQ(containerLocal(), local);
    }
}

class ShakeTest : public CameraFixture {};

TEST_F(ShakeTest, EveryShotKicksTheViewAndRollsTheCameraThatReturnsToExactlyZero) {
    weapon->MinDeviationAlongY = 0.2f;
    weapon->MaxDeviationAlongY = 0.5f;
    weapon->DeviationAlongX = 0.3f;
    weapon->CameraShakeForce = 3;
    int left = 0, right = 0;
    for (int shot = 0; shot < 20; ++shot) {
        float y = newY(), x = newX();
        Kestrune::Events::PlayerFire.Call();
        EXPECT_GE(y - newY(), 0.2f - 1e-5f);
        EXPECT_LE(y - newY(), 0.5f + 1e-5f);
        EXPECT_LE(std::fabs(newX() - x), 0.3f + 1e-5f);
        // The return starts within the raise, so the first step is already taken.
        EXPECT_GT(std::fabs(roll()), 2.8f);
        EXPECT_LE(std::fabs(roll()), 3 + 1e-4f);
        (roll() > 0 ? right : left) += 1;
        host.frames(2);
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    host.seconds(6);
    EXPECT_EQ(cameraObject->transform().localEulerAngles().z, 0.0f);
    EXPECT_EQ(cameraObject->transform().localRotation(), rt::math::identity());
}

TEST_F(ShakeTest, KickUpIsBoundedByThePitchLimitOnTheNextUpdate) {
    weapon->MinDeviationAlongY = 5;
    weapon->MaxDeviationAlongY = 5;
    InputController::SetVerticalRotation(5);
    host.frames(20);
    ClearLook();
    ASSERT_FLOAT_EQ(newY(), -30);
    Kestrune::Events::PlayerFire.Call();
    EXPECT_FLOAT_EQ(newY(), -35);
    host.frame();
    EXPECT_FLOAT_EQ(newY(), -30);
}

}  // namespace
