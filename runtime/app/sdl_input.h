#pragma once
// SDL2 events into the runtime's input feed and application state: keys, mouse buttons, motion
// and wheel, fingers, window focus and minimising; and the pointer lock and visibility that
// behaviours ask for through Input, applied to SDL.

#include "runtime/input/input.h"

#include <SDL.h>

#include <optional>

namespace rt::app {

// Keys by their SDL key code (the letter printed on the key, as the game's bindings name them).
std::optional<input::Key> keyFromSdl(SDL_Keycode code);

class SdlInput {
public:
    // Feeds one event. `windowWidth` and `windowHeight` turn SDL's top-left pixel positions and
    // 0..1 finger positions into the runtime's pixels from the bottom left. Returns true when the
    // event asks to close the game.
    bool handle(const SDL_Event& event, int windowWidth, int windowHeight);

    // Brings SDL's pointer lock and cursor in line with Input::cursorLocked()/cursorVisible().
    // The lock is held only while the window has focus.
    void applyCursor();

private:
    bool focused_ = true;
    std::optional<bool> appliedLock_, appliedVisible_;
};

}  // namespace rt::app
