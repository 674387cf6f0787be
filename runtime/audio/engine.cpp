/*
 * Runs two clocks side by side: each source's cursor is advanced by update() in plain arithmetic,
 * while OpenAL plays the sound when a device is live. Because playing state comes from the cursor
 * and not the device, sources behave alike in silence. start() opens the device if needed, uploads
 * the clip once per device and borrows an OpenAL source, which release() puts back in a pool. Ids
 * belong to one opened device, so shutdown() clears them and the generation number marks which
 * device a buffer came from.
 */
#include "runtime/audio/engine.h"

#include "runtime/core/log.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace rt::audio {

namespace {

// Our world is left-handed (Z forward); OpenAL's is right-handed with -Z forward.
void alVector(ALuint source, ALenum what, glm::vec3 v) { alSource3f(source, what, v.x, v.y, -v.z); }

bool switchedOffByEnvironment() {
    const char* v = std::getenv("ARDENTFALL_AUDIO");
    return v != nullptr && std::string_view(v) == "off";
}

}  // namespace

Engine& Engine::get() {
    // Never destroyed: clips held by other statics may still let go of their buffers at exit.
    static Engine* engine = new Engine();
    return *engine;
}

// Only Closed leads to an attempt to open. After a failure the state is Silent, so later calls
// return false at once, without retrying or logging again, until shutdown() resets it to Closed.
bool Engine::ready() {
    if (state_ == State::Closed) open();
    return state_ == State::Live;
}

void Engine::open() {
    if (forcedSilent_ || switchedOffByEnvironment()) {
        state_ = State::Silent;
        rt::log::info("Audio: switched off, running silent.");
        return;
    }
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) {
        state_ = State::Silent;
        rt::log::warning("Audio: no sound device, running silent.");
        return;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        // The error has to be read before the device is closed, since it is queried through the
        // device.
        const ALCenum err = alcGetError(device);
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        state_ = State::Silent;
        rt::log::warning("Audio: no audio context (ALC error {:#x}), running silent.", static_cast<unsigned>(err));
        return;
    }
    device_ = device;
    context_ = context;
    // Buffers tagged with an earlier generation no longer count as uploaded, as bufferFor() and
    // forget() compare against this number.
    ++generation_;
    state_ = State::Live;
    exhaustedLogged_ = false;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // Listener settings made before the device opened were only stored, so they are sent now.
    applyListener();
}

std::string Engine::deviceName() const {
    if (state_ != State::Live) return {};
    const ALCchar* name = alcGetString(static_cast<ALCdevice*>(device_), ALC_DEVICE_SPECIFIER);
    return name ? name : "";
}

// Going through shutdown() leaves the state Closed, so the next ready() runs open() again and sees
// the new flag. This is also how lifting the flag gets out of Silent.
void Engine::setForcedSilent(bool on) {
    if (on == forcedSilent_) return;
    shutdown();
    forcedSilent_ = on;
}

