#include "runtime/audio/audio_clip.h"

#include "runtime/core/content.h"

#include <map>
#include <memory>

namespace rt::audio {

namespace {
std::map<std::string, std::unique_ptr<AudioClip>>& cache() {
    static std::map<std::string, std::unique_ptr<AudioClip>> c;
    return c;
}
}  // namespace

AudioClip* AudioClip::load(const std::string& path) {
    auto& c = cache();
    if (auto it = c.find(path); it != c.end()) return it->second.get();
    WavResult r = loadWav(contentPath(path));
    if (!r.clip) return nullptr;  // loadWav has logged why
    auto asset = std::make_unique<AudioClip>();
    asset->path = path;
    asset->clip = r.clip;
    return (c[path] = std::move(asset)).get();
}

AudioClip* AudioClip::make(const std::string& name, Clip clip) {
    auto asset = std::make_unique<AudioClip>();
    asset->path = name;
    asset->clip = std::move(clip);
    return (cache()[name] = std::move(asset)).get();
}

}  // namespace rt::audio
