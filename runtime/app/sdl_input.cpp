/*
 * Translates SDL events into calls on the input feed and the application, and sets SDL's pointer
 * state from what the game asks for. Events go in through `handle`, one at a time; `applyCursor`
 * works the other way and compares the wanted state with the last one applied. The two meet in the
 * focus flag and the remembered lock, which focus events change and the next `applyCursor` acts
 * on.
 */
#include "runtime/app/sdl_input.h"

#include "runtime/core/application.h"

namespace rt::app {

using input::InputFeed;
using input::Key;

// Letters and digits are mapped by offset, so `Key` must keep A to Z and Alpha0 to Alpha9
// contiguous and in order: SDLK_c is two past SDLK_a and becomes Key::A + 2. Keys not listed give
// nullopt, which `handle` drops.
std::optional<Key> keyFromSdl(SDL_Keycode c) {
    if (c >= SDLK_a && c <= SDLK_z) return Key(int(Key::A) + (c - SDLK_a));
    if (c >= SDLK_0 && c <= SDLK_9) return Key(int(Key::Alpha0) + (c - SDLK_0));
    switch (c) {
        case SDLK_SPACE: return Key::Space;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftControl;
        case SDLK_RCTRL: return Key::RightControl;
        case SDLK_LALT: return Key::LeftAlt;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_RETURN: return Key::Return;
        // Shares a key with the main Return, so releasing either one sends a key-up for both.
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_F1: return Key::F1;
        case SDLK_F2: return Key::F2;
        case SDLK_F3: return Key::F3;
        case SDLK_F4: return Key::F4;
        default: return std::nullopt;
    }
}

namespace {

// SDL numbers buttons 1 left, 2 middle, 3 right; the game 0 left, 1 right, 2 middle.
int buttonFromSdl(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        // Side buttons have no number in the game; `handle` skips the press but still takes the
        // pointer position.
        default: return -1;
    }
}

// Flips y to count from the bottom: in a window 720 high, y = 20 from the top becomes 700.
Vector2 fromTop(float x, float y, int h) { return Vector2(x, float(h) - y); }

void loseFocus() {
    // Keys released while another window had focus never reach us: let go of them all.
    InputFeed::releaseAll();
}

}  // namespace

bool SdlInput::handle(const SDL_Event& e, int w, int h) {
    switch (e.type) {
        case SDL_QUIT: return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The system's auto-repeat is dropped, so holding a key feeds a single key-down.
            if (e.key.repeat) break;
            if (auto k = keyFromSdl(e.key.keysym.sym)) {
                if (e.type == SDL_KEYDOWN) InputFeed::keyDown(*k);
                else InputFeed::keyUp(*k);
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL also makes mouse events out of touches; letting them through would report each
            // finger twice.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;  // fingers arrive as touches
            int b = buttonFromSdl(e.button.button);
            if (b >= 0) InputFeed::mouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            InputFeed::mousePosition(fromTop(float(e.button.x), float(e.button.y), h));
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            // SDL's y grows downwards; moving the mouse up is a positive "Mouse Y".
            InputFeed::mouseMove(float(e.motion.xrel), float(-e.motion.yrel));
            InputFeed::mousePosition(fromTop(float(e.motion.x), float(e.motion.y), h));
            break;
        }
        // The precise value keeps the fractions that smooth wheels and touchpads send.
        case SDL_MOUSEWHEEL: InputFeed::mouseScroll(e.wheel.preciseY); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window: (0.25, 0.25) in 1280 × 720 is scaled
            // to (320, 180) and then flipped to (320, 540).
            input::TouchPhase phase = e.type == SDL_FINGERDOWN   ? input::TouchPhase::Began
                                      : e.type == SDL_FINGERUP   ? input::TouchPhase::Ended
                                                                 : input::TouchPhase::Moved;
            // Finger ids are 64-bit in SDL; the low bits are unique among the fingers down.
            InputFeed::touch(int(e.tfinger.fingerId & 0x7fffffff), phase,
                             fromTop(e.tfinger.x * float(w), e.tfinger.y * float(h), h));
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                // Only reports the wish to close; the caller decides what to do with it, as with
                // SDL_QUIT.
                case SDL_WINDOWEVENT_CLOSE: return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    focused_ = true;
                    // Forgetting the applied lock makes the next `applyCursor` set the mode again,
                    // even when the wanted value has not changed.
                    appliedLock_.reset();
                    Application::setFocused(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Makes the next `applyCursor` release the pointer, whatever the game asks
                    // for.
                    focused_ = false;
                    loseFocus();
                    Application::setFocused(false);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    // Keys are let go before suspending, so none is still held when the game
                    // resumes.
                    loseFocus();
                    Application::setSuspended(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED: Application::setSuspended(false); break;
                default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            loseFocus();
            Application::setSuspended(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND: Application::setSuspended(false); break;
        default: break;
    }
    return false;
}

// Meant to be called repeatedly: SDL is touched only when a value differs from the last one
// applied. Both remembered values start empty, so the first call sets both.
void SdlInput::applyCursor() {
    bool lock = input::Input::cursorLocked() && focused_;
    if (appliedLock_ != lock) {
        appliedLock_ = lock;
        SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE);
    }
    // Visibility follows the game's wish alone; unlike the lock, it does not depend on focus.
    bool visible = input::Input::cursorVisible();
    if (appliedVisible_ != visible) {
        appliedVisible_ = visible;
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }
}

}  // namespace rt::app
