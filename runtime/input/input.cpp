/*
 * Turns raw key, mouse and touch events into one steady picture of input per frame. Most feeding
 * calls only append to a queue in a single shared state; pollInput() replays that queue in order,
 * works out what changed and latches motion and axes, and the static getters read the result until
 * the next poll. Axis overrides and the cursor flags skip the queue and act at once. Nothing here
 * locks, so feeding, polling and reading must not run at the same time on different threads.
 */
#include "runtime/input/input.h"

#include "runtime/core/engine.h"
#include "runtime/core/fresh_runtime.h"
#include "runtime/core/time.h"

#include <algorithm>
#include <array>
#include <map>

namespace rt::input {

namespace {

constexpr int kKeyCount = int(Key::Count);
constexpr int kButtonCount = 3;
// Keyboard axes ease in and out at this many units per second, and snap through zero.
constexpr float kAxisSensitivity = 3.0f;
constexpr float kAxisGravity = 3.0f;
// Mouse axes are pixels of motion times this.
constexpr float kMouseSensitivity = 0.1f;

struct RawEvent {
    enum class Type { Key, Button, Move, Scroll, Position, Touch, ReleaseAll } type;
    int code = 0;
    bool down = false;
    Vector2 v{0};
    TouchPhase phase = TouchPhase::Began;
};

// The pressed and released arrays hold edges that last from one poll to the next; held is the
// level they are derived from. The pending fields gather input for a coming frame, while
// mouseDelta and scroll are what readers see now.
struct State {
    std::array<bool, kKeyCount> held{}, pressed{}, released{};
    std::array<bool, kButtonCount> buttonHeld{}, buttonPressed{}, buttonReleased{};
    std::vector<RawEvent> queue;
    // Taps are pressed at one poll and released at the next.
    std::vector<Key> tapsPending, tapsToRelease;
    std::vector<int> buttonTapsPending, buttonTapsToRelease;
    Vector2 mouseDelta{0}, mousePos{0}, pendingDelta{0};
    float scroll = 0, pendingScroll = 0;
    float vertical = 0, horizontal = 0;
    // std::less<> lets find() take a string_view, so reading an axis builds no temporary string.
    std::map<std::string, float, std::less<>> scripted;
    std::vector<Touch> touches;
    // Ends of touches that began in the same poll: a tap shorter than a frame is down for one
    // frame and ends in the next, as a key tap does.
    std::vector<RawEvent> deferredEnds;
    bool cursorLocked = false, cursorVisible = true;
};

State& state() {
    static State s;
    return s;
}

// Edges come from comparing with the held state, so a repeated down from keyboard auto-repeat
// gives no second press. A key that goes down and up within one poll ends with both edges set and
// held false. Key 0 (None) and codes out of range are ignored.
void setKey(State& s, int k, bool down) {
    if (k <= 0 || k >= kKeyCount) return;
    if (down && !s.held[size_t(k)]) s.pressed[size_t(k)] = true;
    if (!down && s.held[size_t(k)]) s.released[size_t(k)] = true;
    s.held[size_t(k)] = down;
}

void setButton(State& s, int b, bool down) {
    if (b < 0 || b >= kButtonCount) return;
    if (down && !s.buttonHeld[size_t(b)]) s.buttonPressed[size_t(b)] = true;
    if (!down && s.buttonHeld[size_t(b)]) s.buttonReleased[size_t(b)] = true;
    s.buttonHeld[size_t(b)] = down;
}

// Opposite keys cancel to 0, and holding both keys of one side still counts as 1, so the result is
// -1, 0 or 1.
float keyAxisTarget(const State& s, Key plus, Key plusAlt, Key minus, Key minusAlt) {
    auto h = [&](Key k) { return s.held[size_t(k)]; };
    float v = 0;
    if (h(plus) || h(plusAlt)) v += 1;
    if (h(minus) || h(minusAlt)) v -= 1;
    return v;
}

// With current 0.5, target -1 and dt 0.1, the value first drops to 0 and then moves 3 * 0.1 to
// -0.3, instead of creeping back from 0.5 to 0.2.
float easeAxis(float current, float target, float dt) {
    // Reversing direction snaps through zero, as players expect from keyboard movement.
    if (target != 0 && current != 0 && (target > 0) != (current > 0)) current = 0;
    float rate = target == 0 ? kAxisGravity : kAxisSensitivity;
    return math::moveTowards(current, target, rate * dt);
}

// Indexed by the value of Key, so the order must match the enum exactly; an enumerator added in
// the middle needs its name at the same place here.
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "None", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
    "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Space", "LeftShift",
    "RightShift", "LeftControl", "RightControl", "LeftAlt", "Escape", "Return", "Tab", "Backspace", "Up", "Down",
    "Left", "Right", "F1", "F2", "F3", "F4"};

struct InputSubsystem : Subsystem {
    // Unscaled time keeps the easing of the key axes independent of the time scale.
    void pollInput() override { rt::input::pollInput(Time::unscaledDeltaTime()); }
};
SubsystemRegistrar registrar{"input", -100, [] { return std::unique_ptr<Subsystem>(new InputSubsystem); }};
FreshRuntimeRegistrar resetOnHost{&resetInput};

}  // namespace

