#include "runtime/ui/pass.h"

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/render/components.h"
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

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect bounds(const Affine& a, const Rect& r) {
    Vector2 lo(1e30f), hi(-1e30f);
    for (Vector2 p : {r.min(), Vector2{r.x + r.width, r.y}, r.max(), Vector2{r.x, r.y + r.height}}) {
        const Vector2 q = a.apply(p);
        lo = glm::min(lo, q), hi = glm::max(hi, q);
    }
    return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// Screen placement of an element under a world-space canvas: the images of its local origin and
// unit axes through the camera. Exact for a plane facing the camera, and close for one turned a
// little. False when it lies behind the camera.
bool projected(const glm::mat4& m, const render::Camera& cam, Affine& out) {
    const Vector3 o = cam.worldToScreenPoint(Vector3(m * glm::vec4(0, 0, 0, 1)));
    const Vector3 x = cam.worldToScreenPoint(Vector3(m * glm::vec4(1, 0, 0, 1)));
    const Vector3 y = cam.worldToScreenPoint(Vector3(m * glm::vec4(0, 1, 0, 1)));
    if (!(o.z > cam.nearClipPlane) || !(x.z > 0) || !(y.z > 0)) return false;
    out = Affine{x.x - o.x, x.y - o.y, y.x - o.x, y.y - o.y, o.x, o.y};
    return std::isfinite(out.a + out.b + out.c + out.d + out.tx + out.ty);
}

// What stays the same over one canvas's walk.
struct Walk {
    Canvas* root;
    float scale;                   // pixels per canvas unit
    std::vector<Element>* out;     // null when only arranging
    const render::Camera* cam;     // world-space canvases
};

// What a RectMask above lets show, in screen pixels.
struct Clip {
    bool on = false;
    Rect rect;
};

// Places one node and its subtree. Arranging only (kList false) keeps the layout up to date
// (anchored positions, layout groups), for frames where nothing asks what is where on the
// screen; listing also records what draws, where. `parentLocal` is the rectangle of the nearest
// element above, around its pivot: the walk hands it down so that no element looks up its chain.
template <bool kList> void visit(Transform& t, const Walk& w, const Rect& parentLocal, const Clip& clip) {
    GameObject& g = t.gameObject();
    if (!g.activeSelf()) return;
    Canvas* canvas;
    RectTransform* rt;
    GridLayout* grid;
    RectMask* mask;
    g.findComponents(canvas, rt, grid, mask);
    if (canvas && canvas != w.root && !canvas->enabled()) return;
    Rect local = parentLocal;  // what the children are placed in
    if (rt) {
        rt->syncUnder(parentLocal);
        local = rt->localRectUnder(parentLocal);
    }
    if (grid && grid->isActiveAndEnabled()) grid->arrange();
    const Clip* inner = &clip;
    Clip masked;
    if constexpr (kList) {
        if (rt) {
            bool placed = false;
            Affine a;
            bool seen = true;
            auto place = [&] {
                if (placed) return;
                const glm::mat4 m = t.localToWorldMatrix();
                if (w.cam) seen = projected(m, *w.cam, a);
                else a = Affine{m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]};
                placed = true;
            };
            for (const auto& c : g.components()) {
                auto* gr = componentAs<Graphic>(c.get());
                if (!gr || !gr->enabled()) continue;
                place();
                if (seen) w.out->push_back({gr, rt, w.root, w.scale, a, local, clip.on, clip.rect});
            }
            if (mask && mask->enabled()) {
                place();
                const Rect own = bounds(a, local);
                masked.rect = clip.on ? intersect(clip.rect, own) : own;
                masked.on = true;
                inner = &masked;
            }
        }
    }
    // Children may be added by a handler while walking: index, do not iterate. Most of a level's
    // panels are hidden: they are passed over here, without a call.
    for (int i = 0; i < t.childCount(); ++i)
        if (Transform& c = *t.child(i); c.gameObject().activeSelf()) visit<kList>(c, w, local, *inner);
}

}  // namespace

