#pragma once
// The game's sound effects as recipes over the runtime's synthesis library. The soundgen tool
// writes each one to content/sounds/<name>.wav, where scenes and game code find it by name.

#include "runtime/audio/synth.h"

#include <span>

namespace soundgen {

inline constexpr int kRate = 22050;

struct Recipe {
    const char* name;
    bool loop;  // played looping: its end runs straight into its start
    rt::audio::synth::Buffer (*make)();
};

std::span<const Recipe> recipes();

}  // namespace soundgen
