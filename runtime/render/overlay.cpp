/*
 * Counts frames, turns the count into a text about twice a second and draws it near the top left
 * corner. frame() changes just the string; draw() compares it with the text last drawn and renders
 * a new texture when they differ, with a font that is opened on first use and shared.
 */
#include "runtime/render/overlay.h"

#include "runtime/core/log.h"
#include "runtime/render/renderer.h"
#include "runtime/render/surface.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <fmt/format.h>

namespace rt::render {

namespace {

struct Fonts {
    bool tried = false;
    TTF_Font* font = nullptr;
    int size = 0;
};

Fonts& fonts() {
    static Fonts f;
    return f;
}

TTF_Font* font(int pointSize) {
    Fonts& f = fonts();
    if (f.font && f.size == pointSize) return f.font;
    // A failed attempt is remembered, so the warning is logged once and not on each frame.
    if (f.tried && !f.font) return nullptr;
    f.tried = true;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log::warning("Overlay: no text: {}", TTF_GetError());
        return nullptr;
    }
    if (f.font) TTF_CloseFont(f.font);
    f.font = TTF_OpenFont(FpsOverlay::kFontPath, pointSize);
    f.size = pointSize;
    if (!f.font) log::warning("Overlay: font {} not opened: {}", FpsOverlay::kFontPath, TTF_GetError());
    return f.font;
}

}  // namespace

FpsOverlay::FpsOverlay() = default;
FpsOverlay::~FpsOverlay() = default;

Image FpsOverlay::renderText(const std::string& text, int pointSize) {
    Image img;
    TTF_Font* f = font(pointSize);
    if (!f || text.empty()) return img;
    return imageFromSurface(TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255}));
}

void FpsOverlay::frame(float dt) {
    ++frames_;
    elapsed_ += dt;
    if (elapsed_ >= 0.5f - 1e-4f) {  // frame times rarely add up to exactly half a second
        // 30 frames in 0.5 seconds give 60 fps.
        text_ = fmt::format("{} fps", int(std::lround(float(frames_) / elapsed_)));
        frames_ = 0;
        elapsed_ = 0;
    }
}

void FpsOverlay::draw(int sw, int sh) {
    if (!visible_) return;
    if (!texture_ || drawnText_ != text_) {
        drawnText_ = text_;
        Image img = renderText(text_, 18);
        if (img.empty()) return;
        // The renderer holds the GPU copy under the texture's id, so releasing the pointer alone
        // would leave one copy behind at each change of text.
        if (texture_) dropTexture(texture_->id);
        texture_ = makeTexture(std::move(img), false, "fps");
    }
    const Image& img = texture_->image;
    drawScreenTexture(*texture_, 8, 8, float(img.width), float(img.height), sw, sh);
}

}  // namespace rt::render
