/*
 * Connects WAV-backed clips to the asset system and keeps a second store for clips made in code. A
 * lookup tries the made clips first and turns to the asset loader only on a miss, so a made clip
 * hides a file of the same path.
 */
#include "runtime/audio/audio_clip.h"

#include "runtime/data/assets.h"

#include <map>
#include <memory>

namespace rt::audio {

namespace {

std::unique_ptr<Asset> loadFromFile(const std::string& file, std::string& error) {
    WavResult r = loadWav(file);
    if (!r.ok()) {
        error = r.error;
        return nullptr;
    }
    auto asset = std::make_unique<AudioClip>();
    asset->clip = r.clip;
    return asset;
}

data::AssetLoaderRegistrar registrar{AudioClip::kAssetType, loadFromFile};

std::map<std::string, std::unique_ptr<AudioClip>>& made() {
    static std::map<std::string, std::unique_ptr<AudioClip>> m;
    return m;
}

}  // namespace

AudioClip* AudioClip::load(const std::string& path) {
    if (auto it = made().find(path); it != made().end()) return it->second.get();
    return data::loadAsset<AudioClip>(path);
}

// The map owns the asset, so the returned pointer lasts until the same name is made again, which
// destroys the earlier one.
AudioClip* AudioClip::make(const std::string& name, Clip clip) {
    auto asset = std::make_unique<AudioClip>();
    asset->path = name;
    asset->clip = std::move(clip);
    return (made()[name] = std::move(asset)).get();
}

}  // namespace rt::audio
