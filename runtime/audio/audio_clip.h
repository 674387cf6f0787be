#pragma once
// Sound clips as assets that fields and scenes reference by path ("sounds/jump.wav").

#include "runtime/audio/clip.h"
#include "runtime/core/asset.h"

#include <string>

namespace rt::audio {

class AudioClip final : public Asset {
public:
    static constexpr const char* kAssetType = "AudioClip";

    Clip clip;

    // The clip at a path under the content folder, loaded once per runtime; null (and a logged
    // error) when the file cannot be read.
    static AudioClip* load(const std::string& path);
    // A clip made in code, kept under `name` so that later loads of that name find it.
    static AudioClip* make(const std::string& name, Clip clip);
};

}  // namespace rt::audio
