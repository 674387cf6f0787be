#pragma once
// Textures by name: a PNG file under the content folder ("textures/wall.png") or a generated one
// ("generated:white", "generated:checker", "generated:dot"). The picture stays on the CPU so that
// the GPU copy can be made again after the graphics context is lost.

#include "runtime/render/image.h"

#include <memory>
#include <string>

namespace rt::render {

struct Texture {
    uint64_t id = 0;
    std::string name;
    Image image;
    bool repeat = true;  // wrap mode: tiled, or clamped at the edges (sprites, text)
};

// The shared texture of that name. A file that cannot be read is reported once, with its path
// and the reason, and reads as white.
std::shared_ptr<const Texture> textureNamed(const std::string& name);
std::shared_ptr<const Texture> makeTexture(Image image, bool repeat = true, std::string name = {});
// Forgets the textures read from files (a fresh runtime reads them again).
void clearTextureCache();

}  // namespace rt::render
