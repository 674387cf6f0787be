// The input values outlive scenes: nothing resets them but their writers.

#include "game/ui/input_controller.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/scene_manager.h"

#include <gtest/gtest.h>

namespace {

// The four axis values differ in size and sign, so a getter that read another axis's store would
// fail.
TEST(InputController, ValuesWrittenInOneSceneAreInForceInTheNext) {
    rt::app::HeadlessHost host;
    // Both scenes have empty builders, so nothing in them can write an input value. World has
    // index 1, the one loaded below.
    rt::SceneManager::setBuildList({{"Menu", "", [] {}}, {"World", "", [] {}}});
    InputController::SetVerticalMovement(0.75f);
    InputController::SetHorizontalMovement(-0.5f);
    InputController::SetVerticalRotation(2.5f);
    InputController::SetHorizontalRotation(-4.0f);
    InputController::SetIsRun(true);
    InputController::SetIsBrakePressed(true);

    rt::SceneManager::loadScene(1);
    host.frames(3);
    // Without this check the test could pass with Menu still active, having proved nothing about a
    // change of scene.
    ASSERT_EQ(rt::SceneManager::activeScene().name, "World");
    EXPECT_EQ(InputController::VerticalMovement(), 0.75f);
    EXPECT_EQ(InputController::HorizontalMovement(), -0.5f);
    // A look delta nobody resets keeps turning the view, frame after frame.
    EXPECT_EQ(InputController::VerticalRotation(), 2.5f);
    EXPECT_EQ(InputController::HorizontalRotation(), -4.0f);
    EXPECT_TRUE(InputController::IsRun());
    EXPECT_TRUE(InputController::IsBrakePressed());

    // Two of the values are put back while the brake is left alone, which shows that clearing one
    // does not clear its neighbours.
    InputController::SetIsRun(false);
    InputController::SetVerticalRotation(0);
    EXPECT_FALSE(InputController::IsRun());
    EXPECT_EQ(InputController::VerticalRotation(), 0.0f);
    EXPECT_TRUE(InputController::IsBrakePressed()) << "each value has its own store";
}

}  // namespace
