/*
 * Holds a source's settings and playback in a heap-allocated SourceState that is added to the
 * audio engine by raw pointer. A setter checks its value, compares it with the stored one, stores
 * it and then has the engine apply that one setting, while play and stop change the playback
 * fields before calling the engine. A state must be removed from the engine before it is freed,
 * which the destructor and both assignments see to. Moving leaves a source without a state;
 * getters then answer from shared defaults, and setters and play register a new one.
 */
#include "runtime/audio/source.h"

#include "runtime/audio/engine.h"

#include <algorithm>

namespace rt::audio {

namespace {

const SourceState& defaults() {
    static const SourceState s;
    return s;
}

// Leaves playing and cursor at their defaults, which is why a copy never inherits playback. The
// state is filled in before add, so the engine receives it with its settings in place. Null, as
// from a moved-from source, gives default settings.
std::unique_ptr<SourceState> registered(const SourceState* settingsFrom) {
    auto s = std::make_unique<SourceState>();
    if (settingsFrom != nullptr) {
        s->clip = settingsFrom->clip;
        s->pitch = settingsFrom->pitch;
        s->volume = settingsFrom->volume;
        s->loop = settingsFrom->loop;
        s->spatial = settingsFrom->spatial;
        s->position = settingsFrom->position;
        s->minDistance = settingsFrom->minDistance;
        s->maxDistance = settingsFrom->maxDistance;
    }
    Engine::get().add(s.get());
    return s;
}

}  // namespace

Source::Source() : state_(registered(nullptr)) {}

Source::~Source() {
    if (state_) Engine::get().remove(state_.get());
}

Source::Source(const Source& other) : state_(registered(other.state_.get())) {}

// The replacement is built before the old state is removed, so if building it throws, this source
// still has its own state, though already stopped.
Source& Source::operator=(const Source& other) {
    if (this == &other) return *this;
    stop();
    auto fresh = registered(other.state_.get());
    if (state_) Engine::get().remove(state_.get());
    state_ = std::move(fresh);
    return *this;
}

// The state keeps its heap address, so the pointer the engine was given stays good and playback
// carries on under the new owner.
Source::Source(Source&& other) noexcept : state_(std::move(other.state_)) {}

Source& Source::operator=(Source&& other) noexcept {
    if (this == &other) return *this;
    // Must come before the assignment below, which frees the old state.
    if (state_) Engine::get().remove(state_.get());
    state_ = std::move(other.state_);
    return *this;
}

// A moved-from source comes back to life with default settings when it is used again.
SourceState& Source::state() {
    if (!state_) state_ = registered(nullptr);
    return *state_;
}

void Source::setClip(Clip clip) {
    SourceState& s = state();
    if (clip == s.clip) return;
    // Stopped while the state still holds the old clip, so the engine lets go before that clip is
    // replaced.
    stop();
    s.clip = std::move(clip);
}
const Clip& Source::clip() const { return state_ ? state_->clip : defaults().clip; }

// A setting that is already what it is asked to be changes nothing, and the device is not told:
// a source component sets every setting once a frame.

void Source::setPitch(float pitch) {
    // Only NaN differs from itself. It has to be caught here, as clamp would let it through.
    if (pitch != pitch) return;
    SourceState& s = state();
    pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
    // Compared after clamping: asking for 300 twice stores 255 the first time and returns here the
    // second.
    if (pitch == s.pitch) return;
    s.pitch = pitch;
    Engine::get().apply(s, SourceSetting::Pitch);
}
float Source::pitch() const { return state_ ? state_->pitch : defaults().pitch; }

void Source::setVolume(float volume) {
    if (volume != volume) return;
    SourceState& s = state();
    volume = std::clamp(volume, kMinVolume, kMaxVolume);
    if (volume == s.volume) return;
    s.volume = volume;
    Engine::get().apply(s, SourceSetting::Volume);
}
float Source::volume() const { return state_ ? state_->volume : defaults().volume; }

void Source::setLoop(bool loop) {
    SourceState& s = state();
    if (loop == s.loop) return;
    s.loop = loop;
    Engine::get().apply(s, SourceSetting::Loop);
}
bool Source::loop() const { return state_ ? state_->loop : defaults().loop; }

void Source::setSpatial(bool spatial) {
    SourceState& s = state();
    if (spatial == s.spatial) return;
    s.spatial = spatial;
    Engine::get().apply(s, SourceSetting::Spatial);
}
bool Source::spatial() const { return state_ ? state_->spatial : defaults().spatial; }

void Source::setPosition(glm::vec3 position) {
    SourceState& s = state();
    if (position == s.position) return;
    s.position = position;
    Engine::get().apply(s, SourceSetting::Position);
}
glm::vec3 Source::position() const { return state_ ? state_->position : defaults().position; }

void Source::setDistanceRange(float minDistance, float maxDistance) {
    if (minDistance != minDistance || maxDistance != maxDistance) return;
    SourceState& s = state();
    minDistance = std::max(minDistance, 0.0f);
    // Uses the minimum already raised to 0, so the range is never inverted: (-2, -5) becomes (0,
    // 0) and (10, 4) becomes (10, 10).
    maxDistance = std::max(maxDistance, minDistance);
    if (minDistance == s.minDistance && maxDistance == s.maxDistance) return;
    s.minDistance = minDistance;
    s.maxDistance = maxDistance;
    Engine::get().apply(s, SourceSetting::DistanceRange);
}
float Source::minDistance() const { return state_ ? state_->minDistance : defaults().minDistance; }
float Source::maxDistance() const { return state_ ? state_->maxDistance : defaults().maxDistance; }

void Source::play() {
    SourceState& s = state();
    // Written as a negation so that a NaN length also counts as nothing to play.
    if (!(s.clip.length() > 0.0)) {
        stop();
        return;
    }
    s.playing = true;
    s.cursor = 0.0;
    Engine::get().start(s);
}

void Source::stop() {
    // Does not go through state(), so stopping a moved-from source registers nothing.
    if (!state_) return;
    state_->playing = false;
    state_->cursor = 0.0;
    Engine::get().release(*state_);
}

bool Source::isPlaying() const { return state_ && state_->playing; }
double Source::time() const { return state_ ? state_->cursor : 0.0; }

}  // namespace rt::audio