// The search starts at 1, so "None" gives nullopt like an unknown name. The digit form is worked
// out from its last character: "Alpha7" is Alpha0 + 7.
std::optional<Key> keyFromName(std::string_view name) {
    for (int i = 1; i < kKeyCount; ++i)
        if (kNames[size_t(i)] == name) return Key(i);
    if (name.size() == 6 && name.substr(0, 5) == "Alpha" && name[5] >= '0' && name[5] <= '9')
        return Key(int(Key::Alpha0) + (name[5] - '0'));
    return std::nullopt;
}

std::string_view keyName(Key key) {
    int i = int(key);
    return i >= 0 && i < kKeyCount ? kNames[size_t(i)] : "None";
}

// The order matters: old edges are cleared first, then last frame's taps are released, so that
// their release edges survive into this frame, and only then are new events replayed. Axes come
// last because they read the held keys that the replay leaves behind.
void pollInput(float dt) {
    State& s = state();
    s.pressed.fill(false);
    s.released.fill(false);
    s.buttonPressed.fill(false);
    s.buttonReleased.fill(false);
    // Taps from the frame before end now.
    for (Key k : s.tapsToRelease) setKey(s, int(k), false);
    s.tapsToRelease.clear();
    for (int b : s.buttonTapsToRelease) setButton(s, b, false);
    s.buttonTapsToRelease.clear();
    // Touches that ended are gone; the others stand still unless they move this frame.
    std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    for (Touch& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vector2(0);
    }

    std::vector<RawEvent> queue;
    // Held-back touch ends go ahead of newer events. The swap also empties deferredEnds, so the
    // loop below can add ends for the next poll without disturbing the list it is walking.
    queue.swap(s.deferredEnds);
    queue.insert(queue.end(), s.queue.begin(), s.queue.end());
    s.queue.clear();
    for (const RawEvent& e : queue) {
        switch (e.type) {
            case RawEvent::Type::Key: setKey(s, e.code, e.down); break;
            case RawEvent::Type::Button: setButton(s, e.code, e.down); break;
            // Several moves in one frame add up: (3, 0) and (2, -1) give a delta of (5, -1), which
            // "Mouse X" reads as 0.5.
            case RawEvent::Type::Move: s.pendingDelta += e.v; break;
            case RawEvent::Type::Scroll: s.pendingScroll += e.v.x; break;
            case RawEvent::Type::Position: s.mousePos = e.v; break;
            case RawEvent::Type::ReleaseAll:
                // Only keys that are held get a release edge, since setKey() compares with the
                // held state. Downs queued after this event still count.
                for (int k = 1; k < kKeyCount; ++k) setKey(s, k, false);
                for (int b = 0; b < kButtonCount; ++b) setButton(s, b, false);
                break;
            case RawEvent::Type::Touch: {
                auto it = std::find_if(s.touches.begin(), s.touches.end(),
                                       [&](const Touch& t) { return t.fingerId == e.code; });
                // A finger that is not in the list starts a touch even if its event says Moved,
                // and a second Began for a known finger replaces the old touch.
                if (e.phase == TouchPhase::Began || it == s.touches.end()) {
                    if (it != s.touches.end()) s.touches.erase(it);
                    s.touches.push_back(Touch{e.code, e.v, Vector2(0), TouchPhase::Began});
                } else if (e.phase == TouchPhase::Ended && it->phase == TouchPhase::Began) {
                    it->deltaPosition += e.v - it->position;
                    it->position = e.v;
                    // The place is updated now but the phase stays Began. At the next poll the
                    // touch has become Stationary, so the same event then takes the last branch
                    // and marks it Ended.
                    s.deferredEnds.push_back(e);
                } else {
                    it->deltaPosition += e.v - it->position;
                    it->position = e.v;
                    // A touch that began this frame keeps Began even if it also moved.
                    if (it->phase != TouchPhase::Began) it->phase = e.phase;
                }
                break;
            }
        }
    }
    // The tap's down event was in the queue just replayed; its key now moves to the list that the
    // next poll releases. That list was cleared above, so the swap leaves the pending one empty.
    s.tapsToRelease.swap(s.tapsPending);
    s.buttonTapsToRelease.swap(s.buttonTapsPending);
    s.mouseDelta = s.pendingDelta;
    s.pendingDelta = Vector2(0);
    s.scroll = s.pendingScroll;
    s.pendingScroll = 0;
    s.vertical = easeAxis(s.vertical, keyAxisTarget(s, Key::W, Key::Up, Key::S, Key::Down), dt);
    s.horizontal = easeAxis(s.horizontal, keyAxisTarget(s, Key::D, Key::Right, Key::A, Key::Left), dt);
}

