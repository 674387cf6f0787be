// A canvas of 500 images (a 25 × 20 grid of buttons, each an icon picture on a plain frame) and
// 50 texts, at 1280 × 720. Three measures per frame: the headless UI pass (layout of every
// element and pointer events for a moving mouse and two fingers), the drawing of the canvas alone
// (glFinish after it, SDL's offscreen driver with Mesa's software OpenGL), and the drawing with
// every text changing each frame (layout and glyph work). Draw calls per frame are a counter.

#include "runtime/app/headless_host.h"
#include "runtime/core/game_object.h"
#include "runtime/input/input.h"
#include "runtime/render/display.h"
#include "runtime/render/texture.h"
#include "runtime/ui/canvas.h"
#include "runtime/ui/events.h"
#include "runtime/ui/image.h"
#include "runtime/ui/pass.h"
#include "runtime/ui/text.h"
#include "tests/runtime/render/virtual_display.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace rt;

struct Fixture {
    std::vector<ui::Text*> texts;
};

ui::RectTransform* place(GameObject* g, Component* parent, float x, float y, float w, float h) {
    g->transform().setParent(&parent->transform(), false);
    auto* r = g->addComponent<ui::RectTransform>();
    r->anchorMin = r->anchorMax = r->pivot = {0, 0};
    r->anchoredPosition = {x, y};
    r->sizeDelta = {w, h};
    return r;
}

Fixture build() {
    Fixture f;
    auto* canvas = GameObject::create("Canvas")->addComponent<ui::Canvas>();
    const char* icons[] = {"ui/icons/pause.png", "ui/icons/play.png", "ui/icons/lock.png", "ui/icons/home.png"};
    for (int i = 0; i < 250; ++i) {
        const float x = float(i % 25) * 51, y = float(i / 25) * 60;
        auto* frame = GameObject::create("Button");
        auto* fr = place(frame, canvas, x, y, 48, 56);
        frame->addComponent<ui::Image>()->color = {0.2f, 0.3f, 0.4f, 1};
        auto* icon = GameObject::create("Icon");
        place(icon, fr, 4, 8, 40, 40);
        auto* im = icon->addComponent<ui::Image>();
        im->picture = render::Texture2D::load(icons[i % 4]);
        im->raycastTarget = false;
    }
    for (int i = 0; i < 50; ++i) {
        auto* g = GameObject::create("Label");
        place(g, canvas, float(i % 5) * 256, 610 + float(i / 5) * 11, 250, 20);
        auto* t = g->addComponent<ui::Text>();
        t->fontSize = 16;
        t->text = "Kills: <color=#ff4040>" + std::to_string(i) + "</color>/12";
        f.texts.push_back(t);
    }
    return f;
}

void movePointers(int frame) {
    input::InputFeed::mousePosition({float(frame * 7 % 1280), float(frame * 3 % 720)});
    if (frame % 30 == 0) {
        input::InputFeed::touch(1, input::TouchPhase::Began, {100, 100});
        input::InputFeed::touch(2, input::TouchPhase::Began, {900, 300});
    } else if (frame % 30 == 29) {
        input::InputFeed::touch(1, input::TouchPhase::Ended, {140, 100});
        input::InputFeed::touch(2, input::TouchPhase::Ended, {900, 340});
    } else {
        input::InputFeed::touch(1, input::TouchPhase::Moved, {100 + float(frame % 30), 100});
        input::InputFeed::touch(2, input::TouchPhase::Moved, {900, 300 + float(frame % 30)});
    }
}

// Layout and events: what every frame costs headless (the UI's part of a host frame).
void BM_UiLayoutAndEvents(benchmark::State& state) {
    app::HeadlessHost host;
    build();
    int frame = 0;
    for (auto _ : state) {
        movePointers(frame++);
        input::pollInput(1.0f / 60);
        ui::EventSystem::process();
    }
    state.counters["elements"] = double(ui::layoutPass().size());
}

bool openDisplay(benchmark::State& state) {
    testing_display::VirtualDisplay::get().useOffscreen();
    if (render::Display::isOpen()) return true;
    render::DisplayOptions o;
    o.visible = false;
    std::string error;
    if (!render::Display::open(o, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void drawn(benchmark::State& state, bool changingTexts) {
    if (!openDisplay(state)) return;
    app::HeadlessHost host;
    Fixture f = build();
    render::OffscreenTarget target(1280, 720);
    ui::drawCanvases(1280, 720);  // atlas and GPU copies made outside the timing
    glFinish();
    int frame = 0;
    for (auto _ : state) {
        if (changingTexts)
            for (size_t i = 0; i < f.texts.size(); ++i) f.texts[i]->text = "Time: " + std::to_string(frame + int(i));
        ++frame;
        ui::drawCanvases(1280, 720);
        glFinish();
    }
    state.counters["drawCalls"] = ui::lastDrawStats().drawCalls;
    state.counters["elements"] = ui::lastDrawStats().elements;
}

void BM_UiDrawn(benchmark::State& s) { drawn(s, false); }
void BM_UiDrawnTextsChanging(benchmark::State& s) { drawn(s, true); }

BENCHMARK(BM_UiLayoutAndEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiDrawn)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UiDrawnTextsChanging)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
