#pragma once
// The runner's way into the two event registries of the game.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sim::events {

// Called with the name of every template event raised while set; an empty function stops it.
void setTrace(std::function<void(std::string_view)> hook);
// Raises a template event by name, with its int payload when it takes one.
bool raise(std::string_view name, std::optional<int> arg, std::string& error);
// Raises a game-registry slot by name; the arguments are parsed by the slot's payload types.
bool raiseSlot(std::string_view name, std::span<const std::string> args, std::string& error);

}  // namespace sim::events
