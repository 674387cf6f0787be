#pragma once
// Keyboard, mouse and touch as behaviours read them: keys and buttons held, pressed this frame
// and released this frame; the named axes; pointer lock and visibility.
//
// Hosts (the SDL window, the scenario runner, tests) feed raw events through InputFeed at any
// time; they take effect when the next frame polls input, so a whole frame sees one state.

#include "runtime/math/math.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt::input {

enum class Key {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, LeftShift, RightShift, LeftControl, RightControl, LeftAlt, Escape, Return, Tab, Backspace,
    Up, Down, Left, Right, F1, F2, F3, F4,
    Count
};

// "A".."Z", "0".."9", "Space", "LeftShift", "Escape", "Return", "Tab", "Up", "Down", "Left",
// "Right" and the other enumerator names; nullopt for anything else.
std::optional<Key> keyFromName(std::string_view name);
std::string_view keyName(Key key);

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int fingerId = 0;
    Vector2 position{0};       // pixels, origin bottom left
    Vector2 deltaPosition{0};  // since the last frame
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    static bool getKey(Key key);
    static bool getKeyDown(Key key);
    static bool getKeyUp(Key key);
    static bool anyKeyDown();

    // 0 left, 1 right, 2 middle.
    static bool getMouseButton(int button);
    static bool getMouseButtonDown(int button);
    static bool getMouseButtonUp(int button);
    static Vector2 mousePosition();

    // "Vertical" and "Horizontal" follow the keys (W/S, Up/Down; D/A, Right/Left), easing
    // towards -1 .. 1; "Mouse X" and "Mouse Y" are this frame's mouse motion and
    // "Mouse ScrollWheel" this frame's wheel turn (notches, up positive). An axis set by a script
    // reads exactly that value until it is set again.
    static float getAxis(std::string_view name);
    static float getAxisRaw(std::string_view name);

    static const std::vector<Touch>& touches();

    static bool cursorLocked();
    static void setCursorLocked(bool locked);
    static bool cursorVisible();
    static void setCursorVisible(bool visible);
};

// What hosts and scripts use to feed input.
class InputFeed {
public:
    static void keyDown(Key key);
    static void keyUp(Key key);
    // Held for exactly one frame: down at the next poll, up at the one after.
    static void keyTap(Key key);
    static void mouseButton(int button, bool down);
    static void mouseTap(int button);
    static void mouseMove(float dx, float dy);
    static void mouseScroll(float notches);
    static void mousePosition(Vector2 position);
    static void setAxis(std::string_view name, float value);
    static void clearAxis(std::string_view name);
    static void touch(int fingerId, TouchPhase phase, Vector2 position);
    // Releases every key and button at the next poll (focus loss).
    static void releaseAll();
};

// Runs once a frame, before anything else (the input subsystem calls it).
void pollInput(float unscaledDeltaTime);
void resetInput();

}  // namespace rt::input
