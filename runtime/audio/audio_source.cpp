/*
 * Scene component that wraps a Source: its public fields are plain data, and applySettings()
 * copies them, with the object's position, into the source. That happens before each play() and
 * once per lateUpdate() while sounding, so field edits need no setters. Edits made while stopped
 * wait for the next play().
 */
#include "runtime/audio/audio_source.h"

#include "runtime/core/game_object.h"

namespace rt::audio {

RT_COMPONENT_NAMED(AudioSource, "AudioSource") {
    t.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("spatial", &AudioSource::spatial)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .method("Play", &AudioSource::play)
        .method("Stop", &AudioSource::stop)
        .method("IsPlaying", &AudioSource::isPlaying);
}

// A null clip reference is passed on as an empty Clip, so the source is told that there is nothing
// to play.
void AudioSource::applySettings() {
    AudioClip* c = clip.get();
    source_.setClip(c ? c->clip : Clip());
    source_.setVolume(volume);
    source_.setPitch(pitch);
    source_.setLoop(loop);
    source_.setSpatial(spatial);
    source_.setDistanceRange(minDistance, maxDistance);
    source_.setPosition(transform().position());
}

void AudioSource::play() {
    applySettings();
    source_.play();
}

void AudioSource::stop() { source_.stop(); }

bool AudioSource::isPlaying() const { return source_.isPlaying(); }

void AudioSource::playClip(AudioClip* c) {
    clip = c;
    play();
}

void AudioSource::awake() {
    if (playOnAwake) play();
}

void AudioSource::lateUpdate() {
    // Fields may be changed by anyone at any time; the source follows once a frame.
    if (source_.isPlaying()) applySettings();
}

void AudioSource::onDisable() { source_.stop(); }

}  // namespace rt::audio
