/*
 * Copies an SDL surface into a tightly packed Image and frees the surface on every path; a null or
 * unconvertible one gives a default Image.
 */
#include "runtime/render/surface.h"

#include <SDL.h>

#include <algorithm>

namespace rt::render {

Image imageFromSurface(SDL_Surface* src) {
    Image img;
    if (!src) return img;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R, G, B, A
    SDL_FreeSurface(src);
    if (!s) return img;
    img.width = s->w;
    img.height = s->h;
    img.rgba.resize(size_t(s->w) * size_t(s->h) * 4);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // Rows start `pitch` bytes apart, which can exceed w * 4, so copying row by row keeps
        // padding out.
        const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
        std::copy_n(row, size_t(s->w) * 4, &img.rgba[size_t(y) * size_t(s->w) * 4]);
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return img;
}

}  // namespace rt::render
