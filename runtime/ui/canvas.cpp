#include "runtime/ui/canvas.h"

#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/render/screen.h"
#include "runtime/ui/rect_transform.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace rt::ui {

RT_COMPONENT_NAMED(Canvas, "Canvas") {
    t.field("sortOrder", &Canvas::sortOrder)
        .field("scaleWithScreenSize", &Canvas::scaleWithScreenSize)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
}

namespace {

// Every canvas that has awoken and is not destroyed; the draw order is worked out from it.
std::vector<Canvas*>& known() {
    static std::vector<Canvas*> v;
    return v;
}

// Hierarchy order as a sortable path: scene rank, root index, then sibling indices.
std::vector<int> hierarchyKey(const GameObject& g) {
    std::vector<int> key;
    const Transform* t = &g.transform();
    while (t->parent()) {
        key.push_back(t->siblingIndex());
        t = t->parent();
    }
    Engine& e = Engine::instance();
    auto& roots = e.rootsOf(t->gameObject());
    key.push_back(int(std::find(roots.begin(), roots.end(), t) - roots.begin()));
    const int scene = t->gameObject().sceneHandle();
    key.push_back(scene == e.keptSceneHandle() ? INT_MAX : scene);
    std::reverse(key.begin(), key.end());
    return key;
}

}  // namespace

float Canvas::scaleFactor() const {
    if (!scaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
    const float w = float(render::Screen::width()) / referenceResolution.x;
    const float h = float(render::Screen::height()) / referenceResolution.y;
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    const float s = std::exp2(std::log2(w) * (1 - m) + std::log2(h) * m);
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().getComponent<Canvas>()) return false;
    return true;
}

RectTransform* Canvas::rectTransform() const {
    auto* r = getComponent<RectTransform>();
    return r ? r : gameObject().addComponent<RectTransform>();
}

void Canvas::refreshPlacement() {
    if (!isRootCanvas()) return;
    RectTransform* r = rectTransform();
    const float s = scaleFactor();
    const Vector2 screen(float(render::Screen::width()), float(render::Screen::height()));
    r->canvasOwned_ = true;
    r->anchorMin = r->anchorMax = Vector2(0.0f);
    r->anchoredPosition = Vector2(0.0f);
    r->sizeDelta = screen / s;
    Transform& t = transform();
    const Vector3 at(r->pivot * screen, 0.0f);
    if (t.position() != at) t.setPosition(at);
    t.setRotation(Quaternion(1, 0, 0, 0));
    t.setLocalScale(Vector3(s, s, 1.0f));
}

std::vector<Canvas*> Canvas::drawOrder() {
    struct Entry {
        Canvas* canvas;
        std::vector<int> key;
    };
    std::vector<Entry> list;
    for (Canvas* c : known())
        if (c->isActiveAndEnabled() && !c->gameObject().isTemplate() && c->isRootCanvas())
            list.push_back({c, hierarchyKey(c->gameObject())});
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        if (a.canvas->sortOrder != b.canvas->sortOrder) return a.canvas->sortOrder < b.canvas->sortOrder;
        return a.key < b.key;
    });
    std::vector<Canvas*> out;
    out.reserve(list.size());
    for (auto& e : list) out.push_back(e.canvas);
    return out;
}

void Canvas::awake() {
    known().push_back(this);
    refreshPlacement();
}

void Canvas::onEnable() { refreshPlacement(); }

void Canvas::onDestroy() { std::erase(known(), this); }

Canvas::~Canvas() { std::erase(known(), this); }

}  // namespace rt::ui
