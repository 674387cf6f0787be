// The car from its template, driven by the input values as the player would: how fast it gets,
// how it stops, how tight it turns, and how it lands and stands. Thresholds are those of a small
// car on a dry road.

#include "car_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cartest {
namespace {

class Driving : public CarFixture {
protected:
    // Drives with the given input until the car is at `target` m/s (or the time runs out).
    void SpeedUpTo(float target, double limit = 15) {
        InputController::SetVerticalMovement(1);
        for (double t = 0; t < limit && forwardSpeed() < target; t += host.frameTime()) host.frame();
        InputController::SetVerticalMovement(0);
    }
    bool AllGrounded() {
        for (auto& w : drive().m_Wheels)
            if (!w->isGrounded()) return false;
        return true;
    }
};

TEST_F(Driving, FullThrottleFromStandingReachesASmallCarsSpeedWithinTenSeconds) {
    host.seconds(2);
    car->PlayerGetIn();
    InputController::SetVerticalMovement(1);
    host.seconds(10);
    std::printf("speed after 10 s: %.2f m/s, travelled %.1f m\n", speed(), position().z);
    EXPECT_GE(forwardSpeed(), 10);
    EXPECT_LE(forwardSpeed(), 25);
    // Straight ahead: no drift to a side, no spin.
    EXPECT_NEAR(position().x, 0, 1.5f);
    EXPECT_NEAR(rt::math::deltaAngle(0, car->transform().eulerAngles().y), 0, 2);
}

TEST_F(Driving, BrakesStopTheCar) {
    struct Case {
        const char* name;
        bool handBrake;  // else every wheel, as on getting out
        double within;
    } cases[] = {{"hand brake", true, 6}, {"all brakes", false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        car->transform().setPosition({0, 0.6f, 0});
        host.seconds(2);
        car->PlayerGetIn();
        SpeedUpTo(15);
        ASSERT_GE(forwardSpeed(), 14.9f);
        if (c.handBrake) InputController::SetIsBrakePressed(true);
        else car->PlayerGetOut();
        double stoppedAfter = -1;
        for (double t = 0; t < 10; t += host.frameTime()) {
            host.frame();
            if (speed() < 0.05f) {
                stoppedAfter = t;
                break;
            }
        }
        std::printf("%s: stopped after %.2f s\n", c.name, stoppedAfter);
        EXPECT_GE(stoppedAfter, 0);
        EXPECT_LE(stoppedAfter, c.within);
        // Braking straight does not swap the ends.
        EXPECT_NEAR(rt::math::deltaAngle(0, car->transform().eulerAngles().y), 0, 10);
        InputController::SetIsBrakePressed(false);
        car->PlayerGetOut();
        host.seconds(1);
    }
}

TEST_F(Driving, FullSteeringAtTenMetresASecondTurnsOnACircleOfSensibleRadius) {
    host.seconds(2);
    car->PlayerGetIn();
    SpeedUpTo(10);
    InputController::SetHorizontalMovement(1);
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    double turned = 0;
    float lastYaw = car->transform().eulerAngles().y;
    for (double t = 0; t < 30 && turned < 720; t += host.frameTime()) {
        // Hold the speed with the throttle, as a driver would.
        InputController::SetVerticalMovement(std::clamp((10 - forwardSpeed()) * 0.5f, -1.0f, 1.0f));
        host.frame();
        const float yaw = car->transform().eulerAngles().y;
        turned += rt::math::deltaAngle(lastYaw, yaw);
        lastYaw = yaw;
        if (turned > 360) {  // the second lap, once the turn is steady
            const rt::Vector3 p = position();
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        }
    }
    const float radius = ((maxX - minX) + (maxZ - minZ)) / 4;
    std::printf("circle radius %.2f m at %.2f m/s (turned %.0f degrees)\n", radius, speed(), turned);
    EXPECT_GT(turned, 720) << "it turns right";
    EXPECT_GE(radius, 5);
    EXPECT_LE(radius, 15);
    EXPECT_GT(car->transform().up().y, 0.95f) << "on its wheels";
}

TEST_F(Driving, ComesToRestOnItsWheelsAfterAOneMetreDropAndStandsStill) {
    car->transform().setPosition({0, 1.6f, 0});
    host.seconds(10);
    EXPECT_TRUE(AllGrounded());
    EXPECT_GT(car->transform().up().y, 0.999f);
    const float restHeight = position().y;
    std::printf("rest height %.4f m\n", restHeight);
    // The body's boxes stay clear of the floor: it stands on its springs.
    EXPECT_GT(restHeight - 0.15f, 0.1f);
    const rt::Vector3 before = position();
    host.seconds(50);
    const float moved = rt::math::distance(before, position());
    std::printf("moved %.5f m while parked for 50 s\n", moved);
    EXPECT_LT(moved, 0.01f);
    EXPECT_NEAR(position().y, restHeight, 0.01f);
}

}  // namespace
}  // namespace cartest
