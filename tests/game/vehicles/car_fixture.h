/*
 * Builds the scene the vehicle tests share. SetUp clears the input, lays the floor and spawns the
 * car; the helpers then look up the car's components on each call. Time advances only when a test
 * steps host, so a test can place the car or change a component before the next frame sees it. The
 * input values are static and outlive a test, hence they are cleared both before and after.
 */
#pragma once
// A fresh runtime with a wide floor and the car cloned from its template, standing on its wheels
// at the origin facing +z, with the input values cleared.

#include "game/ui/input_controller.h"
#include "game/vehicles/vehicle.h"
#include "game/vehicles/vehicle_hp.h"
#include "game/vehicles/wheel_drive.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/data/loader.h"
#include "runtime/math/math.h"
#include "runtime/physics/components.h"
#include "runtime/physics/wheel_collider.h"

#include <gtest/gtest.h>

#include <string>

namespace cartest {

inline void ClearInput() {
    InputController::SetVerticalMovement(0);
    InputController::SetHorizontalMovement(0);
    InputController::SetIsBrakePressed(false);
}

// Centred half a metre down and 1 m thick, so the top lies at y = 0; it reaches 200 m each way
// from the origin.
inline rt::GameObject* Floor() {
    rt::GameObject* g = rt::GameObject::create("Floor");
    g->transform().setPosition({0, -0.5f, 0});
    g->addComponent<rt::physics::BoxCollider>()->size = {400, 1, 400};
    return g;
}

class CarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ClearInput();
        floor = Floor();
        car = Spawn({0, 0.6f, 0});
        ASSERT_NE(car, nullptr);
    }
    void TearDown() override { ClearInput(); }

    Vehicle* Spawn(rt::Vector3 at, float yaw = 0) {
        std::string error;
        rt::GameObject* original = rt::data::loadTemplate("templates/vehicles/car.json", &error);
        EXPECT_NE(original, nullptr) << error;
        // An ASSERT cannot be used in a function that returns a value, so null goes back to the
        // caller and the ASSERT in SetUp keeps the test body from running.
        if (!original) return nullptr;
        rt::GameObject* clone = rt::instantiate(*original, at, rt::math::euler({0, yaw, 0}));
        return clone->getComponent<Vehicle>();
    }

    WheelDrive& drive() { return *car->getComponent<WheelDrive>(); }
    rt::physics::Rigidbody& body() { return *car->getComponent<rt::physics::Rigidbody>(); }
    rt::Vector3 position() { return car->transform().position(); }
    float speed() { return rt::math::magnitude(body().velocity()); }
    // Speed along the car's own forward axis.
    float forwardSpeed() { return rt::math::dot(body().velocity(), car->transform().forward()); }

    rt::app::HeadlessHost host{1.0f / 60.0f};
    rt::GameObject* floor = nullptr;
    Vehicle* car = nullptr;
};

}  // namespace cartest
