#pragma once
// A 1280 × 720 level canvas with a panel manager, run by a headless host at ten frames a second,
// and the mouse driven through the UI event system.

#include "game/core/events.h"
#include "game/ui/canvas_element.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/time.h"
#include "runtime/input/input.h"
#include "runtime/ui/canvas.h"
#include "runtime/ui/image.h"
#include "runtime/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uitest {

class LevelCanvas : public ::testing::Test {
protected:
    explicit LevelCanvas(float frameTime = 0.1f) : host(frameTime) {}
    rt::app::HeadlessHost host;
    rt::GameObject* root = nullptr;

    void SetUp() override {
        rt::Time::setTimeScale(1);
        rt::input::InputFeed::mousePosition({-100, -100});
        root = rt::GameObject::create("Canvas");
        root->addComponent<rt::ui::RectTransform>();
        root->addComponent<rt::ui::Canvas>()->referenceResolution = {1280, 720};
    }
    void TearDown() override { rt::Time::setTimeScale(1); }

    // A UI object under `parent` (the canvas when null), centred at (x, y): pixels from the
    // canvas's bottom left, or from the parent's centre.
    rt::GameObject* element(const char* name, float x, float y, float w, float h, rt::GameObject* parent = nullptr,
                            bool active = true) {
        auto* g = rt::GameObject::create(name);
        g->setActive(active);
        g->transform().setParent(&(parent ? parent : root)->transform(), false);
        auto* r = g->addComponent<rt::ui::RectTransform>();
        r->anchorMin = r->anchorMax = parent ? rt::Vector2{0.5f, 0.5f} : rt::Vector2{0, 0};
        r->anchoredPosition = {x, y};
        r->sizeDelta = {w, h};
        return g;
    }
    rt::ui::Image* image(rt::GameObject* g) { return g->addComponent<rt::ui::Image>(); }

    // Subscribes every panel below the canvas, as the level canvas's manager does.
    CanvasManager* manage() { return root->addComponent<CanvasManager>(); }

    void press(float x, float y) {
        rt::input::InputFeed::mousePosition({x, y});
        rt::input::InputFeed::mouseButton(0, true);
        host.frame();
    }
    void release(float x, float y) {
        rt::input::InputFeed::mousePosition({x, y});
        rt::input::InputFeed::mouseButton(0, false);
        host.frame();
    }
};

}  // namespace uitest
