/*
 * Builds the player, gun, scope pose and camera rig in `SetUp` and runs one frame, so a test body
 * begins with a rig that has already updated. A test then sets look input or weapon settings,
 * raises events or moves objects, steps the host, and reads the outcome from the transforms or,
 * for private state, by reflection.
 */
#pragma once
// A camera rig built in code around a bare player (no capsule, so it never moves by itself) that
// holds one gun, on a headless host. The rig stands at the origin: pivot 1.6 m up, the camera
// 3 m behind it, level (or where `containerStart` and `containerAngles` say).

#include "game/camera/tps_camera.h"
#include "game/core/events.h"
#include "game/player/player_behaviour.h"
#include "game/player/player_weapon.h"
#include "game/ui/input_controller.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/random.h"
#include "runtime/physics/components.h"
#include "runtime/render/components.h"

#include <gtest/gtest.h>

#include <string_view>

namespace cameratest {

inline const rt::Vector3 kPivotStart{0, 1.6f, 0};
inline const rt::Vector3 kContainerStart{0, 0, -3};

// These values are static and stay until overwritten, and the rig takes them every frame: 3 left
// in place for 30 frames turns the yaw by 90 degrees.
inline void ClearLook() {
    InputController::SetVerticalRotation(0);
    InputController::SetHorizontalRotation(0);
}

// A private field of the rig by the name it is registered under.
template <class T> T RigField(TPSCamera& rig, std::string_view name) {
    const rt::reflect::FieldDesc* f = rig.type().findField(name);
    EXPECT_NE(f, nullptr) << name;
    // The cast is unchecked, so T must be the field's exact type. An unknown name fails the test
    // but returns T{} instead of dereferencing null.
    return f ? *static_cast<T*>(f->access(rig.type().self(&rig))) : T{};
}

inline rt::GameObject* Wall(const char* name, rt::Vector3 centre, rt::Vector3 size) {
    rt::GameObject* g = rt::GameObject::create(name);
    g->transform().setPosition(centre);
    // The size is the full extent about the centre: 0.2 deep at z -1.5 puts the near face at -1.4.
    g->addComponent<rt::physics::BoxCollider>()->size = size;
    return g;
}

class CameraFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ClearLook();
        rt::Random::seed(7);

        playerObject = rt::GameObject::create("Player");
        playerObject->layer = rt::Layers::nameToLayer("Player");
        player = playerObject->addComponent<PlayerBehaviour>();
        rt::GameObject* gun = rt::GameObject::create("Gun");
        gun->transform().setParent(&playerObject->transform(), false);
        weapon = gun->addComponent<PlayerWeapon>();
        scopePose = rt::GameObject::create("ScopeCamera");
        scopePose->transform().setParent(&gun->transform(), false);
        // Position and rotation both differ from the container's resting pose, so a test can tell
        // that the scope took over each.
        scopePose->transform().setLocalPosition({0.1f, 0.05f, -0.4f});
        scopePose->transform().setLocalEulerAngles({0, 5, 0});
        weapon->ScopeSettings.FieldOfView = 30;
        weapon->ScopeSettings.CameraPosition = &scopePose->transform();
        player->weaponSettings.CurrentWeapon = weapon;

        root = rt::GameObject::create("CameraRig");
        // Kept inactive until its references are set, because the rig checks them when it is
        // activated.
        root->setActive(false);
        pivot = child("Pivot", root, kPivotStart);
        container = child("CameraContainer", pivot, containerStart);
        container->transform().setLocalEulerAngles(containerAngles);
        cameraObject = child("Camera", container, rt::Vector3(0));
        camera = cameraObject->addComponent<rt::render::Camera>();
        rig = root->addComponent<TPSCamera>();
        rig->target = &playerObject->transform();
        rig->pivot = &pivot->transform();
        rig->cameraContainer = &container->transform();
        rig->cameraTransform = &cameraObject->transform();
        root->setActive(true);
        host.frame();
    }
    void TearDown() override { ClearLook(); }

    // The position is set after parenting, so it is relative to the parent: the default container
    // ends up at (0, 1.6, -3) in the world.
    static rt::GameObject* child(const char* name, rt::GameObject* parent, rt::Vector3 local) {
        rt::GameObject* g = rt::GameObject::create(name);
        g->transform().setParent(&parent->transform(), false);
        g->transform().setLocalPosition(local);
        return g;
    }

    // Wrapping makes an upward pitch negative, 330 becoming -30, to compare with the limits.
    float pitch() const { return rt::math::wrapAngle(pivot->transform().eulerAngles().x); }
    float yaw() const { return rt::math::wrapAngle(pivot->transform().eulerAngles().y); }
    float roll() const { return rt::math::wrapAngle(cameraObject->transform().localEulerAngles().z); }
    // The pitch being steered towards: a shot changes it at once, while `pitch()` catches up over
    // later frames.
    float newY() { return RigField<float>(*rig, "_newY"); }
    float newX() { return RigField<float>(*rig, "_newX"); }
    rt::Vector3 containerLocal() const { return container->transform().localPosition(); }

    // Sets only the flag; the view changes on the next aim event.
    void scoped(bool available) { weapon->ScopeSettings.IsScopeAvailable = available; }

    // Where the camera rests under the pivot; a fixture may place it elsewhere before SetUp.
    rt::Vector3 containerStart = kContainerStart;
    rt::Vector3 containerAngles{0};
    // As a member it exists before `SetUp` creates objects and outlives `TearDown`. At this step a
    // rate of 10 closes a sixth of the gap per frame.
    rt::app::HeadlessHost host{1.0f / 60.0f};
    rt::GameObject* playerObject = nullptr;
    PlayerBehaviour* player = nullptr;
    PlayerWeapon* weapon = nullptr;
    rt::GameObject* scopePose = nullptr;
    rt::GameObject* root = nullptr;
    rt::GameObject* pivot = nullptr;
    rt::GameObject* container = nullptr;
    rt::GameObject* cameraObject = nullptr;
    rt::render::Camera* camera = nullptr;
    TPSCamera* rig = nullptr;
};

}  // namespace cameratest