// The order matters: sources go first because OpenAL will not delete a buffer that is still
// attached, and both must go while the context is current. The sources' playing flags and cursors
// are left alone.
void Engine::shutdown() {
    if (state_ == State::Live) {
        for (SourceState* s : sources_) {
            if (s->al == 0) continue;
            alSourceStop(s->al);
            alSourcei(s->al, AL_BUFFER, 0);
            alDeleteSources(1, &s->al);
            s->al = 0;
            s->heldByPause = false;
        }
        if (!pool_.empty()) alDeleteSources(static_cast<ALsizei>(pool_.size()), pool_.data());
        for (const ClipData* c : uploaded_) {
            alDeleteBuffers(1, &c->buffer);
            c->buffer = 0;
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
        alcCloseDevice(static_cast<ALCdevice*>(device_));
    }
    pool_.clear();
    uploaded_.clear();
    device_ = nullptr;
    context_ = nullptr;
    state_ = State::Closed;
}

// The engine keeps the bare pointer, so the state must stay at the same address until remove().
void Engine::add(SourceState* s) {
    s->slot = sources_.size();
    sources_.push_back(s);
}

// Constant-time removal: the last entry moves into the freed slot and has its index updated. With
// slots 0 to 3, removing slot 1 moves the entry from 3 to 1. When `s` is itself last, the copy
// changes nothing and the pop removes it.
void Engine::remove(SourceState* s) {
    release(*s);
    SourceState* last = sources_.back();
    sources_[s->slot] = last;
    last->slot = s->slot;
    sources_.pop_back();
}

void Engine::forget(const ClipData& clip) {
    auto it = std::find(uploaded_.begin(), uploaded_.end(), &clip);
    if (it == uploaded_.end()) return;
    if (state_ == State::Live && clip.bufferGeneration == generation_) alDeleteBuffers(1, &clip.buffer);
    clip.buffer = 0;
    *it = uploaded_.back();
    uploaded_.pop_back();
}

unsigned Engine::bufferFor(const ClipData& clip) {
    if (clip.buffer != 0 && clip.bufferGeneration == generation_) return clip.buffer;
    // Clears any older error, so that the check below reports on alGenBuffers alone.
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) {
        rt::log::error("Audio: no buffer for clip \"{}\"; it plays silently.", clip.name);
        return 0;
    }
    alBufferData(id, clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip.samples.data(),
                 static_cast<ALsizei>(clip.samples.size() * sizeof(std::int16_t)), clip.rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &id);
        rt::log::error("Audio: clip \"{}\" could not be uploaded; it plays silently.", clip.name);
        return 0;
    }
    clip.buffer = id;
    clip.bufferGeneration = generation_;
    // Registered only after a successful upload, so shutdown() and the clip's destructor can find
    // the buffer; the failure paths leave the clip untouched, and a later start() tries again.
    uploaded_.push_back(&clip);
    return id;
}

// Returns 0 when OpenAL has no more sources. Pooled ids may still carry settings from their last
// user, which is why start() calls applyAll().
unsigned Engine::acquireSource() {
    if (!pool_.empty()) {
        unsigned id = pool_.back();
        pool_.pop_back();
        return id;
    }
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() != AL_NO_ERROR) {
        // Once per shortage: an automatic gun would otherwise write a line per shot.
        if (!exhaustedLogged_) rt::log::warning("Audio: too many sounds at once; new ones play silently.");
        exhaustedLogged_ = true;
        return 0;
    }
    exhaustedLogged_ = false;
    // Room for the sources to come back without growing the pool in the middle of play.
    if (pool_.capacity() < kPoolReserve) pool_.reserve(kPoolReserve);
    return id;
}

// Position is not listed because applying Spatial falls through to it.
void Engine::applyAll(const SourceState& s) {
    for (SourceSetting what : {SourceSetting::Pitch, SourceSetting::Volume, SourceSetting::Loop, SourceSetting::Spatial,
                               SourceSetting::DistanceRange})
        apply(s, what);
}

void Engine::apply(const SourceState& s, SourceSetting what) {
    if (s.al == 0) return;
    switch (what) {
        case SourceSetting::Pitch: alSourcef(s.al, AL_PITCH, s.pitch); break;
        case SourceSetting::Volume: alSourcef(s.al, AL_GAIN, s.volume); break;
        case SourceSetting::Loop: alSourcei(s.al, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE); break;
        case SourceSetting::Spatial:
            // A flat source is made relative to the listener and placed at zero, so moving the
            // listener does not change how it is heard.
            alSourcei(s.al, AL_SOURCE_RELATIVE, s.spatial ? AL_FALSE : AL_TRUE);
            [[fallthrough]];  // a flat source sits on the listener
        case SourceSetting::Position: alVector(s.al, AL_POSITION, s.spatial ? s.position : glm::vec3(0.0f)); break;
        case SourceSetting::DistanceRange:
            alSourcef(s.al, AL_REFERENCE_DISTANCE, s.minDistance);
            alSourcef(s.al, AL_MAX_DISTANCE, s.maxDistance);
            break;
    }
}

