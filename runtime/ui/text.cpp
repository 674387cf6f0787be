/*
 * Turns a string into positioned glyph quads and then into triangles. A layout pass parses the
 * markup into runs, measures one item per character in canvas units, breaks the items into lines
 * and places each line by the alignment. Its quads and extent are kept together with the inputs
 * they came from, so mesh building and size queries both go through the same pass and reuse its
 * result while those inputs match. The text's own colour is applied only when the mesh is built,
 * so a colour change needs no new layout.
 */
#include "runtime/ui/text.h"

#include "runtime/core/game_object.h"
#include "runtime/ui/markup.h"

#include <algorithm>
#include <cmath>

namespace rt::ui {

RT_ENUM(TextAnchor, {"UpperLeft", TextAnchor::UpperLeft}, {"UpperCenter", TextAnchor::UpperCenter},
        {"UpperRight", TextAnchor::UpperRight}, {"MiddleLeft", TextAnchor::MiddleLeft},
        {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
        {"LowerLeft", TextAnchor::LowerLeft}, {"LowerCenter", TextAnchor::LowerCenter},
        {"LowerRight", TextAnchor::LowerRight});
RT_ENUM(TextStyle, {"Normal", TextStyle::Normal}, {"Bold", TextStyle::Bold}, {"Italic", TextStyle::Italic},
        {"BoldItalic", TextStyle::BoldItalic});

// The casts for color and raycastTarget are needed because both are inherited: a pointer to such a
// member has the base class's type, not Text's.
RT_COMPONENT_NAMED(Text, "Text") {
    t.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("fontStyle", &Text::fontStyle)
        .field("alignment", &Text::alignment)
        .field("wrap", &Text::wrap)
        .field("richText", &Text::richText)
        .field("lineSpacing", &Text::lineSpacing)
        .field("font", &Text::font)
        .field("color", static_cast<Color Text::*>(&Text::color))
        .field("raycastTarget", static_cast<bool Text::*>(&Text::raycastTarget));
}

namespace {

// One laid-out character. Measures are already scaled per run, so runs of different sizes can be
// added up on one line.
struct Item {
    char32_t cp;
    const Glyph* g;
    float advance, ascent, lineSkip, cellH;  // canvas units
    float scale;                             // units per pixel
    std::optional<Color> color;
};

}  // namespace

void Text::layout(float scale) {
    RectTransform* rt = rectTransform();
    const Rect box = rt ? rt->localRect() : Rect{};
    const Font* f = font.get();
    // The index is shifted by one so that 0 is left to mean no font asset.
    const uint64_t fontKey = f ? f->id().index + 1 : 0;
    // Any input that affects glyph choice or placement has to be compared here and stored below,
    // or a change to it would leave old quads on screen.
    if (laidText_ == text && laidSize_ == fontSize && laidStyle_ == int(fontStyle) && laidAlign_ == int(alignment) &&
        laidWrap_ == wrap && laidRich_ == richText && laidSpacing_ == lineSpacing && laidScale_ == scale &&
        laidRect_ == box.size() && laidFont_ == fontKey)
        return;
    laidText_ = text, laidSize_ = fontSize, laidStyle_ = int(fontStyle), laidAlign_ = int(alignment);
    laidWrap_ = wrap, laidRich_ = richText, laidSpacing_ = lineSpacing, laidScale_ = scale;
    laidRect_ = box.size(), laidFont_ = fontKey;
    ++layouts_;
    quads_.clear();
    extent_ = Vector2(0);

    // A zero, negative, infinite or NaN scale falls back to 1, which keeps the pixel size below
    // computable.
    const float s = scale > 0 && std::isfinite(scale) ? scale : 1.0f;
    const int baseStyle = int(fontStyle);
    std::vector<Item> items;
    items.reserve(text.size());
    for (const TextRun& run : parseMarkup(text, richText)) {
        const float units = run.size > 0 ? run.size : float(fontSize);
        // Glyphs are rasterised at a whole pixel size and scaled back by k. Size 14 at scale 1.5
        // gives px 21 and k = 14/21, so the text still measures 14 units. When the clamp to 512
        // applies, k grows and the size on the canvas is kept.
        const int px = std::clamp(int(std::lround(units * s)), 1, 512);
        // The style numbers combine as bits: Bold (1) with an italic run (2) gives 3, BoldItalic.
        // A run can add to the base style but not remove from it.
        const int style = baseStyle | run.style;
        const FontMetrics m = fontMetrics(f, px, style);
        if (!m.ok) return;
        const float k = units / float(px);  // canvas units per rasterised pixel
        for (char32_t cp : run.text) {
            // A newline borrows the space glyph and gets no advance. It stays in the list because
            // its ascent and line skip give an empty line its height.
            const Glyph& g = cp == U'\n' ? glyph(f, px, style, U' ') : glyph(f, px, style, uint32_t(cp));
            items.push_back({cp, &g, cp == U'\n' ? 0 : g.advance * k, m.ascent * k, m.lineSkip * k * lineSpacing,
                             m.height * k, k, run.color});
        }
    }

    // Lines: [begin, end) ranges, wrapped at spaces inside the width.
    struct Line {
        size_t begin, end;
        float width = 0, ascent = 0, skip = 0;
    };
    std::vector<Line> lines;
    const float maxW = box.width;
    size_t begin = 0;
    float width = 0;
    size_t lastSpace = SIZE_MAX;
    // Closes the line [begin, end) and starts the next at `next`. Breaks at a space or newline
    // pass end + 1 to drop that character; a cut inside a word passes end itself, so nothing is
    // lost.
    auto finish = [&](size_t end, size_t next) {
        Line l{begin, end};
        for (size_t i = begin; i < end; ++i) l.width += items[i].advance;
        // Trailing spaces take no room.
        for (size_t i = end; i > begin && items[i - 1].cp == U' '; --i) l.width -= items[i - 1].advance;
        // An empty line still looks at one item, the newline that ended it, to get its height.
        for (size_t i = begin; i < std::max(end, begin + 1) && i < items.size(); ++i)
            l.ascent = std::max(l.ascent, items[i].ascent), l.skip = std::max(l.skip, items[i].lineSkip);
        if (l.skip == 0 && !items.empty()) l.skip = items[std::min(begin, items.size() - 1)].lineSkip;
        lines.push_back(l);
        begin = next;
        width = 0;
        lastSpace = SIZE_MAX;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (it.cp == U'\n') {
            finish(i, i + 1);
            continue;
        }
        // A space never starts a wrap; it may hang over the edge. The i > begin test keeps at
        // least one character per line, so a very narrow box still makes progress.
        if (wrap && maxW > 0 && width + it.advance > maxW && i > begin && it.cp != U' ') {
            if (lastSpace != SIZE_MAX && lastSpace > begin) {
                finish(lastSpace, lastSpace + 1);
                // The characters after the break move to the new line, so their width is counted
                // again. With advances of 20 and a width of 100, "aaa bbb" breaks at the second b:
                // the first b gives 20, and the current one then makes it 40.
                for (size_t k = begin; k < i; ++k) width += items[k].advance;
            } else {
                finish(i, i);
            }
        }
        if (it.cp == U' ') lastSpace = i;
        width += it.advance;
    }
    // Empty text still gets one line, of no height. A single newline at the very end adds no
    // further line.
    if (begin < items.size() || lines.empty()) finish(items.size(), items.size());

    float total = 0;
    for (const Line& l : lines) total += l.skip, extent_.x = std::max(extent_.x, l.width);
    extent_.y = total;
    const int a = int(alignment);
    // Relies on the enum's order, three columns per row: MiddleRight is 5, so h = 2 and v = 1.
    const int h = a % 3, v = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    // Y points up and lines are stacked downwards from top. In a box from 0 to 100 with 40 units
    // of text, top is 100, 70 or 40 for upper, middle and lower.
    float top = box.y + box.height;
    if (v == 1) top = box.y + box.height * 0.5f + total * 0.5f;
    if (v == 2) top = box.y + total;
    for (const Line& l : lines) {
        float x = box.x;
        if (h == 1) x = box.x + (box.width - l.width) * 0.5f;
        if (h == 2) x = box.x + box.width - l.width;
        const float baseline = top - l.ascent;
        for (size_t i = l.begin; i < l.end; ++i) {
            const Item& it = items[i];
            // A glyph without an atlas slot draws nothing, but the pen still advances past it.
            if (it.g->slot.valid()) {
                const float w = it.g->width * it.scale, hh = it.g->height * it.scale;
                // Each cell hangs from its own run's ascent above the shared baseline, so large
                // and small runs on a line stand on the same baseline.
                const float cellTop = baseline + it.ascent;
                quads_.push_back({Rect{x, cellTop - hh, w, hh}, it.g->slot, it.color.value_or(Color{}), it.color.has_value()});
            }
            x += it.advance;
        }
        top -= l.skip;
    }
}

// Uses the scale of the last layout, or 1 before the first, so a size query doesn't force a new
// layout at another scale.
Vector2 Text::laidOutSize() {
    layout(laidScale_ > 0 ? laidScale_ : 1.0f);
    return extent_;
}

void Text::buildMesh(std::vector<UiVertex>& out, float scale) {
    layout(scale);
    for (const Quad& q : quads_) {
        // A tagged run keeps its own red, green and blue but multiplies the alphas, so fading the
        // text fades tagged runs too: 0.5 on 0.5 gives 0.25.
        Color c = q.own ? Color{q.color.r, q.color.g, q.color.b, q.color.a * color.a} : color;
        // Corners run counter-clockwise from the lower left: a, b, d, e. The lower edge takes v1
        // and the upper edge v0, as Y points up here.
        const Vector2 a = q.r.min(), b{q.r.x + q.r.width, q.r.y}, d = q.r.max(), e{q.r.x, q.r.y + q.r.height};
        const AtlasSlot& s = q.s;
        out.push_back({a, {s.u0, s.v1}, c, s.page});
        out.push_back({b, {s.u1, s.v1}, c, s.page});
        out.push_back({d, {s.u1, s.v0}, c, s.page});
        out.push_back({a, {s.u0, s.v1}, c, s.page});
        out.push_back({d, {s.u1, s.v0}, c, s.page});
        out.push_back({e, {s.u0, s.v0}, c, s.page});
    }
}

}  // namespace rt::ui
