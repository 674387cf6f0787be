#pragma once
// Pointer events for UI elements, from the mouse and from every finger at once.
//
// Each frame, right after input is polled, the event system hit-tests every pointer against the
// elements of the enabled canvases, front to back (canvas order, then draw order), over enabled
// graphics with `raycastTarget` on, on active objects; alpha does not matter. Then, for each
// pointer (the mouse first, then the touches in input order):
//   - hover: when the hovered object changes, exits go to the old chain of objects (the hit one
//     and its parents) and then enters to the new chain, common ancestors excluded. The mouse
//     hovers every frame, moved or not; a finger hovers only while it is down.
//   - down goes to the press target: the first object from the hit one up with a down handler,
//     or failing that a click handler. Drag events (one per frame in which the pointer moved,
//     with the motion since the last one) go to the first object up from the hit with a drag
//     handler, fixed at the press, wherever the pointer is afterwards.
//   - up goes to the press target wherever the pointer is released; then click, when the first
//     object with a click handler under the release point is the press target (and no drag of
//     another object moved the pointer past kDragCancelsClick); a finger then exits everything
//     it hovered.
// Every enabled component of the receiving object that implements the handler gets the event,
// in component order; any component can implement them. A press target that becomes inactive
// gets its up at once (at the next dispatch) and leaves the hover state; on a scene load every
// press is released and every hover dropped. While the cursor is locked the mouse sends nothing
// unless `mouseWhileLocked` is set. The events run on real frames, whatever the time scale.

#include "runtime/math/math.h"

#include <vector>

namespace rt {
class GameObject;
class Component;
}  // namespace rt

namespace rt::ui {

class Graphic;

constexpr int kMousePointer = -1;  // touches use their finger id
// A press whose drag goes to another object (a scroll area above a tile) gives no click once
// the pointer has moved this many pixels from where it went down.
constexpr float kDragCancelsClick = 10.0f;

struct PointerEvent {
    int pointerId = kMousePointer;
    Vector2 position{0};       // pixels, origin bottom left
    Vector2 delta{0};          // since the previous event of this pointer
    Vector2 pressPosition{0};
    int button = 0;            // 0 left
    const void* pressCamera = nullptr;  // the camera that resolved the press: none for overlays
    GameObject* pressTarget = nullptr;
    GameObject* hit = nullptr;  // the object under the pointer, or null
};

struct PointerDownHandler { virtual ~PointerDownHandler() = default; virtual void onPointerDown(PointerEvent& e) = 0; };
struct PointerUpHandler { virtual ~PointerUpHandler() = default; virtual void onPointerUp(PointerEvent& e) = 0; };
struct PointerClickHandler { virtual ~PointerClickHandler() = default; virtual void onPointerClick(PointerEvent& e) = 0; };
struct DragHandler { virtual ~DragHandler() = default; virtual void onDrag(PointerEvent& e) = 0; };
struct PointerEnterHandler { virtual ~PointerEnterHandler() = default; virtual void onPointerEnter(PointerEvent& e) = 0; };
struct PointerExitHandler { virtual ~PointerExitHandler() = default; virtual void onPointerExit(PointerEvent& e) = 0; };

class EventSystem {
public:
    // The graphic hit at a screen point, topmost first; null for none.
    static Graphic* raycast(const Vector2& screen);
    static std::vector<Graphic*> raycastAll(const Vector2& screen);

    // Runs one frame of dispatch (the UI pass calls it after the input poll).
    static void process();
    // Releases every press (their up is sent) and forgets hovers: scene loads.
    static void releaseAll();
    static void reset();

    // Whether a pointer is over an element now (for "pointer over UI" checks).
    static bool isPointerOverUi(int pointerId = kMousePointer);
    static GameObject* hovered(int pointerId = kMousePointer);

    static bool mouseWhileLocked;
};

}  // namespace rt::ui
