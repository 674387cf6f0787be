#pragma once
// A canvas at the 1280 × 720 headless screen, boxes on it, and a journal component that writes
// every pointer event it gets ("A down", "B enter" ...).

#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"
#include "runtime/input/input.h"
#include "runtime/ui/canvas.h"
#include "runtime/ui/events.h"
#include "runtime/ui/image.h"
#include "runtime/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uitest {

inline std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

class Journal : public rt::Component,
                public rt::ui::PointerDownHandler,
                public rt::ui::PointerUpHandler,
                public rt::ui::PointerClickHandler,
                public rt::ui::DragHandler,
                public rt::ui::PointerEnterHandler,
                public rt::ui::PointerExitHandler {
public:
    bool down = true, up = true, click = true, drag = true, hover = true;
    rt::Vector2 lastDelta{0};
    void note(const char* what, const rt::ui::PointerEvent& e) {
        std::string s = gameObject().name + " " + what;
        if (e.pointerId >= 0) s += " #" + std::to_string(e.pointerId);
        journal().push_back(s);
    }
    void onPointerDown(rt::ui::PointerEvent& e) override { if (down) note("down", e); }
    void onPointerUp(rt::ui::PointerEvent& e) override { if (up) note("up", e); }
    void onPointerClick(rt::ui::PointerEvent& e) override { if (click) note("click", e); }
    void onDrag(rt::ui::PointerEvent& e) override {
        if (!drag) return;
        lastDelta = e.delta;
        note("drag", e);
    }
    void onPointerEnter(rt::ui::PointerEvent& e) override { if (hover) note("enter", e); }
    void onPointerExit(rt::ui::PointerEvent& e) override { if (hover) note("exit", e); }
};

// Only down, up and click: a tile or button that leaves drags to what is above it.
class Tap : public rt::Component,
            public rt::ui::PointerDownHandler,
            public rt::ui::PointerUpHandler,
            public rt::ui::PointerClickHandler {
public:
    void note(const char* what) { journal().push_back(gameObject().name + " " + what); }
    void onPointerDown(rt::ui::PointerEvent&) override { note("down"); }
    void onPointerUp(rt::ui::PointerEvent&) override { note("up"); }
    void onPointerClick(rt::ui::PointerEvent&) override { note("click"); }
};

class Ui : public ::testing::Test {
protected:
    rt::app::HeadlessHost host;

    void SetUp() override {
        journal().clear();
        mouseAt(-100, -100);  // off the screen until a test moves it
    }

    rt::ui::Canvas* canvas(const char* name = "Canvas", int sortOrder = 0) {
        auto* g = rt::GameObject::create(name);
        auto* c = g->addComponent<rt::ui::Canvas>();
        c->sortOrder = sortOrder;
        c->referenceResolution = {1280, 720};
        return c;
    }
    // A box whose rectangle is (x, y, w, h) in pixels from the bottom left of its canvas (anchors
    // at the parent's bottom-left corner, pivot at its own).
    rt::GameObject* box(rt::Component* parent, const char* name, float x, float y, float w, float h,
                        bool image = true) {
        auto* g = rt::GameObject::create(name);
        g->transform().setParent(&parent->transform(), false);
        auto* r = g->addComponent<rt::ui::RectTransform>();
        r->anchorMin = r->anchorMax = r->pivot = {0, 0};
        r->anchoredPosition = {x, y};
        r->sizeDelta = {w, h};
        if (image) g->addComponent<rt::ui::Image>();
        return g;
    }
    Journal* journaled(rt::GameObject* g) { return g->addComponent<Journal>(); }

    void mouseAt(float x, float y) { rt::input::InputFeed::mousePosition({x, y}); }
    void press(float x, float y) {
        mouseAt(x, y);
        rt::input::InputFeed::mouseButton(0, true);
        host.frame();
    }
    void release(float x, float y) {
        mouseAt(x, y);
        rt::input::InputFeed::mouseButton(0, false);
        host.frame();
    }
    void finger(int id, rt::input::TouchPhase phase, float x, float y) { rt::input::InputFeed::touch(id, phase, {x, y}); }
    std::vector<std::string> take() {
        auto j = journal();
        journal().clear();
        return j;
    }
};

}  // namespace uitest
