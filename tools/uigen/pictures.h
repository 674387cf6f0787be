#pragma once
// The game's UI pictures as recipes: crosshairs, hit marker, health bar, radar disc and markers,
// button frames and icons, drawn white (tinted by the image colour) with soft edges. The uigen
// tool writes each one to content/ui/<name>.png; a test keeps the files in step with the recipes.

#include "runtime/render/image.h"

#include <span>

namespace uigen {

struct Picture {
    const char* name;  // under content/ui, without ".png"
    int width, height;
    // Coverage 0..1 at a point in pixels from the top left (the pixel centre is x + 0.5).
    float (*shape)(float x, float y);
};

std::span<const Picture> pictures();
// The picture drawn: white with the shape's coverage as alpha, 4 × 4 samples a pixel.
rt::render::Image draw(const Picture& p);

}  // namespace uigen
