#pragma once
// A sound source: plays one clip at a pitch and volume, once or looping, either flat (2D, the
// same in both ears) or placed in the world (3D). Whether it is playing follows the runtime's
// audio clock (rt::audio::update), so it reads the same with a sound device and without one.

#include "runtime/audio/clip.h"

#include <glm/vec3.hpp>

#include <memory>

namespace rt::audio {

struct SourceState;

class Source {
public:
    // OpenAL refuses negative pitch and gain, and caps a source's gain at 1; its mixer steps at
    // most 255 samples per output sample.
    static constexpr float kMinPitch = 0.0f;
    static constexpr float kMaxPitch = 255.0f;
    static constexpr float kMinVolume = 0.0f;
    static constexpr float kMaxVolume = 1.0f;

    Source();
    ~Source();
    // Copies take the settings (clip, pitch, volume, loop, placement), never the playback.
    Source(const Source& other);
    Source& operator=(const Source& other);
    Source(Source&& other) noexcept;
    Source& operator=(Source&& other) noexcept;

    // Changing the clip stops what was playing; setting the same clip again changes nothing.
    void setClip(Clip clip);
    const Clip& clip() const;

    // Values outside the limits above are clamped; NaN leaves the value as it was.
    void setPitch(float pitch);
    float pitch() const;
    void setVolume(float volume);
    float volume() const;

    void setLoop(bool loop);
    bool loop() const;

    // 3D sources are heard from `position` (metres, world axes) and fade with distance from
    // `minDistance` to `maxDistance`; 2D sources ignore where they are. OpenAL places only mono
    // clips: a stereo clip plays as 2D whatever this says.
    void setSpatial(bool spatial);
    bool spatial() const;
    void setPosition(glm::vec3 position);
    glm::vec3 position() const;
    void setDistanceRange(float minDistance, float maxDistance);
    float minDistance() const;
    float maxDistance() const;

    // Starts the clip from its beginning, cutting off what was playing. Without a clip (or with
    // an empty one) nothing plays.
    void play();
    void stop();
    // True after play() until a one-shot's length (scaled by pitch) has passed on the audio
    // clock, or until stop(); always true for a playing loop. The listener's pause holds it.
    bool isPlaying() const;
    // Seconds into the clip.
    double time() const;

private:
    SourceState& state();
    std::unique_ptr<SourceState> state_;
};

}  // namespace rt::audio
