// Panels clicked during play free the mouse pointer while any of them is shown, and give the
// pointer back as it was when the last one goes.

#include "game/ui/free_pointer_while_shown.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/input/input.h"

#include <gtest/gtest.h>

namespace {

using rt::input::Input;

TEST(FreePointerWhileShown, FreesThePointerUntilTheLastPanelGoes) {
    rt::app::HeadlessHost host;
    Input::setCursorLocked(true);
    Input::setCursorVisible(false);
    rt::GameObject* shop = rt::GameObject::create("Shop");
    shop->setActive(false);
    shop->addComponent<FreePointerWhileShown>();
    rt::GameObject* notice = rt::GameObject::create("Notice");
    notice->setActive(false);
    notice->addComponent<FreePointerWhileShown>();

    shop->setActive(true);
    EXPECT_FALSE(Input::cursorLocked());
    EXPECT_TRUE(Input::cursorVisible());
    notice->setActive(true);
    shop->setActive(false);
    EXPECT_FALSE(Input::cursorLocked());
    notice->setActive(false);
    EXPECT_TRUE(Input::cursorLocked());
    EXPECT_FALSE(Input::cursorVisible());

    // A panel gone with its scene gives the pointer back too.
    shop->setActive(true);
    EXPECT_FALSE(Input::cursorLocked());
    rt::Engine::instance().reset();
    EXPECT_TRUE(Input::cursorLocked());
    Input::setCursorLocked(false);
    Input::setCursorVisible(true);
}

}  // namespace