bool Affine::invert(const Vector2& screen, Vector2& local) const {
    const float det = a * d - b * c;
    if (!(std::abs(det) > 1e-12f) || !std::isfinite(det)) return false;
    const Vector2 q = screen - Vector2(tx, ty);
    local = Vector2((d * q.x - c * q.y) / det, (-b * q.x + a * q.y) / det);
    return std::isfinite(local.x) && std::isfinite(local.y);
}

namespace {

void pass(std::vector<Element>* out) {
    for (Canvas* c : Canvas::drawOrder()) {
        const render::Camera* cam = nullptr;
        if (c->worldSpace() && !(cam = render::Camera::current())) continue;  // nothing to see it through
        c->refreshPlacement();
        const Walk w{c, c->scaleFactor(), out, cam};
        if (out) visit<true>(c->transform(), w, Rect{}, Clip{});
        else visit<false>(c->transform(), w, Rect{}, Clip{});
    }
}

}  // namespace

const std::vector<Element>& layoutPass() {
    auto& out = elements();
    out.clear();
    pass(&out);
    return out;
}

void arrangePass() { pass(nullptr); }

namespace {

UiDrawStats& stats() {
    static UiDrawStats s;
    return s;
}

std::vector<UiVertex>& localScratch() {
    static std::vector<UiVertex> v;
    return v;
}

struct ClipVertex {
    Vector2 p;
    Vector2 uv;
    Color c;
};

ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, float t) {
    auto mixc = [t](float x, float y) { return x + (y - x) * t; };
    return {a.p + (b.p - a.p) * t, a.uv + (b.uv - a.uv) * t,
            Color{mixc(a.c.r, b.c.r), mixc(a.c.g, b.c.g), mixc(a.c.b, b.c.b), mixc(a.c.a, b.c.a)}};
}

// The part of a triangle inside an upright rectangle, as a convex polygon (Sutherland-Hodgman).
void clipPolygon(std::vector<ClipVertex>& poly, const Rect& r) {
    std::vector<ClipVertex> in;
    for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
        in.swap(poly);
        poly.clear();
        auto inside = [&](const ClipVertex& v) {
            switch (edge) {
                case 0: return v.p.x >= r.x;
                case 1: return v.p.x <= r.x + r.width;
                case 2: return v.p.y >= r.y;
                default: return v.p.y <= r.y + r.height;
            }
        };
        auto cross = [&](const ClipVertex& a, const ClipVertex& b) {
            float t = 0;
            switch (edge) {
                case 0: t = (r.x - a.p.x) / (b.p.x - a.p.x); break;
                case 1: t = (r.x + r.width - a.p.x) / (b.p.x - a.p.x); break;
                case 2: t = (r.y - a.p.y) / (b.p.y - a.p.y); break;
                default: t = (r.y + r.height - a.p.y) / (b.p.y - a.p.y); break;
            }
            return lerp(a, b, t);
        };
        for (size_t i = 0; i < in.size(); ++i) {
            const ClipVertex& a = in[i];
            const ClipVertex& b = in[(i + 1) % in.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) poly.push_back(a);
            if (ia != ib) poly.push_back(cross(a, b));
        }
    }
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
            if (e.clipped) {
                std::vector<ClipVertex> poly;
                for (int k = 0; k < 3; ++k) {
                    const UiVertex& v = local[i + size_t(k)];
                    poly.push_back({{xy[k * 2] / sx, xy[k * 2 + 1] / sy}, v.uv, v.color});
                }
                clipPolygon(poly, e.clip);
                if (poly.size() < 3) continue;
                if (local[i].page != batch.page) {
                    flush(batch, width, height);
                    batch.page = local[i].page;
                }
                for (size_t k = 1; k + 1 < poly.size(); ++k)
                    for (const ClipVertex* v : {&poly[0], &poly[k], &poly[k + 1]})
                        batch.data.insert(batch.data.end(), {v->p.x * sx, v->p.y * sy, 0.0f, 0.0f, 0.0f, 1.0f, v->uv.x,
                                                             v->uv.y, v->c.r, v->c.g, v->c.b, v->c.a});
                continue;
            }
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
