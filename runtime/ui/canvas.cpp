#include "runtime/ui/canvas.h"

#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/render/components.h"
#include "runtime/render/screen.h"
#include "runtime/ui/rect_transform.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace rt::ui {

RT_ENUM(RenderMode, {"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay}, {"WorldSpace", RenderMode::WorldSpace});

RT_COMPONENT_NAMED(Canvas, "Canvas") {
    t.field("renderMode", &Canvas::renderMode)
        .field("faceCamera", &Canvas::faceCamera)
        .field("metresPerUnit", &Canvas::metresPerUnit)
        .field("pixelsPerUnit", &Canvas::pixelsPerUnit)
        .field("sortOrder", &Canvas::sortOrder)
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

// Hierarchy order as a sortable path: scene rank, root index, then sibling indices, written into
// `key`, whose storage is kept from frame to frame.
void hierarchyKey(const GameObject& g, std::vector<int>& key) {
    key.clear();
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
}

}  // namespace

float Canvas::scaleFactor() const {
    if (worldSpace()) return pixelsPerUnit > 0 && std::isfinite(pixelsPerUnit) ? pixelsPerUnit : 1.0f;
    if (!scaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
    const float w = float(render::Screen::width()) / referenceResolution.x;
    const float h = float(render::Screen::height()) / referenceResolution.y;
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Asked a few times a frame, with the same screen nearly always: the logarithms are worked
    // out again only when what they come from changes.
    if (w == scaleFrom_.x && h == scaleFrom_.y && m == scaleFrom_.z) return scale_;
    const float s = std::exp2(std::log2(w) * (1 - m) + std::log2(h) * m);
    scaleFrom_ = Vector3(w, h, m);
    scale_ = std::isfinite(s) && s > 0 ? s : 1.0f;
    return scale_;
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
    if (worldSpace()) {
        // Where the level puts it; only its size in metres and, facing the camera, its turn.
        rectTransform()->canvasOwned_ = true;
        Transform& t = transform();
        const float m = metresPerUnit > 0 && std::isfinite(metresPerUnit) ? metresPerUnit : 0.01f;
        const Vector3 parent = t.parent() ? t.parent()->lossyScale() : Vector3(1.0f);
        const Vector3 local(m / (parent.x != 0 ? parent.x : 1.0f), m / (parent.y != 0 ? parent.y : 1.0f),
                            m / (parent.z != 0 ? parent.z : 1.0f));
        if (t.localScale() != local) t.setLocalScale(local);
        if (!faceCamera) return;
        // Its offset from its parent stays in world axes, so that a label over a spinning
        // grenade stays above it.
        if (!offsetTaken_) offset_ = t.localPosition(), offsetTaken_ = true;
        if (const Transform* p = t.parent()) {
            const Vector3 at = p->position() + offset_;
            if (t.position() != at) t.setPosition(at);
        }
        if (const render::Camera* cam = render::Camera::current()) t.setRotation(cam->transform().rotation());
        return;
    }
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
    // Set only when they differ, so that the tree's cached placements stay valid from frame to
    // frame. Under a parent, setting the rotation works out the local one anew, so it always is.
    const Quaternion upright(1, 0, 0, 0);
    if (t.parent() || t.localRotation() != upright) t.setRotation(upright);
    if (const Vector3 scale(s, s, 1.0f); t.localScale() != scale) t.setLocalScale(scale);
}

const std::vector<Canvas*>& Canvas::drawOrder() {
    struct Entry {
        Canvas* canvas = nullptr;
        std::vector<int> key;
    };
    // Kept between frames, keys included, so that a steady frame orders its canvases without
    // allocating. Two canvases never share a place in the hierarchy, so the order is total.
    static std::vector<Entry> entries;
    static std::vector<Canvas*> out;
    size_t n = 0;
    for (Canvas* c : known()) {
        if (!c->isActiveAndEnabled() || c->gameObject().isTemplate() || !c->isRootCanvas()) continue;
        if (n == entries.size()) entries.emplace_back();
        entries[n].canvas = c;
        hierarchyKey(c->gameObject(), entries[n].key);
        ++n;
    }
    std::sort(entries.begin(), entries.begin() + long(n), [](const Entry& a, const Entry& b) {
        // Labels in the level lie under every overlay.
        if (a.canvas->worldSpace() != b.canvas->worldSpace()) return a.canvas->worldSpace();
        if (a.canvas->sortOrder != b.canvas->sortOrder) return a.canvas->sortOrder < b.canvas->sortOrder;
        return a.key < b.key;
    });
    out.clear();
    for (size_t i = 0; i < n; ++i) out.push_back(entries[i].canvas);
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
