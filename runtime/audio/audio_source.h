#pragma once
// A sound source on a scene object: plays a clip with a volume and pitch, once or in a loop,
// heard from the object's position when it is spatial. Disabling it stops the sound.

#include "runtime/audio/audio_clip.h"
#include "runtime/audio/source.h"
#include "runtime/core/component.h"

namespace rt::audio {

class AudioSource final : public Component {
public:
    Ref<AudioClip> clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = false;
    bool spatial = false;  // false: heard the same everywhere (music, UI)
    float minDistance = 1.0f;
    float maxDistance = 500.0f;

    void play();
    void stop();
    bool isPlaying() const;
    // Puts `c` on the source (stopping what played) and starts it.
    void playClip(AudioClip* c);

    void awake() override;
    void lateUpdate() override;
    void onDisable() override;

private:
    void applySettings();
    Source source_;
};

}  // namespace rt::audio
