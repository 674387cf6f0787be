/*
 * Turns names and files into shared, read-only textures. textureNamed generates or decodes a
 * picture, wraps it with makeTexture and caches it by name; patternTexture maps its enum onto the
 * generated names. Texture2D assets load through the data module instead and bypass this cache.
 */
#include "runtime/render/texture.h"

#include "runtime/core/content.h"
#include "runtime/core/log.h"
#include "runtime/data/assets.h"

#include <atomic>
#include <map>

namespace rt::render {

namespace {

// Built on first use, so a lookup during static initialisation still finds a constructed map.
std::map<std::string, std::shared_ptr<const Texture>, std::less<>>& cache() {
    static std::map<std::string, std::shared_ptr<const Texture>, std::less<>> c;
    return c;
}

Image generated(std::string_view kind, bool& known) {
    known = true;
    if (kind == "white") return makeSolidImage(Color{1, 1, 1, 1});
    if (kind == "checker") return makeCheckerImage(64, 8, Color{1, 1, 1, 1}, Color{0.55f, 0.55f, 0.55f, 1});
    if (kind == "dot") return makeDotImage(32);
    known = false;
    return makeSolidImage(Color{1, 1, 1, 1});
}

std::unique_ptr<Asset> loadTextureAsset(const std::string& file, std::string& error) {
    Image img;
    if (!loadPng(file, img, error)) return nullptr;
    auto asset = std::make_unique<Texture2D>();
    asset->texture = makeTexture(std::move(img), true, file);
    return asset;
}

const data::AssetLoaderRegistrar kTextureLoader{Texture2D::kAssetType, loadTextureAsset};

}  // namespace

Texture2D* Texture2D::load(const std::string& path) {
    std::string error;
    Texture2D* t = data::loadAsset<Texture2D>(path, &error);
    if (!t) log::error("Texture not loaded: {}", error);
    return t;
}

std::shared_ptr<const Texture> patternTexture(TexturePattern p) {
    switch (p) {
        case TexturePattern::Checker: return textureNamed("generated:checker");
        case TexturePattern::Dot: return textureNamed("generated:dot");
        case TexturePattern::None: break;
    }
    return textureNamed("generated:white");
}

std::shared_ptr<const Texture> makeTexture(Image image, bool repeat, std::string name) {
    // Ids start at 1 and are not reused, so a picture loaded again after clearTextureCache gets a
    // new id.
    static std::atomic<uint64_t> next{1};
    auto t = std::make_shared<Texture>();
    t->id = next++;
    t->name = std::move(name);
    t->image = std::move(image);
    t->repeat = repeat;
    return t;
}

std::shared_ptr<const Texture> textureNamed(const std::string& name) {
    auto& c = cache();
    if (auto it = c.find(name); it != c.end()) return it->second;
    Image img;
    constexpr std::string_view kGenerated = "generated:";
    if (name.empty()) {
        img = makeSolidImage(Color{1, 1, 1, 1});
    } else if (name.starts_with(kGenerated)) {
        bool known = false;
        // Dropping the 10-character prefix leaves the kind: "generated:dot" becomes "dot". An
        // unknown kind still returns white, with `known` false so the error is logged.
        img = generated(std::string_view(name).substr(kGenerated.size()), known);
        if (!known) log::error("Texture '{}' is not one of the generated textures (white, checker, dot)", name);
    } else {
        std::string path = contentPath(name);
        std::string error;
        if (!loadPng(path, img, error)) {
            log::error("Texture not loaded: {}: {}", path, error);
            img = makeSolidImage(Color{1, 1, 1, 1});
        }
    }
    auto t = makeTexture(std::move(img), true, name);
    // White fallbacks are cached too, so a missing file is logged once and not retried until the
    // cache is cleared.
    c.emplace(name, t);
    return t;
}

// Releases only the cache's references: textures held elsewhere stay alive, while the next lookup
// of the same name makes a separate one.
void clearTextureCache() { cache().clear(); }

}  // namespace rt::render
