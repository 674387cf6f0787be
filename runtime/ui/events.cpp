/*
 * Turns the mouse and the fingers into pointer events on UI objects. Each call of process takes
 * the element list from the layout pass, ends presses on inactive objects, then runs every live
 * pointer through a hit test, hover, press, drag and release, and last closes the pointers that
 * went away. Between frames a pointer remembers its targets as ids in one shared state, and they
 * are looked up again before each use because handlers run in between and may destroy objects. The
 * hit tests use the same list until process ends.
 */
#include "runtime/ui/events.h"

#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/input/input.h"
#include "runtime/ui/pass.h"

#include <algorithm>

namespace rt::ui {

bool EventSystem::mouseWhileLocked = false;

namespace {

struct Pointer {
    int id = kMousePointer;
    // Stays true while the button or finger is held, even when the press found no target.
    bool down = false;
    Vector2 position{0}, lastEvent{0}, pressPosition{0};
    ObjectId press, drag;
    bool clickable = false;  // no drag of something else (a scroll area) has moved it too far
    std::vector<ObjectId> hover;  // the hovered object and its parents, innermost first
    // Cleared for each pointer at the start of process and set again by its input; what is still
    // false at the end gets released.
    bool alive = true;
};

struct State {
    std::vector<Pointer> pointers;
    // Set only while process dispatches. At other times it is null and a raycast runs the layout
    // pass itself.
    const std::vector<Element>* elements = nullptr;
};

State& state() {
    static State s;
    return s;
}

GameObject* objectOf(ObjectId id) { return objectAs<GameObject>(Object::find(id)); }

template <class H> bool hasHandler(const GameObject& g) {
    for (const auto& c : g.components())
        if (c->isActiveAndEnabled() && componentAs<H>(c.get())) return true;
    return false;
}

// Every enabled handler on the object, in component order; `evenInactive` for the up of a
// press target that has gone inactive.
template <class H, class Fn> void send(GameObject& g, const char* what, Fn&& fn, bool evenInactive = false) {
    // The receivers are gathered before the first call, so a component that a handler adds does
    // not get this event.
    std::vector<Component*> list;
    for (const auto& c : g.components())
        if ((evenInactive ? c->enabled() : c->isActiveAndEnabled()) && componentAs<H>(c.get())) list.push_back(c.get());
    const ObjectId id = g.id();
    for (Component* c : list) {
        if (!objectOf(id)) return;  // destroyed by an earlier handler
        guardedCall(*c, what, [&] { fn(*componentAs<H>(c)); });
    }
}

// Climbs from the hit object through its parents. An object whose handlers are all disabled is
// passed over, so its parent can receive the event instead.
template <class H> GameObject* firstWithHandler(GameObject* hit) {
    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
        if (hasHandler<H>(t->gameObject())) return &t->gameObject();
    return nullptr;
}

// The press target is looked up from the pointer's id, so this has to run before that id is
// cleared. The delta stays zero; only dragTo fills it in.
PointerEvent eventFor(const Pointer& p, GameObject* hit) {
    PointerEvent e;
    e.pointerId = p.id;
    e.position = p.position;
    e.pressPosition = p.pressPosition;
    e.pressTarget = objectOf(p.press);
    e.hit = hit;
    return e;
}

std::vector<ObjectId> chainOf(GameObject* hit) {
    std::vector<ObjectId> chain;
    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) chain.push_back(t->gameObject().id());
    return chain;
}

// Compares whole chains: going from a label in a button to an icon in the same button exits the
// label and enters the icon, while the button, being in both chains, hears nothing. The new chain
// is stored before the handlers run, so a call to hovered from one of them gives the new object.
void setHover(Pointer& p, GameObject* hit) {
    std::vector<ObjectId> next = chainOf(hit);
    if (next == p.hover) return;
    auto contains = [](const std::vector<ObjectId>& v, ObjectId id) { return std::find(v.begin(), v.end(), id) != v.end(); };
    const std::vector<ObjectId> old = std::move(p.hover);
    p.hover = next;
    PointerEvent e = eventFor(p, hit);
    for (ObjectId id : old)
        if (!contains(next, id))
            if (GameObject* g = objectOf(id); g && g->activeInHierarchy())
                send<PointerExitHandler>(*g, "onPointerExit", [&](PointerExitHandler& h) { h.onPointerExit(e); });
    for (ObjectId id : next)
        if (!contains(old, id))
            if (GameObject* g = objectOf(id); g && g->activeInHierarchy())
                send<PointerEnterHandler>(*g, "onPointerEnter", [&](PointerEnterHandler& h) { h.onPointerEnter(e); });
}

// An object with only a click handler still becomes the press target, because the release compares
// against it; the down sent to it then reaches no component.
void pressAt(Pointer& p, GameObject* hit) {
    p.down = true;
    // The first drag delta is measured from the press point.
    p.pressPosition = p.lastEvent = p.position;
    GameObject* target = firstWithHandler<PointerDownHandler>(hit);
    if (!target) target = firstWithHandler<PointerClickHandler>(hit);
    p.press = target ? target->id() : ObjectId{};
    p.clickable = true;
    GameObject* drag = firstWithHandler<DragHandler>(hit);
    p.drag = drag ? drag->id() : ObjectId{};
    if (target) {
        PointerEvent e = eventFor(p, hit);
        send<PointerDownHandler>(*target, "onPointerDown", [&](PointerDownHandler& h) { h.onPointerDown(e); });
    }
}

void dragTo(Pointer& p, GameObject* hit) {
    if (!p.down || p.position == p.lastEvent) return;
    PointerEvent e = eventFor(p, hit);
    e.delta = p.position - p.lastEvent;
    p.lastEvent = p.position;
    // An object that takes both press and drag keeps its click however far it is dragged. For a
    // tile in a scroll area pressed at x 100, x 108 keeps the click and x 111 cancels it, since 11
    // is over the limit of 10. Moving back does not restore it before the next press.
    if (p.drag != p.press && glm::length(p.position - p.pressPosition) > kDragCancelsClick) p.clickable = false;
    if (GameObject* g = objectOf(p.drag); g && g->activeInHierarchy())
        send<DragHandler>(*g, "onDrag", [&](DragHandler& h) { h.onDrag(e); });
}

// `hit` null with `outside`: released with no point (a vanished finger, a scene load).
void releaseAt(Pointer& p, GameObject* hit, bool mayClick) {
    if (!p.down) return;
    // Cleared ahead of the handlers, so a releaseAll started from one of them does not send a
    // second up for this press.
    p.down = false;
    GameObject* target = objectOf(p.press);
    PointerEvent e = eventFor(p, hit);
    p.press = p.drag = ObjectId{};
    if (!target) return;
    // Read before the up is sent: a target already inactive at the release gets its up but no
    // click.
    const bool active = target->activeInHierarchy();
    send<PointerUpHandler>(*target, "onPointerUp", [&](PointerUpHandler& h) { h.onPointerUp(e); }, true);
    // The release may land on a child of the press target, since the search climbs from the hit; a
    // release on a neighbour finds another object and gives no click.
    if (mayClick && p.clickable && active && objectOf(target->id()) && firstWithHandler<PointerClickHandler>(hit) == target)
        send<PointerClickHandler>(*target, "onPointerClick", [&](PointerClickHandler& h) { h.onPointerClick(e); });
}

// Finds the pointer or adds it. Adding may move the vector's storage, so the reference must not be
// kept across a later call.
Pointer& pointer(int id) {
    auto& ps = state().pointers;
    for (Pointer& p : ps)
        if (p.id == id) return p;
    ps.push_back(Pointer{});
    ps.back().id = id;
    return ps.back();
}

// Presses on objects gone inactive end now; hovers on them are forgotten without an exit.
void dropInactive(Pointer& p) {
    if (p.down) {
        GameObject* target = objectOf(p.press);
        // A press that found no target has no valid id and is left alone, so its drag goes on.
        if (p.press.valid() && (!target || !target->activeInHierarchy())) {
            PointerEvent e = eventFor(p, nullptr);
            // The pointer stays down with no targets: later drags and the release of this press
            // send nothing.
            p.press = p.drag = ObjectId{};
            if (target) send<PointerUpHandler>(*target, "onPointerUp", [&](PointerUpHandler& h) { h.onPointerUp(e); }, true);
        }
    }
    // Parents that are still active stay in the chain, so the next setHover can send them their
    // exit.
    std::erase_if(p.hover, [](ObjectId id) {
        GameObject* g = objectOf(id);
        return !g || !g->activeInHierarchy();
    });
}

}  // namespace

