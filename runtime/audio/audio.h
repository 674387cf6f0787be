#pragma once
// The audio module's frame hook and device control. The device opens on first need (the first
// source that plays); a machine without one runs silently and says so once in the log.
// Setting ARDENTFALL_AUDIO=off in the environment runs silently on purpose.

#include "runtime/audio/clip.h"
#include "runtime/audio/listener.h"
#include "runtime/audio/source.h"

#include <string>

namespace rt::audio {

// Advances every playing source by `realSeconds` of real time. The runtime's frame loop calls
// it at the start of each frame (frame_hook.cpp); call it yourself only without that loop.
void update(double realSeconds);

enum class Output {
    NotOpened,  // nothing has needed the device yet
    Device,     // a sound device is playing
    Silent,     // no device, or switched off: every call works, nothing is heard
};
Output output();
// The OpenAL device's name while one is open, else "".
std::string deviceName();

// Forces the silent path (or lifts it). Closes the device if one is open; it reopens on the next
// need. Sources keep their state throughout.
void forceSilent(bool silent);

// Closes the device and frees every OpenAL object; the next need opens it again.
void shutdown();

}  // namespace rt::audio
