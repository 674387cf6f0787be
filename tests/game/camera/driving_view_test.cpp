// The chase view behind a car: a dummy vehicle transform that drives and turns by itself.

#include "game/core/game_manager.h"
#include "tests/game/camera/camera_fixture.h"

#include <cmath>

using namespace cameratest;

namespace {

// Drives forward at 10 m/s and turns at 20 degrees per second, in the frame's updates.
class DummyCar : public rt::Component {
public:
    float turnRate = 20;
    float speed = 10;
    void update() override {
        float dt = rt::Time::deltaTime();
        transform().rotate({0, turnRate * dt, 0}, rt::Space::World);
        transform().setPosition(transform().position() + transform().forward() * speed * dt);
    }
};

}  // namespace

RT_COMPONENT(DummyCar) {}

namespace {

class DrivingViewTest : public CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        rt::GameObject* c = rt::GameObject::create("Car");
        c->transform().setPosition({10, 0, 10});
        car = c->addComponent<DummyCar>();
        rig->SetVehicleTransform(&c->transform());
        Kestrune::Events::PlayerGetInVehicle.Call();
        player->IsDrivingVehicle = true;
    }
    float carYaw() const { return car->transform().eulerAngles().y; }
    // How far the view's yaw is from straight behind the car.
    float yawOffCar() const { return rt::math::deltaAngle(carYaw(), yaw()); }
    DummyCar* car = nullptr;
};

TEST_F(DrivingViewTest, RestingViewSitsBehindTheCarAtItsDistanceAndPitch) {
    EXPECT_EQ(containerLocal(), rt::Vector3(0));
    host.seconds(4);
    // Closing a fifteenth of the gap per frame while the car turns a third of a degree: it
    // trails by (1/3)(14/15)/(1/15) degrees.
    EXPECT_NEAR(yawOffCar(), -14.0f / 3, 0.05f);
    EXPECT_NEAR(pitch(), 15, 0.5f);
    rt::Vector3 behind = car->transform().position() - pivot->transform().forward() * 8.0f;
    EXPECT_NEAR(rt::math::distance(pivot->transform().position(), behind), 0, 0.5f);
}

TEST_F(DrivingViewTest, TurnedViewTurnsAlongWithTheCarThenSwingsBackAfterOneAndAHalfSeconds) {
    host.seconds(3);
    InputController::SetHorizontalRotation(40);
    host.frame();
    ClearLook();
    host.seconds(0.5);
    float offset = yawOffCar();
    EXPECT_NEAR(offset, 40, 1.0f);
    // Still steered at 1.4 s: the offset holds while the car turns on.
    host.seconds(0.9);
    EXPECT_NEAR(yawOffCar(), offset, 1.0f);
    EXPECT_FALSE(RigField<bool>(*rig, "_vehicleInputNotTouched"));
    host.seconds(0.2);
    EXPECT_TRUE(RigField<bool>(*rig, "_vehicleInputNotTouched"));
    // Five times slower than following input: a fifteenth of the way per frame at 60 fps.
    float before = std::fabs(yawOffCar());
    host.frame();
    EXPECT_GT(std::fabs(yawOffCar()), before * 0.85f);
    car->turnRate = 0;
    host.seconds(3);
    EXPECT_NEAR(yawOffCar(), 0, 0.05f);
    EXPECT_NEAR(pitch(), 15, 0.05f);
}

TEST_F(DrivingViewTest, SteeredPitchStaysWithinItsLimits) {
    struct Case {
        float verticalPerFrame;
        float expected;
    };
    for (const Case c : {Case{-10, 45}, Case{10, -15}}) {
        SCOPED_TRACE(c.expected);
        InputController::SetVerticalRotation(c.verticalPerFrame);
        host.frames(30);
        EXPECT_FLOAT_EQ(RigField<float>(*rig, "_vehicleNewY"), c.expected);
        EXPECT_NEAR(pitch(), c.expected, 1.0f);
    }
}

TEST_F(DrivingViewTest, LeavingTheCarTakesThePivotYawAndPutsThePivotBack) {
    host.seconds(2);
    player->IsDrivingVehicle = false;
    Kestrune::Events::PlayerGetOutVehicle.Call();
    float lastYaw = pivot->transform().eulerAngles().y;
    host.frame();
    EXPECT_NEAR(rt::math::deltaAngle(lastYaw, newX()), 0, 1e-3f);
    EXPECT_EQ(pivot->transform().localPosition(), kPivotStart);
    EXPECT_EQ(containerLocal(), kContainerStart);
}

}  // namespace

// A paused game leaves the last look delta in the input values; the driving view must not take
// it on every paused frame.
TEST_F(DrivingViewTest, ALookDeltaLeftInPlaceWhilePausedDoesNotTurnTheView) {
    host.seconds(1);
    const float before = RigField<float>(*rig, "_vehicleNewX");
    GameManager::IsGamePaused = true;
    rt::Time::setTimeScale(0);
    InputController::SetHorizontalRotation(10);
    host.frames(120);
    EXPECT_FLOAT_EQ(RigField<float>(*rig, "_vehicleNewX"), before);
    GameManager::IsGamePaused = false;
    rt::Time::setTimeScale(1);
}