std::vector<Graphic*> EventSystem::raycastAll(const Vector2& screen) {
    std::vector<Graphic*> out;
    // The list is in draw order, so walking it backwards gives the topmost graphic first.
    const std::vector<Element>& els = state().elements ? *state().elements : layoutPass();
    for (auto it = els.rbegin(); it != els.rend(); ++it) {
        Graphic* g = it->graphic;
        // Checked here as well because a handler may have switched the graphic off since the list
        // was made.
        if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
        Vector2 local;
        // The clip is tested in screen pixels and the rectangle in the element's own units, which
        // needs the placement inverted; if that fails there is no hit.
        if ((!it->clipped || it->clip.contains(screen)) && it->placement.invert(screen, local) && it->local.contains(local))
            out.push_back(g);
    }
    return out;
}

// The same order and tests as raycastAll, ending at the first hit.
Graphic* EventSystem::raycast(const Vector2& screen) {
    const std::vector<Element>& els = state().elements ? *state().elements : layoutPass();
    for (auto it = els.rbegin(); it != els.rend(); ++it) {
        Graphic* g = it->graphic;
        if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
        Vector2 local;
        if ((!it->clipped || it->clip.contains(screen)) && it->placement.invert(screen, local) && it->local.contains(local))
            return g;
    }
    return nullptr;
}

