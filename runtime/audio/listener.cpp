/*
 * Static accessors for the one listener, whose state lives in the Engine. Setters store the value
 * first and then call applyListener(), so it takes effect at once on a live device and otherwise
 * waits until one opens.
 */
#include "runtime/audio/listener.h"

#include "runtime/audio/engine.h"

#include <algorithm>

namespace rt::audio {

void Listener::setVolume(float volume) {
    // NaN is ignored, keeping the old volume, because std::clamp would let it through.
    if (volume != volume) return;
    Engine& e = Engine::get();
    e.volume = std::clamp(volume, 0.0f, 1.0f);
    e.applyListener();
}
float Listener::volume() { return Engine::get().volume; }

void Listener::setPaused(bool paused) { Engine::get().setPaused(paused); }
bool Listener::paused() { return Engine::get().paused; }

void Listener::setPosition(glm::vec3 position) {
    Engine& e = Engine::get();
    e.listenerPosition = position;
    e.applyListener();
}
glm::vec3 Listener::position() { return Engine::get().listenerPosition; }

void Listener::setOrientation(glm::vec3 forward, glm::vec3 up) {
    Engine& e = Engine::get();
    e.listenerForward = forward;
    e.listenerUp = up;
    e.applyListener();
}
glm::vec3 Listener::forward() { return Engine::get().listenerForward; }
glm::vec3 Listener::up() { return Engine::get().listenerUp; }

}  // namespace rt::audio
