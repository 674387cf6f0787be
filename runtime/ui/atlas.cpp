/*
 * Packs images into RGBA pages on the CPU and hands back texture coordinates, with a cache of
 * rasterised glyphs on top. A glyph or picture request looks in its cache first; on a miss the
 * pixels are cut or rendered, placed on a shelf of a page, and that page is marked dirty.
 * Uploading waits until pageTexture() is asked for the page, so many additions cost one new
 * texture. Slots keep their place because pages never grow or repack, but clear() makes all of
 * them stale. Opened fonts live in a separate cache that clear() leaves alone.
 */
#include "runtime/ui/atlas.h"

#include "runtime/core/fresh_runtime.h"
#include "runtime/core/log.h"
#include "runtime/data/assets.h"
#include "runtime/render/renderer.h"
#include "runtime/render/surface.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace rt::ui {

namespace {
constexpr int kPageSize = 1024;
constexpr int kPad = 1;  // each entry is bordered by a copy of its edge pixels
}  // namespace

struct Atlas::Impl {
    struct Page {
        render::Image image;
        // Entries fill a shelf from left to right: shelfY is its top, shelfH the tallest entry so
        // far, cursorX the next free column.
        int shelfY = 0, shelfH = 0, cursorX = 0;
        bool dirty = true;
        std::shared_ptr<const render::Texture> texture;
    };
    std::vector<Page> pages;
    // Keyed by texture id and the clamped x, y, w, h.
    std::map<std::tuple<uint64_t, int, int, int, int>, AtlasSlot> pictures;
    AtlasSlot white;

    // Finds room for a w × h cell, moving to a new shelf when the current one is too narrow. On a
    // 1024 page, a 600 × 50 cell lands at (0, 0); a 500 × 30 one would reach 1100, so it opens a
    // shelf at (0, 50). On false, x and y are untouched.
    bool place(Page& p, int w, int h, int& x, int& y) {
        const int W = p.image.width, H = p.image.height;
        if (p.cursorX + w > W) {
            p.shelfY += p.shelfH;
            p.shelfH = 0;
            p.cursorX = 0;
        }
        if (w > W || p.shelfY + h > H) return false;
        x = p.cursorX;
        y = p.shelfY;
        p.cursorX += w;
        p.shelfH = std::max(p.shelfH, h);
        return true;
    }

    AtlasSlot add(const render::Image& img) {
        if (img.empty()) return {};
        const int w = img.width + 2 * kPad, h = img.height + 2 * kPad;
        int page = -1, x = 0, y = 0;
        // Only pages of the standard width are tried, and the first with room wins.
        for (size_t i = 0; i < pages.size() && page < 0; ++i)
            if (pages[i].image.width == kPageSize && place(pages[i], w, h, x, y)) page = int(i);
        if (page < 0) {
            Page p;
            // At least as large as the bordered entry, so the place() below cannot fail. A 2000 ×
            // 100 picture gets a 2002 × 1024 page, which the width test above then keeps from
            // later entries.
            p.image.width = std::max(kPageSize, w);
            p.image.height = std::max(kPageSize, h);
            p.image.rgba.assign(size_t(p.image.width) * size_t(p.image.height) * 4, 0);
            pages.push_back(std::move(p));
            page = int(pages.size()) - 1;
            place(pages.back(), w, h, x, y);
        }
        Page& p = pages[size_t(page)];
        for (int yy = 0; yy < h; ++yy) {
            // Clamping repeats the edge pixels into the border, so filtered sampling at an edge
            // does not blend in a neighbour. For an image 2 pixels wide, xx 0 to 3 reads columns
            // 0, 0, 1, 1.
            const int sy = std::clamp(yy - kPad, 0, img.height - 1);
            for (int xx = 0; xx < w; ++xx) {
                const int sx = std::clamp(xx - kPad, 0, img.width - 1);
                std::copy_n(img.pixel(sx, sy), 4, p.image.pixel(x + xx, y + yy));
            }
        }
        p.dirty = true;
        // The coordinates leave out the border and are fractions of this page's own size, which
        // may exceed kPageSize.
        const float W = float(p.image.width), H = float(p.image.height);
        return AtlasSlot{page, float(x + kPad) / W, float(y + kPad) / H, float(x + kPad + img.width) / W,
                         float(y + kPad + img.height) / H};
    }
};

