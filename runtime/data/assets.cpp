/*
 * Keeps one process-wide table of loader functions by asset type and one cache that owns what they
 * produced. A load resolves the path against the content folder, looks in the cache, and calls the
 * type's loader only on a miss. The pointers handed out stay owned by the cache and last until it
 * is cleared.
 */
#include "runtime/data/assets.h"

#include "runtime/data/loader.h"

#include <filesystem>
#include <map>
#include <utility>

namespace rt::data {

namespace {

struct State {
    std::map<std::string, AssetLoader, std::less<>> loaders;
    // Keyed by type and resolved path: the same file may serve two asset types.
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Asset>> cache;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void registerAssetLoader(std::string type, AssetLoader loader) { state().loaders[std::move(type)] = std::move(loader); }

bool hasAssetLoader(std::string_view type) { return state().loaders.find(type) != state().loaders.end(); }

Asset* loadAsset(std::string_view type, const std::string& path, std::string* error) {
    State& s = state();
    std::string file = resolvePath(path);
    // The path is normalised as text, so "a/./b.wav" and "a/b.wav" share one entry. The cache is
    // asked before the loader table, so replacing a loader does not reload what is cached.
    auto key = std::make_pair(std::string(type), std::filesystem::path(file).lexically_normal().string());
    if (auto it = s.cache.find(key); it != s.cache.end()) return it->second.get();

    auto fail = [&](std::string why) -> Asset* {
        if (error) *error = std::move(why);
        return nullptr;
    };
    auto loader = s.loaders.find(type);
    if (loader == s.loaders.end()) return fail("no loader is registered for assets of type " + std::string(type));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return fail("asset file " + file + " not found");
    std::string why;
    std::unique_ptr<Asset> asset;
    // An exception leaves the asset null and becomes the reason, so both ways of failing meet in
    // the check below. Failures are not cached; the next call tries again.
    try {
        asset = loader->second(file, why);
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!asset) return fail("asset " + file + " could not be loaded: " + (why.empty() ? "unknown failure" : why));
    asset->path = path;
    Asset* raw = asset.get();
    s.cache.emplace(std::move(key), std::move(asset));
    return raw;
}

void clearAssetCache() { state().cache.clear(); }

AssetLoaderRegistrar::AssetLoaderRegistrar(const char* type, AssetLoader loader) {
    registerAssetLoader(type, std::move(loader));
}

}  // namespace rt::data
