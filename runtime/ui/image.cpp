/*
 * Builds an image's triangles from its local rectangle, its colour and its slot in the shared
 * atlas. A simple image is one quad; a filled one is a smaller quad or a fan around the centre.
 * Texture coordinates are always worked out against the full rectangle, so a partial fill uncovers
 * the picture instead of squeezing it. The field registration and the rectTransform lookup of the
 * base Graphic are here too.
 */
#include "runtime/ui/image.h"

#include "runtime/core/game_object.h"
#include "runtime/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace rt::ui {

RT_ENUM(ImageType, {"Simple", ImageType::Simple}, {"Filled", ImageType::Filled});
RT_ENUM(FillMethod, {"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical},
        {"Radial360", FillMethod::Radial360});

RT_COMPONENT_NAMED(Image, "Image") {
    // The casts are needed because color and raycastTarget are inherited: without them the member
    // pointers have Graphic as their class, not Image.
    t.field("color", static_cast<Color Image::*>(&Image::color))
        .field("raycastTarget", static_cast<bool Image::*>(&Image::raycastTarget))
        .field("picture", &Image::picture)
        .field("pictureRect", &Image::pictureRect)
        .field("type", &Image::type)
        .field("fillMethod", &Image::fillMethod)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise)
        .field("fillAmount", &Image::fillAmount);
}

RectTransform* Graphic::rectTransform() const { return getComponent<RectTransform>(); }

// NaN fails the comparison and so becomes 0.
void Image::setFillAmount(float amount) { fillAmount = amount > 0 ? std::min(amount, 1.0f) : 0.0f; }

void Image::setPicture(render::Texture2D* texture, const Vector4& rect) {
    picture = texture;
    pictureRect = rect;
}

namespace {

struct Quad {
    Rect r;       // local
    AtlasSlot s;  // whole picture
    Color c;
    // A local point's texture coordinates (linear across the rectangle).
    Vector2 uv(const Vector2& p) const {
        // A rectangle with no width or height uses 0 here, which avoids dividing by zero.
        const float fx = r.width != 0 ? (p.x - r.x) / r.width : 0;
        const float fy = r.height != 0 ? (p.y - r.y) / r.height : 0;
        return {s.u0 + (s.u1 - s.u0) * fx, s.v1 + (s.v0 - s.v1) * fy};  // v0 is the top row
    }
    void tri(std::vector<UiVertex>& out, Vector2 a, Vector2 b, Vector2 d) const {
        out.push_back({a, uv(a), c, s.page});
        out.push_back({b, uv(b), c, s.page});
        out.push_back({d, uv(d), c, s.page});
    }
    void rect(std::vector<UiVertex>& out, const Rect& q) const {
        const Vector2 a = q.min(), b{q.x + q.width, q.y}, d = q.max(), e{q.x, q.y + q.height};
        tri(out, a, b, d);
        tri(out, a, d, e);
    }
};

// Where a ray from the centre at `angle` (radians, counter-clockwise from +x) leaves the rect.
Vector2 edgePoint(const Rect& r, float angle) {
    // Takes the distance to the vertical and to the horizontal sides and keeps the nearer. In a
    // 200 by 100 rectangle at 45 degrees these are about 141 and 71, so the ray leaves through the
    // top, 50 right of and 50 above the centre. An axis the ray hardly moves along is skipped.
    const Vector2 c = r.center(), d{std::cos(angle), std::sin(angle)};
    const float hw = r.width * 0.5f, hh = r.height * 0.5f;
    float t = 1e30f;
    if (std::abs(d.x) > 1e-7f) t = std::min(t, hw / std::abs(d.x));
    if (std::abs(d.y) > 1e-7f) t = std::min(t, hh / std::abs(d.y));
    return c + d * t;
}

}  // namespace

void Image::buildMesh(std::vector<UiVertex>& out, float) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Quad q;
    q.r = rt->localRect();
    q.c = color;
    const render::Texture2D* tex = picture.get();
    q.s = tex && tex->texture ? Atlas::shared().picture(*tex->texture, pictureRect) : Atlas::shared().white();
    if (!q.s.valid()) return;
    if (type == ImageType::Simple) return q.rect(out, q.r);

    // The field is public and can be set past setFillAmount, so it is limited again here.
    const float f = std::isnan(fillAmount) ? 0.0f : std::clamp(fillAmount, 0.0f, 1.0f);
    if (f <= 0) return;
    Rect part = q.r;
    switch (fillMethod) {
        case FillMethod::Horizontal:
            part.width = q.r.width * f;
            // With x -100, width 200 and a fill of 0.25 the part is 50 wide and starts at 50,
            // against the right edge.
            if (fillOrigin == 1) part.x = q.r.x + q.r.width - part.width;
            return q.rect(out, part);
        case FillMethod::Vertical:
            part.height = q.r.height * f;
            if (fillOrigin == 1) part.y = q.r.y + q.r.height - part.height;
            return q.rect(out, part);
        case FillMethod::Radial360: {
            // A full turn would start and end at the same boundary point, so the plain quad is
            // used.
            if (f >= 1) return q.rect(out, q.r);
            constexpr float kPi = 3.14159265358979f;
            const float starts[4] = {-kPi / 2, 0, kPi / 2, kPi};  // bottom, right, top, left
            const float start = starts[std::clamp(fillOrigin, 0, 3)];
            const float dir = fillClockwise ? -1.0f : 1.0f;
            const float sweep = f * 2 * kPi;
            // The boundary points: the start, every corner inside the sweep, the end.
            std::vector<Vector2> pts{edgePoint(q.r, start)};
            const Vector2 c = q.r.center();
            std::vector<float> corners;
            for (Vector2 k : {q.r.min(), Vector2{q.r.x + q.r.width, q.r.y}, q.r.max(), Vector2{q.r.x, q.r.y + q.r.height}}) {
                float a = std::atan2(k.y - c.y, k.x - c.x);
                // The turn from the start to this corner in the fill direction, brought into 0 to
                // 2 pi; adding 4 pi keeps fmod's input positive. For a square filled clockwise
                // from the bottom by a quarter, the lower left corner gives pi/4, inside the sweep
                // of pi/2, and the lower right gives 7 pi/4, outside. Without the corners the fan
                // would cut straight across them.
                float rel = std::fmod((a - start) * dir + 4 * kPi, 2 * kPi);
                if (rel > 0 && rel < sweep) corners.push_back(rel);
            }
            // The corners were visited in a fixed order, and the fan needs them in sweep order.
            std::sort(corners.begin(), corners.end());
            for (float rel : corners) pts.push_back(edgePoint(q.r, start + rel * dir));
            pts.push_back(edgePoint(q.r, start + sweep * dir));
            for (size_t i = 0; i + 1 < pts.size(); ++i) q.tri(out, c, pts[i], pts[i + 1]);
            return;
        }
    }
}

}  // namespace rt::ui