void EventSystem::process() {
    State& s = state();
    using input::Input;
    // A locked mouse and no finger down ask nothing of the screen (aiming in a level): the layout
    // is still kept up to date, but what lies where is not listed.
    const bool mouseLive = !Input::cursorLocked() || mouseWhileLocked;
    if (mouseLive || !Input::touches().empty()) s.elements = &layoutPass();
    else arrangePass();
    auto hitAt = [](const Vector2& at) -> GameObject* {
        Graphic* g = raycast(at);
        return g ? &g->gameObject() : nullptr;
    };
    for (Pointer& p : s.pointers) dropInactive(p), p.alive = false;

    // The mouse first.
    if (mouseLive) {
        Pointer& m = pointer(kMousePointer);
        m.alive = true;
        m.position = Input::mousePosition();
        GameObject* hit = hitAt(m.position);
        // Hover comes before the press, so an object gets its enter ahead of its down.
        setHover(m, hit);
        const bool pressed = Input::getMouseButtonDown(0), released = Input::getMouseButtonUp(0);
        if (pressed) {
            // A new press while the old one still counts as held means its release was not seen:
            // the old target gets its up, without a click.
            if (m.down) releaseAt(m, hit, false);
            pressAt(m, hit);
        }
        dragTo(m, hit);
        // The second condition ends a press whose release event was missed. A press and release in
        // one frame give down, up and click in this one pass.
        if (released || (m.down && !Input::getMouseButton(0) && !pressed)) releaseAt(m, hit, true);
    }

    // Then every finger, in input order.
    for (const input::Touch& t : Input::touches()) {
        Pointer& p = pointer(t.fingerId);
        p.alive = true;
        p.position = t.position;
        GameObject* hit = hitAt(t.position);
        if (t.phase == input::TouchPhase::Began) {
            if (p.down) releaseAt(p, hit, false);
            setHover(p, hit);
            pressAt(p, hit);
            continue;
        }
        if (!p.down && t.phase != input::TouchPhase::Ended) {
            // A finger the system has not seen begin (it was down across a scene load): hover only.
            setHover(p, hit);
            continue;
        }
        setHover(p, hit);
        dragTo(p, hit);
        if (t.phase == input::TouchPhase::Ended) {
            releaseAt(p, hit, true);
            // The exits follow the up and the click. Marking the finger as gone removes it below,
            // so a reused finger id starts afresh.
            setHover(p, nullptr);
            p.alive = false;
        }
    }

    // Pointers that went away: the mouse while locked, fingers lost.
    for (Pointer& p : s.pointers)
        if (!p.alive) {
            // Does nothing for a finger that ended normally above, as it is no longer down.
            releaseAt(p, nullptr, false);
            if (p.id != kMousePointer) setHover(p, nullptr);
            else p.hover.clear();
        }
    // The mouse's entry is kept for when it becomes live again.
    std::erase_if(s.pointers, [](const Pointer& p) { return !p.alive && p.id != kMousePointer; });
    s.elements = nullptr;
}

// Targets get their up without a click, and the hover chains are dropped without exits.
void EventSystem::releaseAll() {
    State& s = state();
    for (Pointer& p : s.pointers) {
        releaseAt(p, nullptr, false);
        p.hover.clear();
    }
}

// Forgets all pointers without sending anything.
void EventSystem::reset() {
    state() = State{};
    mouseWhileLocked = false;
}

bool EventSystem::isPointerOverUi(int id) { return hovered(id) != nullptr; }

GameObject* EventSystem::hovered(int id) {
    // The front of the chain is the hit object itself. If it was destroyed since the last dispatch
    // the lookup gives null, and isPointerOverUi then says false.
    for (Pointer& p : state().pointers)
        if (p.id == id && !p.hover.empty()) return objectOf(p.hover.front());
    return nullptr;
}

}  // namespace rt::ui
