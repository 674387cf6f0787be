/*
 * Thin free functions over the single Engine: each call is forwarded to Engine::get(), and only
 * output() adds logic, translating the engine's internal state into the public Output values
 * without opening the device.
 */
#include "runtime/audio/audio.h"

#include "runtime/audio/engine.h"

namespace rt::audio {

void update(double realSeconds) { Engine::get().update(realSeconds); }

Output output() {
    switch (Engine::get().state()) {
        case Engine::State::Closed: return Output::NotOpened;
        case Engine::State::Live: return Output::Device;
        case Engine::State::Silent: return Output::Silent;
    }
    return Output::NotOpened;
}

std::string deviceName() { return Engine::get().deviceName(); }
void forceSilent(bool silent) { Engine::get().setForcedSilent(silent); }
void shutdown() { Engine::get().shutdown(); }

}  // namespace rt::audio