Atlas::Atlas() : impl_(std::make_unique<Impl>()) {}
Atlas::~Atlas() = default;

Atlas& Atlas::shared() {
    static Atlas a;
    return a;
}

AtlasSlot Atlas::white() {
    if (!impl_->white.valid()) {
        // Two pixels wide, so the inset below runs from one pixel centre to the other: placed at
        // column 0, the cell spans 1 to 3 and the slot 1.5 to 2.5, all white.
        render::Image img = render::makeSolidImage(Color{1, 1, 1, 1}, 2);
        AtlasSlot s = impl_->add(img);
        // Sample the middle of the white cell only.
        const float du = (s.u1 - s.u0) * 0.25f, dv = (s.v1 - s.v0) * 0.25f;
        impl_->white = AtlasSlot{s.page, s.u0 + du, s.v0 + dv, s.u1 - du, s.v1 - dv};
    }
    return impl_->white;
}

AtlasSlot Atlas::picture(const render::Texture& tex, const Vector4& r) {
    const render::Image& src = tex.image;
    if (src.empty()) return white();
    int x = int(r.x), y = int(r.y), w = int(r.z), h = int(r.w);
    // A width or height that is not positive selects the whole picture, whatever x and y say.
    if (w <= 0 || h <= 0) x = 0, y = 0, w = src.width, h = src.height;
    // The corner is clamped first because the size limits depend on it: in a picture 100 wide, x
    // 90 with w 30 becomes w 10. The key is built afterwards, so rectangles that clamp alike share
    // one slot.
    x = std::clamp(x, 0, src.width - 1);
    y = std::clamp(y, 0, src.height - 1);
    w = std::clamp(w, 1, src.width - x);
    h = std::clamp(h, 1, src.height - y);
    auto key = std::make_tuple(tex.id, x, y, w, h);
    if (auto it = impl_->pictures.find(key); it != impl_->pictures.end()) return it->second;
    render::Image cut;
    cut.width = w;
    cut.height = h;
    cut.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int yy = 0; yy < h; ++yy) std::copy_n(src.pixel(x, y + yy), size_t(w) * 4, cut.pixel(0, yy));
    AtlasSlot s = impl_->add(cut);
    impl_->pictures[key] = s;
    return s;
}

AtlasSlot Atlas::add(const render::Image& image) { return impl_->add(image); }

int Atlas::pageCount() const { return int(impl_->pages.size()); }

std::shared_ptr<const render::Texture> Atlas::pageTexture(int page) {
    if (page < 0 || page >= int(impl_->pages.size())) return nullptr;
    auto& p = impl_->pages[size_t(page)];
    if (p.dirty || !p.texture) {
        // The old texture is dropped by id before its replacement is made, so callers should ask
        // again for each draw rather than keep the pointer.
        if (p.texture) render::dropTexture(p.texture->id);
        p.texture = render::makeTexture(p.image, false, "ui atlas");
        p.dirty = false;
    }
    return p.texture;
}

// ---- fonts and glyphs -------------------------------------------------------------------------

namespace {

struct FontKey {
    std::string file;
    int size;
    int style;
    bool operator<(const FontKey& o) const { return std::tie(file, size, style) < std::tie(o.file, o.size, o.style); }
};

struct GlyphKey {
    const void* font;
    uint32_t cp;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    // The multiplication spreads neighbouring code points over the whole hash before they are
    // mixed with the font pointer.
    size_t operator()(const GlyphKey& k) const { return std::hash<const void*>()(k.font) ^ (size_t(k.cp) * 0x9E3779B97F4A7C15ull); }
};

struct FontCache {
    // Holds null for a font that did not open, so that it is not tried again at that size and
    // style.
    std::map<FontKey, TTF_Font*> fonts;
    std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> glyphs;
    // Files already reported, so each is logged once however many sizes and styles are asked for.
    std::vector<std::string> failed;
    bool ttfFailed = false;
};

FontCache& cache() {
    static FontCache c;
    return c;
}

// Starts SDL_ttf on first use. A failure is remembered: it is logged once and later calls return
// false at once.
bool ttfReady() {
    FontCache& c = cache();
    if (c.ttfFailed) return false;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log::warning("UI: no text: {}", TTF_GetError());
        c.ttfFailed = true;
        return false;
    }
    return true;
}

