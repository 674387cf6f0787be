#pragma once
// Which of SDL's video drivers are tried when a window or an offscreen surface is first made.

namespace rt::app {

// Leaves SDL's Wayland driver out of its list when no compositor can be reached: without a
// runtime folder (XDG_RUNTIME_DIR) and with no absolute WAYLAND_DISPLAY or WAYLAND_SOCKET,
// libwayland only prints "error: XDG_RUNTIME_DIR is invalid or not set in the environment." on
// every headless start. SDL's order of the other drivers is kept; a driver named through
// SDL_VIDEODRIVER wins. Runs for every fresh runtime and before the windowed host opens.
void chooseVideoDrivers();

}  // namespace rt::app
