/*
 * Frees the pointer while at least one such panel is enabled, using a count and a saved pointer
 * state shared by all instances. The first panel saves the state and the last one restores it:
 * with two open, closing one takes the count from 2 to 1 and changes nothing.
 */
#include "game/ui/free_pointer_while_shown.h"

#include "runtime/input/input.h"

using rt::input::Input;

RT_COMPONENT(FreePointerWhileShown) {}

void FreePointerWhileShown::onEnable() {
    if (counted_) return;
    counted_ = true;
    if (shown_++ == 0) {
        wasLocked_ = Input::cursorLocked();
        wasVisible_ = Input::cursorVisible();
    }
    Input::setCursorLocked(false);
    Input::setCursorVisible(true);
}

void FreePointerWhileShown::onDisable() {
    if (!counted_) return;
    counted_ = false;
    if (--shown_ > 0) return;
    shown_ = 0;
    Input::setCursorLocked(wasLocked_);
    Input::setCursorVisible(wasVisible_);
}