// A font asset has a single file, so its bold and italic must be synthesised; the bundled font has
// a real face for each style.
std::string faceFile(const Font* font, int style, bool& synthetic) {
    synthetic = false;
    if (font) {
        synthetic = style != 0;
        return font->file;
    }
    switch (style) {
        case kStyleBold: return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
        case kStyleItalic: return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
        case kStyleBold | kStyleItalic: return "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
        default: return kDefaultFontFile;
    }
}

TTF_Font* openFont(const Font* font, int size, int style) {
    if (!ttfReady()) return nullptr;
    size = std::clamp(size, 1, 512);
    bool synthetic = false;
    std::string file = faceFile(font, style, synthetic);
    // Style is part of the key because TTF_SetFontStyle changes the handle itself; each style
    // needs its own.
    FontKey key{file, size, style};
    FontCache& c = cache();
    if (auto it = c.fonts.find(key); it != c.fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(file.c_str(), size);
    if (!f && std::find(c.failed.begin(), c.failed.end(), file) == c.failed.end()) {
        c.failed.push_back(file);
        log::error("UI: font {} not opened: {}", file, TTF_GetError());
    }
    if (f && synthetic)
        TTF_SetFontStyle(f, ((style & kStyleBold) ? TTF_STYLE_BOLD : 0) | ((style & kStyleItalic) ? TTF_STYLE_ITALIC : 0));
    c.fonts[key] = f;
    return f;
}

std::unique_ptr<Asset> loadFontAsset(const std::string& file, std::string& error) {
    if (!ttfReady()) {
        error = "no font renderer";
        return nullptr;
    }
    // Opened only to prove that the file is usable; the size does not matter, since the asset
    // keeps just the path and openFont() opens it again at the sizes drawn.
    TTF_Font* f = TTF_OpenFont(file.c_str(), 12);
    if (!f) {
        error = TTF_GetError();
        return nullptr;
    }
    TTF_CloseFont(f);
    auto font = std::make_unique<Font>();
    font->file = file;
    return font;
}

const data::AssetLoaderRegistrar kFontLoader{Font::kAssetType, loadFontAsset};

void forgetAll() {
    Atlas::shared().clear();
}
FreshRuntimeRegistrar clearOnHost{&forgetAll};

}  // namespace

void Atlas::clear() {
    // No GPU call here: a fresh runtime may have no context; old copies go with the context.
    impl_ = std::make_unique<Impl>();
    // Glyphs hold slots into the discarded pages, so they must go together with them.
    cache().glyphs.clear();
}

FontMetrics fontMetrics(const Font* font, int pixelSize, int style) {
    FontMetrics m;
    TTF_Font* f = openFont(font, pixelSize, style);
    if (!f) return m;
    m.height = float(TTF_FontHeight(f));
    m.ascent = float(TTF_FontAscent(f));
    m.lineSkip = float(TTF_FontLineSkip(f));
    m.ok = true;
    return m;
}

// The reference points into the cache: later insertions leave it valid, clear() does not.
const Glyph& glyph(const Font* font, int pixelSize, int style, uint32_t cp) {
    static const Glyph kNone{};
    TTF_Font* f = openFont(font, pixelSize, style);
    if (!f) return kNone;
    FontCache& c = cache();
    // The handle already stands for file, size and style, so the code point is all that is added.
    GlyphKey key{f, cp};
    if (auto it = c.glyphs.find(key); it != c.glyphs.end()) return it->second;
    Glyph g;
    uint32_t shown = cp;
    // Falls back to U+FFFD, then to a question mark. The result is still cached under the
    // character asked for.
    if (!TTF_GlyphIsProvided32(f, shown)) shown = TTF_GlyphIsProvided32(f, 0xFFFD) ? 0xFFFD : '?';
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(f, shown, &minx, &maxx, &miny, &maxy, &advance) == 0) g.advance = float(advance);
    // Blank glyphs keep an invalid slot and zero size but still have their advance, so text moves
    // on past them.
    if (shown != ' ' && shown != '\t' && maxx > minx) {
        render::Image img = render::imageFromSurface(TTF_RenderGlyph32_Blended(f, shown, SDL_Color{255, 255, 255, 255}));
        if (!img.empty()) {
            g.width = float(img.width);
            g.height = float(img.height);
            g.slot = Atlas::shared().add(img);
        }
    }
    return c.glyphs.emplace(key, g).first->second;
}

}  // namespace rt::ui