// Drops everything at once, including queued events, scripted axes and cursor flags, and produces
// no release edges.
void resetInput() { state() = State{}; }

bool Input::getKey(Key k) { return state().held[size_t(k)]; }
bool Input::getKeyDown(Key k) { return state().pressed[size_t(k)]; }
bool Input::getKeyUp(Key k) { return state().released[size_t(k)]; }
// Mouse buttons count as well as keys.
bool Input::anyKeyDown() {
    const State& s = state();
    return std::any_of(s.pressed.begin(), s.pressed.end(), [](bool b) { return b; }) ||
           std::any_of(s.buttonPressed.begin(), s.buttonPressed.end(), [](bool b) { return b; });
}

// Button numbers outside 0 to 2 read as false here and in the two getters below.
bool Input::getMouseButton(int b) { return b >= 0 && b < kButtonCount && state().buttonHeld[size_t(b)]; }
bool Input::getMouseButtonDown(int b) { return b >= 0 && b < kButtonCount && state().buttonPressed[size_t(b)]; }
bool Input::getMouseButtonUp(int b) { return b >= 0 && b < kButtonCount && state().buttonReleased[size_t(b)]; }
Vector2 Input::mousePosition() { return state().mousePos; }

// A scripted value wins over the devices, even for the built-in names. Names that match nothing
// read 0.
float Input::getAxis(std::string_view name) {
    const State& s = state();
    if (auto it = s.scripted.find(name); it != s.scripted.end()) return it->second;
    if (name == "Vertical") return s.vertical;
    if (name == "Horizontal") return s.horizontal;
    if (name == "Mouse X") return s.mouseDelta.x * kMouseSensitivity;
    if (name == "Mouse Y") return s.mouseDelta.y * kMouseSensitivity;
    if (name == "Mouse ScrollWheel") return s.scroll;
    return 0;
}

// Only the two key axes differ from getAxis(): they jump straight to -1, 0 or 1 without easing.
float Input::getAxisRaw(std::string_view name) {
    const State& s = state();
    if (auto it = s.scripted.find(name); it != s.scripted.end()) return it->second;
    if (name == "Vertical") return keyAxisTarget(s, Key::W, Key::Up, Key::S, Key::Down);
    if (name == "Horizontal") return keyAxisTarget(s, Key::D, Key::Right, Key::A, Key::Left);
    return getAxis(name);
}

// This refers to the live list, which the next poll changes, so copy it to keep touches across
// frames.
const std::vector<Touch>& Input::touches() { return state().touches; }
bool Input::cursorLocked() { return state().cursorLocked; }
void Input::setCursorLocked(bool locked) { state().cursorLocked = locked; }
bool Input::cursorVisible() { return state().cursorVisible; }
void Input::setCursorVisible(bool visible) { state().cursorVisible = visible; }

void InputFeed::keyDown(Key k) { state().queue.push_back({RawEvent::Type::Key, int(k), true}); }
void InputFeed::keyUp(Key k) { state().queue.push_back({RawEvent::Type::Key, int(k), false}); }
void InputFeed::keyTap(Key k) {
    keyDown(k);
    state().tapsPending.push_back(k);
}
void InputFeed::mouseButton(int b, bool down) { state().queue.push_back({RawEvent::Type::Button, b, down}); }
void InputFeed::mouseTap(int b) {
    mouseButton(b, true);
    state().buttonTapsPending.push_back(b);
}
void InputFeed::mouseMove(float dx, float dy) {
    state().queue.push_back({RawEvent::Type::Move, 0, false, Vector2(dx, dy)});
}
void InputFeed::mouseScroll(float notches) {
    state().queue.push_back({RawEvent::Type::Scroll, 0, false, Vector2(notches, 0)});
}
void InputFeed::mousePosition(Vector2 p) { state().queue.push_back({RawEvent::Type::Position, 0, false, p}); }
// Written straight into the map, so getAxis() sees the value before the next poll. It stays until
// it is set again, cleared, or wiped by resetInput().
void InputFeed::setAxis(std::string_view name, float value) { state().scripted[std::string(name)] = value; }
void InputFeed::clearAxis(std::string_view name) {
    auto& m = state().scripted;
    if (auto it = m.find(name); it != m.end()) m.erase(it);
}
void InputFeed::touch(int id, TouchPhase phase, Vector2 p) {
    state().queue.push_back({RawEvent::Type::Touch, id, false, p, phase});
}
void InputFeed::releaseAll() { state().queue.push_back({RawEvent::Type::ReleaseAll}); }

}  // namespace rt::input
