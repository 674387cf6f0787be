/*
 * Narrows SDL's video driver list through a hint when Wayland has no way to connect, and registers
 * that choice to run with the fresh-runtime hooks.
 */
#include "runtime/app/video_drivers.h"

#include "runtime/core/fresh_runtime.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace rt::app {

namespace {

bool absolutePath(const char* s) { return s != nullptr && s[0] == '/'; }

// The rules libwayland follows to find its compositor's socket.
bool waylandReachable() {
    // An empty value counts as unset here.
    if (const char* socket = std::getenv("WAYLAND_SOCKET"); socket != nullptr && socket[0] != '\0') return true;
    if (absolutePath(std::getenv("WAYLAND_DISPLAY"))) return true;
    return absolutePath(std::getenv("XDG_RUNTIME_DIR"));
}

const FreshRuntimeRegistrar kVideoDrivers{&chooseVideoDrivers};

}  // namespace

void chooseVideoDrivers() {
    // The hint set below also ends later calls here, so the list is built once while it stands.
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr || waylandReachable()) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        std::string_view name = SDL_GetVideoDriver(i);
        if (name == "wayland") continue;
        // For example, x11, wayland, offscreen becomes "x11,offscreen".
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

}  // namespace rt::app
