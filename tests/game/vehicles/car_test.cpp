// The car's components from the template: what each wheel gets from the driver's input per drive
// type, the brakes on getting in and out, the motor's pitch, and blowing up.

#include "car_fixture.h"

#include "game/core/events.h"
#include "runtime/core/log.h"

#include <string>
#include <vector>

namespace cartest {
namespace {

using rt::physics::WheelCollider;

// A wheel at exactly z = 0 counts as rear here, while the drive gives it front torque, so this
// suits only wheels off the axle line.
bool IsFront(const WheelCollider& w) { return w.transform().localPosition().z > 0; }

TEST_F(CarFixture, InputReachesTheWheelsByDriveType) {
    struct Case {
        DriveType type;
        float frontTorque, rearTorque;
    } cases[] = {
        {DriveType::RearWheelDrive, 0, 500},
        {DriveType::FrontWheelDrive, 500, 0},
        {DriveType::AllWheelDrive, 500, 500},
    };
    host.frame();
    car->PlayerGetIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Clears what the previous case left, such as 500 on the rear wheels before the
        // front-drive case, so an expected 0 does not depend on the drive resetting wheels it does
        // not power.
        for (auto& w : drive().m_Wheels) w->motorTorque = 0;
        drive().driveType = c.type;
        InputController::SetVerticalMovement(1);
        InputController::SetHorizontalMovement(1);
        InputController::SetIsBrakePressed(true);
        host.frame();
        ASSERT_EQ(drive().m_Wheels.size(), 4u);
        for (auto& w : drive().m_Wheels) {
            SCOPED_TRACE(w->gameObject().name);
            EXPECT_EQ(w->motorTorque, IsFront(*w) ? c.frontTorque : c.rearTorque);
            // Full right steering turns the front wheels only; the hand brake holds the rear ones.
            EXPECT_EQ(w->steerAngle, IsFront(*w) ? 30 : 0);
            EXPECT_EQ(w->brakeTorque, IsFront(*w) ? 0 : 30000);
        }
    }
}

// At z = 0 the wheel sits on the boundary of each front or rear choice: it counts as front for
// torque (500), but gets neither the steering of a front wheel nor the hand brake of a rear one.
// Calling Drive directly leaves the driver and the input values out of it.
TEST_F(CarFixture, AWheelOnTheAxleLineDrivesAsAFrontOneButDoesNotSteer) {
    host.frame();
    WheelCollider* middle = drive().m_Wheels.front().get();
    middle->transform().setLocalPosition({-0.8f, 0, 0});
    drive().driveType = DriveType::FrontWheelDrive;
    drive().Drive(1, 1, true);
    EXPECT_EQ(middle->motorTorque, 500);
    EXPECT_EQ(middle->steerAngle, 0);
    EXPECT_EQ(middle->brakeTorque, 0);
}

// The throttle puts 500 on the rear wheels, and getting out sets 30000 of brake on all four.
// Releasing the throttle afterwards no longer reaches the wheels, so the 500 stays and the brakes
// have to outweigh it.
TEST_F(CarFixture, GettingOutKeepsTheThrottlesTorqueHeldByEveryBrake) {
    host.frame();
    car->PlayerGetIn();
    for (auto& w : drive().m_Wheels) EXPECT_EQ(w->brakeTorque, 0) << "released on getting in";
    InputController::SetVerticalMovement(1);
    host.frame();
    car->PlayerGetOut();
    InputController::SetVerticalMovement(0);
    host.seconds(3);
    for (auto& w : drive().m_Wheels) {
        EXPECT_EQ(w->brakeTorque, 30000);
        EXPECT_EQ(w->motorTorque, IsFront(*w) ? 0 : 500);
    }
    // Measured only after the three seconds above, so that rolling to a stop does not count as
    // creeping.
    const rt::Vector3 parked = position();
    host.seconds(3);
    EXPECT_LT(rt::math::distance(parked, position()), 0.01f) << "the brakes hold it";
}

TEST_F(CarFixture, MotorPitchRisesWithSpeedToTwo) {
    struct Case {
        float speed, pitch;
    } cases[] = {{0, 1}, {10, 1.5f}, {20, 2}, {40, 2}};
    // The pitch is 1 plus a twentieth of the speed, capped at 2: 10 m/s gives 1.5, 20 gives 2, and
    // 40 still gives 2.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Vehicle::MotorPitch(c.speed), c.pitch) << c.speed;

    host.frame();
    car->PlayerGetIn();
    EXPECT_TRUE(car->IdleSound()->isPlaying() || !car->IdleSound()->clip);
    body().setVelocity({0, 0, 25});  // past 20 m/s, as drag and road take some
    host.frame();
    // An exact match works although the speed after the frame is not known exactly, because every
    // speed from 20 m/s up gives the same capped pitch.
    EXPECT_FLOAT_EQ(car->IdleSound()->pitch, 2);
}

// No frame runs between an event and its check, so the sound has to change within the call itself.
// The second resume comes with nobody in the car and must leave the motor silent.
TEST_F(CarFixture, PauseSilencesTheMotorAndResumeBringsItBackOnlyWithTheDriver) {
    host.frame();
    car->PlayerGetIn();
    Kestrune::Events::GamePaused.Call();
    EXPECT_FALSE(car->IdleSound()->isPlaying());
    Kestrune::Events::GameResumed.Call();
    EXPECT_TRUE(car->IdleSound()->isPlaying());
    car->PlayerGetOut();
    Kestrune::Events::GameResumed.Call();
    EXPECT_FALSE(car->IdleSound()->isPlaying());
}

TEST_F(CarFixture, ExplodingHappensOnceAndPutsOnEveryBrake) {
    host.frame();
    VehicleHP& hp = *car->getComponent<VehicleHP>();
    car->PlayerGetIn();
    hp.Explode();
    EXPECT_TRUE(hp.WasExplode());
    EXPECT_TRUE(hp._flameEffect->isPlaying());
    for (auto& w : drive().m_Wheels) EXPECT_EQ(w->brakeTorque, 30000);
    // Still driven: the rear brakes follow the hand brake again, the front ones keep theirs.
    host.frame();
    for (auto& w : drive().m_Wheels) EXPECT_EQ(w->brakeTorque, IsFront(*w) ? 30000 : 0);
    // A second grenade changes nothing.
    for (auto& w : drive().m_Wheels) w->brakeTorque = 7;
    hp.Explode();
    // 7 is neither the braked value (30000) nor the released one (0), so a second explosion that
    // touched the wheels would show.
    for (auto& w : drive().m_Wheels) EXPECT_EQ(w->brakeTorque, 7);
}

TEST_F(CarFixture, WheelModelsFollowTheWheelsAndACarWithoutThemStillDrives) {
    host.seconds(1);
    for (auto& w : drive().m_Wheels) {
        ASSERT_FALSE(w->transform().children().empty());
        rt::Vector3 p;
        rt::Quaternion q;
        w->GetWorldPose(p, q);
        car->PlayerGetIn();
        host.frame();
        // Read again after the frame, so the model is compared with where the wheel is now and not
        // with its pose before the step.
        w->GetWorldPose(p, q);
        EXPECT_LT(rt::math::distance(w->transform().children().front()->position(), p), 1e-4f);
    }

    // wheelShape is read before the first frame, so the template itself goes without for a moment.
    std::string error;
    rt::GameObject* original = rt::data::loadTemplate("templates/vehicles/car.json", &error);
    ASSERT_NE(original, nullptr) << error;
    WheelDrive& templateDrive = *original->getComponent<WheelDrive>();
    const rt::Ref<rt::GameObject> shape = templateDrive.wheelShape;
    templateDrive.wheelShape = nullptr;
    // Set 10 m to the side because the first car still has its driver and answers to the same
    // input values.
    rt::GameObject* clone = rt::instantiate(*original, rt::Vector3(10, 0.6f, 0), rt::math::identity());
    // The clone already exists without a shape; putting it back lets later clones of this template
    // have wheel models again.
    templateDrive.wheelShape = shape;
    Vehicle* plain = clone->getComponent<Vehicle>();
    host.seconds(1);
    for (auto& w : plain->getComponent<WheelDrive>()->m_Wheels) EXPECT_TRUE(w->transform().children().empty());
    plain->PlayerGetIn();
    InputController::SetVerticalMovement(1);
    host.seconds(3);
    EXPECT_GT(rt::math::dot(plain->getComponent<rt::physics::Rigidbody>()->velocity(), rt::Vector3(0, 0, 1)), 3);
}

TEST_F(CarFixture, ACarOffItsLayerIsReported) {
    // Capturing starts after SetUp has spawned the proper car, so the single message can only come
    // from the object below, and it must be logged as the component is added, since no frame runs.
    rt::LogCapture log;
    rt::GameObject* g = rt::GameObject::create("Bad car");
    g->addComponent<Vehicle>();
    EXPECT_EQ(log.count("Vehicle: gameObject has to be layered as Vehicle"), 1);
}

}  // namespace
}  // namespace cartest
