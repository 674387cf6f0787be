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

// Each shot draws, in order, the kick up, the kick aside and a digit 0..9 whose side of 5 picks
// the roll; the same seed drawn beforehand says what the shot must do.
TEST_F(ShakeTest, EveryShotKicksTheViewAndRollsTheCameraToTheSideItsDigitPicks) {
    weapon->MinDeviationAlongY = 0.2f;
    weapon->MaxDeviationAlongY = 0.5f;
    weapon->DeviationAlongX = 0.3f;
    weapon->CameraShakeForce = 3;
    int digitsSeen[10] = {};
    for (uint32_t shot = 0; shot < 60; ++shot) {
        SCOPED_TRACE(shot);
        rt::Random::seed(100 + shot);
        const float up = rt::Random::range(0.2f, 0.5f);
        const float aside = rt::Random::range(-0.3f, 0.3f);
        const int digit = rt::Random::range(0, 10);
        ++digitsSeen[digit];
        rt::Random::seed(100 + shot);

        const float y = newY(), x = newX();
        Kestrune::Events::PlayerFire.Call();
        EXPECT_NEAR(y - newY(), up, 1e-5f);
        EXPECT_NEAR(newX() - x, aside, 1e-5f);
        // The return starts within the raise: one step of frame time x 3 is already taken.
        EXPECT_NEAR(roll(), (digit > 5 ? 3.0f : -3.0f) * (1 - 3.0f / 60), 1e-3f) << "digit " << digit;
        host.seconds(3);  // settled before the next shot
        ASSERT_EQ(roll(), 0.0f);
    }
    // The digits either side of the threshold both came up.
    EXPECT_GT(digitsSeen[5], 0);
    EXPECT_GT(digitsSeen[6], 0);
}

TEST_F(ShakeTest, RollEasesBackAtThreeAndSnapsToZeroOnceWithinFiveThousandths) {
    weapon->CameraShakeForce = 3;
    Kestrune::Events::PlayerFire.Call();
    float before = std::fabs(roll());
    float last = before, beforeLast = 0;
    int frames = 0;
    while (roll() != 0 && frames < 300) {
        host.frame();
        ++frames;
        const float now = std::fabs(roll());
        if (now != 0) {
            EXPECT_NEAR(now, before * (1 - 3.0f / 60), 1e-4f) << "frame " << frames;
            beforeLast = before;
            last = now;
        }
        before = now;
    }
    ASSERT_EQ(roll(), 0.0f);
    EXPECT_EQ(cameraObject->transform().localRotation(), rt::math::identity());
    // The step that snapped it found it under the threshold; the one before did not.
    EXPECT_LT(last, 0.005f);
    EXPECT_GE(beforeLast, 0.005f);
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
