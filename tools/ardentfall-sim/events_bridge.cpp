/*
 * Passes trace hooks and raises by name to the game's registries: template events go to
 * Kestrune::Events, slots to Shooter::Events. The choice is made at compile time; without
 * game/core/events.h both raises return false with a reason in `error`.
 */
#include "tools/ardentfall-sim/events_bridge.h"

#if __has_include("game/core/events.h")
#include "game/core/events.h"
#define SIM_HAVE_EVENTS 1
#endif

namespace sim::events {

#ifdef SIM_HAVE_EVENTS

void setTrace(std::function<void(std::string_view)> hook) { Kestrune::Events::setTraceHook(std::move(hook)); }

bool raise(std::string_view name, std::optional<int> arg, std::string& error) {
    return Kestrune::Events::raiseByName(name, arg, error);
}

bool raiseSlot(std::string_view name, std::span<const std::string> args, std::string& error) {
    return Shooter::Events::raiseByName(name, args, error);
}

#else

namespace {
const char* kMissing = "the event registries are not part of this build";
}

// The hook is dropped, so tracing reports nothing in such a build.
void setTrace(std::function<void(std::string_view)>) {}

bool raise(std::string_view, std::optional<int>, std::string& error) {
    error = kMissing;
    return false;
}

bool raiseSlot(std::string_view, std::span<const std::string>, std::string& error) {
    error = kMissing;
    return false;
}

#endif

}  // namespace sim::events
