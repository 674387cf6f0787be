/*
 * Reads and writes PNG files through libpng's simplified API and generates solid, checker and dot
 * pictures. Pixels are 8-bit RGBA throughout, four bytes each, with rows packed without gaps. The
 * generators start from a solid picture and then change single pixels.
 */
#include "runtime/render/image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rt::render {

namespace {

uint8_t toByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

bool loadPng(const std::string& path, Image& out, std::string& error) {
    png_image img;
    // libpng requires the structure zeroed, with the version set, before its first call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        error = img.message;
        png_image_free(&img);
        return false;
    }
    // Set between the two read calls, this makes libpng convert whatever the file holds to RGBA,
    // and PNG_IMAGE_SIZE depends on it.
    img.format = PNG_FORMAT_RGBA;
    Image result;
    result.width = int(img.width);
    result.height = int(img.height);
    result.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, result.rgba.data(), 0, nullptr)) {
        error = img.message;
        png_image_free(&img);
        return false;
    }
    // Assigned only after a full read, so a failure leaves the caller's picture as it was.
    out = std::move(result);
    return true;
}

bool savePng(const std::string& path, const Image& image, std::string& error) {
    // The writer takes the byte count from width and height alone, so a shorter buffer would be
    // read past its end.
    if (image.empty() || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        error = "the picture is empty";
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(image.width);
    img.height = png_uint_32(image.height);
    img.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&img, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        error = img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

Image makeSolidImage(const Color& c, int size) {
    Image img{size, size, {}};
    img.rgba.resize(size_t(size) * size_t(size) * 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = toByte(c.r);
        img.rgba[i + 1] = toByte(c.g);
        img.rgba[i + 2] = toByte(c.b);
        img.rgba[i + 3] = toByte(c.a);
    }
    return img;
}

Image makeCheckerImage(int size, int cells, const Color& a, const Color& b) {
    Image img = makeSolidImage(a, size);
    cells = std::max(cells, 1);
    // Whole division: size 64 with 8 cells gives 8 pixels each, and the minimum of 1 avoids
    // dividing by zero below when cells outnumber pixels.
    int cell = std::max(size / cells, 1);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (((x / cell) + (y / cell)) % 2 == 0) continue;
            uint8_t* p = img.pixel(x, y);
            p[0] = toByte(b.r);
            p[1] = toByte(b.g);
            p[2] = toByte(b.b);
            p[3] = toByte(b.a);
        }
    }
    return img;
}

Image makeDotImage(int size) {
    Image img = makeSolidImage(Color{1, 1, 1, 1}, size);
    float r = float(size) * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's centre. At size 4, pixel (1, 1) has d of about 0.35 and
            // gets alpha 182, while the corner lies beyond 1 and gets 0.
            float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r) / r;
            float a = std::clamp(1 - d, 0.0f, 1.0f);
            img.pixel(x, y)[3] = toByte(a * a * (3 - 2 * a));
        }
    }
    return img;
}

}  // namespace rt::render
