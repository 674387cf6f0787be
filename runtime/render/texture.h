#pragma once
// Textures: PNG files that scenes reference as assets ({"asset": "textures/wall.png"}), and
// generated ones ("generated:white", "generated:checker", "generated:dot"). The picture stays on
// the CPU so that the GPU copy can be made again after the graphics context is lost.

#include "runtime/core/asset.h"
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

// A PNG texture as an asset: a file that cannot be read is refused when the scene loads, with the
// file and the place of the reference.
class Texture2D final : public Asset {
public:
    static constexpr const char* kAssetType = "Texture2D";
    std::shared_ptr<const Texture> texture;

    // The texture at a path under the content folder, loaded once per runtime; null (and a
    // logged error) when the file cannot be read.
    static Texture2D* load(const std::string& path);
};

enum class TexturePattern { None, Checker, Dot };
// The generated texture of a pattern (None: plain white).
std::shared_ptr<const Texture> patternTexture(TexturePattern pattern);

// The shared texture of that name. A file that cannot be read is reported once, with its path
// and the reason, and reads as white.
std::shared_ptr<const Texture> textureNamed(const std::string& name);
std::shared_ptr<const Texture> makeTexture(Image image, bool repeat = true, std::string name = {});
// Forgets the textures read from files (a fresh runtime reads them again).
void clearTextureCache();

}  // namespace rt::render
