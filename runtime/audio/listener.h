#pragma once
// The one listener of the game: where the ears are, the master volume, and a pause that holds
// every source at once.

#include <glm/vec3.hpp>

namespace rt::audio {

class Listener {
public:
    // 0..1; values outside are clamped and NaN is ignored.
    static void setVolume(float volume);
    static float volume();

    // Paused, nothing is heard and no source's playback advances; unpausing resumes them where
    // they were. Sources started while paused wait for the unpause.
    static void setPaused(bool paused);
    static bool paused();

    static void setPosition(glm::vec3 position);
    static glm::vec3 position();
    // Forward and up in world axes; they need not be normalised.
    static void setOrientation(glm::vec3 forward, glm::vec3 up);
    static glm::vec3 forward();
    static glm::vec3 up();
};

}  // namespace rt::audio
