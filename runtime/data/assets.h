#pragma once
// Assets referenced from authored files by path ({"asset": "sounds/pistol_shot.wav"}). Each
// module that owns an asset type registers how to load it; every path is loaded once per type
// and kept until the caches are cleared (each fresh runtime clears them).

#include "runtime/core/asset.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rt::data {

// Loads the file at `file` (a path on disk); on failure returns null and says why in `error`.
using AssetLoader = std::function<std::unique_ptr<Asset>(const std::string& file, std::string& error)>;

// `type` is the asset type's name (`kAssetType`, e.g. "AudioClip"). A later registration for
// the same type replaces the earlier one.
void registerAssetLoader(std::string type, AssetLoader loader);
bool hasAssetLoader(std::string_view type);

// The asset of `type` at `path` (relative to the content folder), loaded on first use. Null
// when it cannot be loaded; `error` then says why.
Asset* loadAsset(std::string_view type, const std::string& path, std::string* error = nullptr);
template <class T> T* loadAsset(const std::string& path, std::string* error = nullptr) {
    return dynamic_cast<T*>(loadAsset(T::kAssetType, path, error));
}

// Unloads every cached asset; references to them read as none afterwards.
void clearAssetCache();

// For static registration beside an asset type: `static rt::data::AssetLoaderRegistrar r{"AudioClip", load};`
struct AssetLoaderRegistrar {
    AssetLoaderRegistrar(const char* type, AssetLoader loader);
};

}  // namespace rt::data
