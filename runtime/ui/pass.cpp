#include "runtime/ui/pass.h"

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/render/renderer.h"
#include "runtime/render/screen.h"
#include "runtime/ui/atlas.h"
#include "runtime/ui/layout.h"

#include <algorithm>
#include <cmath>

namespace rt::ui {

namespace {

std::vector<Element>& elements() {
    static std::vector<Element> v;
    return v;
}

void visit(Transform& t, Canvas* root, float scale, std::vector<Element>& out) {
    GameObject& g = t.gameObject();
    if (!g.activeSelf()) return;
    if (auto* c = g.getComponent<Canvas>(); c && c != root && !c->enabled()) return;
    RectTransform* rt = g.getComponent<RectTransform>();
    if (rt) rt->sync();
    if (auto* grid = g.getComponent<GridLayout>(); grid && grid->isActiveAndEnabled()) grid->arrange();
    if (rt) {
        bool placed = false;
        Affine a;
        Rect local;
        for (const auto& c : g.components()) {
            auto* gr = dynamic_cast<Graphic*>(c.get());
            if (!gr || !gr->enabled()) continue;
            if (!placed) {
                const glm::mat4 m = t.localToWorldMatrix();
                a = Affine{m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]};
                local = rt->localRect();
                placed = true;
            }
            out.push_back({gr, rt, root, scale, a, local});
        }
    }
    // Children may be added by a handler while walking: index, do not iterate.
    for (int i = 0; i < t.childCount(); ++i) visit(*t.child(i), root, scale, out);
}

}  // namespace

bool Affine::invert(const Vector2& screen, Vector2& local) const {
    const float det = a * d - b * c;
    if (!(std::abs(det) > 1e-12f) || !std::isfinite(det)) return false;
    const Vector2 q = screen - Vector2(tx, ty);
    local = Vector2((d * q.x - c * q.y) / det, (-b * q.x + a * q.y) / det);
    return std::isfinite(local.x) && std::isfinite(local.y);
}

const std::vector<Element>& layoutPass() {
    auto& out = elements();
    out.clear();
    for (Canvas* c : Canvas::drawOrder()) {
        c->refreshPlacement();
        visit(c->transform(), c, c->scaleFactor(), out);
    }
    return out;
}

namespace {

UiDrawStats& stats() {
    static UiDrawStats s;
    return s;
}

std::vector<UiVertex>& localScratch() {
    static std::vector<UiVertex> v;
    return v;
}

struct Batch {
    std::vector<float> data;
    int page = -1;
};

void flush(Batch& b, int w, int h) {
    if (b.data.empty() || b.page < 0) return;
    if (auto tex = Atlas::shared().pageTexture(b.page)) {
        render::drawScreenTriangles(*tex, b.data.data(), b.data.size() / 12, w, h);
        ++stats().drawCalls;
        stats().triangles += int(b.data.size() / 36);
    }
    b.data.clear();
}

}  // namespace

void drawCanvases(int width, int height) {
    stats() = UiDrawStats{};
    if (width <= 0 || height <= 0) return;
    const auto& els = layoutPass();
    if (els.empty()) return;
    // World space is screen pixels; a capture of another size stretches the screen onto it.
    const float sx = float(width) / float(render::Screen::width());
    const float sy = float(height) / float(render::Screen::height());
    Batch batch;
    auto& local = localScratch();
    for (const Element& e : els) {
        local.clear();
        guardedCall(*e.graphic, "buildMesh", [&] { e.graphic->buildMesh(local, e.scale); });
        if (local.empty()) continue;
        ++stats().elements;
        if (const Color t = e.graphic->tint; t != Color{1, 1, 1, 1})
            for (UiVertex& v : local) v.color = Color{v.color.r * t.r, v.color.g * t.g, v.color.b * t.b, v.color.a * t.a};
        const Affine& m = e.placement;
        for (size_t i = 0; i + 2 < local.size(); i += 3) {
            float xy[6];
            bool finite = true;
            for (int k = 0; k < 3; ++k) {
                const Vector2 p = local[i + size_t(k)].position;
                const Vector2 w = m.apply(p);
                xy[k * 2] = w.x * sx;
                xy[k * 2 + 1] = w.y * sy;
                finite = finite && std::isfinite(xy[k * 2]) && std::isfinite(xy[k * 2 + 1]);
            }
            if (!finite) continue;
            // Triangles wholly off the screen are left out (long texts overflow far).
            const float minX = std::min({xy[0], xy[2], xy[4]}), maxX = std::max({xy[0], xy[2], xy[4]});
            const float minY = std::min({xy[1], xy[3], xy[5]}), maxY = std::max({xy[1], xy[3], xy[5]});
            if (maxX < 0 || maxY < 0 || minX > float(width) || minY > float(height)) continue;
            if (local[i].page != batch.page) {
                flush(batch, width, height);
                batch.page = local[i].page;
            }
            for (int k = 0; k < 3; ++k) {
                const UiVertex& v = local[i + size_t(k)];
                batch.data.insert(batch.data.end(), {xy[k * 2], xy[k * 2 + 1], 0.0f, 0.0f, 0.0f, 1.0f, v.uv.x, v.uv.y,
                                                     v.color.r, v.color.g, v.color.b, v.color.a});
            }
        }
    }
    flush(batch, width, height);
}

const UiDrawStats& lastDrawStats() { return stats(); }

namespace {
const bool kHooked = (render::setOverlayPass(&drawCanvases), true);
}  // namespace

}  // namespace rt::ui