// Each early return leaves only the device side silent; the cursor still advances in update() if
// the source is marked as playing.
void Engine::start(SourceState& s) {
    if (!ready() || !s.clip) return;
    const unsigned buffer = bufferFor(*s.clip.data());
    if (buffer == 0) return;
    if (s.al == 0) s.al = acquireSource();
    if (s.al == 0) return;
    // OpenAL refuses a new buffer on a source that is playing or paused, so a restart must stop it
    // first.
    alSourceStop(s.al);
    alSourcei(s.al, AL_BUFFER, static_cast<ALint>(buffer));
    applyAll(s);
    alSourcef(s.al, AL_SEC_OFFSET, static_cast<float>(s.cursor));
    if (paused) {
        s.heldByPause = true;  // starts when the listener is unpaused
    } else {
        s.heldByPause = false;
        alSourcePlay(s.al);
    }
}

void Engine::release(SourceState& s) {
    s.heldByPause = false;
    if (s.al == 0) return;
    if (state_ == State::Live) {
        alSourceStop(s.al);
        alSourcei(s.al, AL_BUFFER, 0);  // a buffer still attached could not be deleted
        pool_.push_back(s.al);
    }
    s.al = 0;
}

// Does nothing without a live device; the stored fields are sent again by open().
void Engine::applyListener() {
    if (state_ != State::Live) return;
    alListenerf(AL_GAIN, volume);
    alListener3f(AL_POSITION, listenerPosition.x, listenerPosition.y, -listenerPosition.z);
    const float orientation[6] = {listenerForward.x, listenerForward.y, -listenerForward.z,
                                  listenerUp.x,      listenerUp.y,      -listenerUp.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void Engine::setPaused(bool on) {
    if (on == paused) return;
    paused = on;
    if (state_ != State::Live) return;
    for (SourceState* s : sources_) {
        if (s->al == 0 || !s->playing) continue;
        if (on) {
            ALint st = AL_STOPPED;
            alGetSourcei(s->al, AL_SOURCE_STATE, &st);
            // Only sources actually sounding are held. One that the device has already finished,
            // slightly ahead of its cursor, is not marked and so is not replayed on unpausing.
            if (st == AL_PLAYING) {
                alSourcePause(s->al);
                s->heldByPause = true;
            }
        } else if (s->heldByPause) {
            s->heldByPause = false;
            alSourcePlay(s->al);
        }
    }
}

// Advances the cursors first, then reclaims OpenAL sources. The second step also runs while paused
// or with a zero step, so finished sounds still return to the pool.
void Engine::update(double seconds) {
    if (sources_.empty()) return;
    if (!(seconds > 0.0)) seconds = 0.0;  // also catches NaN
    const bool advance = !paused && seconds > 0.0;
    for (SourceState* s : sources_) {
        if (s->playing && advance) {
            const double length = s->clip.length();
            s->cursor += seconds * s->pitch;
            if (s->cursor >= length) {
                if (s->loop && length > 0.0) {
                    // Keeps the overshoot so that loops stay in time: at 1.9 s of a 2 s clip, a
                    // 0.1 s step at pitch 2 reaches 2.1 and wraps to 0.1. A clip of zero length
                    // ends instead, as fmod by zero gives NaN.
                    s->cursor = std::fmod(s->cursor, length);
                } else {
                    s->playing = false;
                    s->cursor = 0.0;
                }
            }
        }
        // A finished one-shot keeps its OpenAL source until the device has played the tail.
        if (!s->playing && s->al != 0 && state_ == State::Live) {
            // Starts as stopped, so a query that writes nothing leads to the source being
            // released.
            ALint st = AL_STOPPED;
            alGetSourcei(s->al, AL_SOURCE_STATE, &st);
            if (st != AL_PLAYING) release(*s);
        }
    }
}

}  // namespace rt::audio
