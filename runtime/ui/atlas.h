#pragma once
// Every picture and glyph the UI draws is copied once into shared atlas pages, so that a whole
// canvas usually goes to the GPU in one draw call. Pages are 1024 × 1024 (a bigger picture gets
// a page of its own); a page's texture is made again only when something was added to it.
// Glyphs are rasterised with SDL2_ttf when first drawn and kept for the run.

#include "runtime/core/asset.h"
#include "runtime/math/math.h"
#include "runtime/render/image.h"
#include "runtime/render/texture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rt::ui {

struct AtlasSlot {
    int page = -1;  // -1: nothing to draw
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // v0 at the top row
    bool valid() const { return page >= 0; }
};

class Atlas {
public:
    static Atlas& shared();

    // The 1 × 1 white used by plain rectangles.
    AtlasSlot white();
    // A texture's picture, or its sub-rectangle in pixels from the top left (x, y, w, h; all
    // zero for the whole picture), placed once per texture and rectangle.
    AtlasSlot picture(const render::Texture& texture, const Vector4& pixelRect = Vector4(0));
    AtlasSlot add(const render::Image& image);

    int pageCount() const;
    // The page's texture for drawing, made again after additions.
    std::shared_ptr<const render::Texture> pageTexture(int page);
    // Forgets every page and glyph (a fresh runtime).
    void clear();

    struct Impl;
    Atlas();
    ~Atlas();

private:
    std::unique_ptr<Impl> impl_;
};

// A TrueType font file as an asset ({"asset": "fonts/Title.ttf"}); a file that cannot be opened
// is refused when the scene loads, with its path.
class Font final : public Asset {
public:
    static constexpr const char* kAssetType = "Font";
    std::string file;  // on disk
};

enum FontStyle : int { kStyleNormal = 0, kStyleBold = 1, kStyleItalic = 2 };

struct Glyph {
    AtlasSlot slot;     // invalid for blank glyphs (spaces)
    float width = 0;    // of the rasterised cell, in pixels
    float height = 0;
    float advance = 0;
};

struct FontMetrics {
    float height = 0, ascent = 0, lineSkip = 0;
    bool ok = false;
};

// The bundled font (DejaVu Sans, with its bold and oblique faces).
constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Glyphs of `font` (null: the bundled one) at `pixelSize` pixels in a style. A missing character
// reads as the font's replacement glyph.
const Glyph& glyph(const Font* font, int pixelSize, int style, uint32_t codepoint);
FontMetrics fontMetrics(const Font* font, int pixelSize, int style);

}  // namespace rt::ui
