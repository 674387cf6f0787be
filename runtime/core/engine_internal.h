#pragma once
// What the engine's own source files share: the entries of its schedules and the time check.
// Not for use outside runtime/core.

#include "runtime/core/engine.h"

#include <string>

namespace rt {

struct Engine::RoutineEntry {
    uint64_t id = 0;
    Component* owner = nullptr;
    Routine::Handle handle;
    int64_t waitFrame = 0;  // frame in which the current wait began
    bool running = false;
    bool cancelled = false;
    bool finished = false;
};

// Game time adds up float frame times; a wait of 0.1 s must end after five frames of 0.02 s.
constexpr double kTimeTolerance = 1e-6;
inline bool reached(double now, double at) { return now + kTimeTolerance >= at; }

}  // namespace rt
