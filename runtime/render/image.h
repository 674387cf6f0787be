#pragma once
// Pictures on the CPU: RGBA8 rows from the top, read from and written to PNG through libpng, or
// generated (solid, checker, soft dot).

#include "runtime/math/math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rt::render {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width × height × 4, first row at the top

    bool empty() const { return width <= 0 || height <= 0; }
    const uint8_t* pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    uint8_t* pixel(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// False with the reason in `error` (missing file, not a PNG, damaged data).
bool loadPng(const std::string& path, Image& out, std::string& error);
bool savePng(const std::string& path, const Image& image, std::string& error);

Image makeSolidImage(const Color& color, int size = 1);
Image makeCheckerImage(int size, int cells, const Color& a, const Color& b);
// White with alpha falling from the centre to the rim: the particle sprite.
Image makeDotImage(int size);

}  // namespace rt::render
