#pragma once
// SDL surfaces (text rasterised by SDL_ttf) as RGBA pictures.

#include "runtime/render/image.h"

struct SDL_Surface;

namespace rt::render {

// Takes `surface` (which may be null) and frees it. Blended text comes as ARGB8888 with a padded
// pitch; the picture holds R, G, B, A bytes row by row.
Image imageFromSurface(SDL_Surface* surface);

}  // namespace rt::render
