#pragma once
// The one window of the process and its OpenGL ES 3 context, through SDL2. With an X server
// (DISPLAY) SDL uses it, through GLX; without one SDL 2.26 falls back to its offscreen driver
// (EGL), which draws the same picture with no window on any screen.

#include "runtime/render/image.h"

#include <string>

struct SDL_Window;

namespace rt::render {

struct DisplayOptions {
    std::string title = "Ardentfall";
    int width = 1280;
    int height = 720;
    bool visible = true;  // false: a hidden window, for screenshots from headless runs
    bool resizable = true;
    bool vsync = true;
};

class Display {
public:
    // Opens the window and its context; false with the reason when there is no display.
    static bool open(const DisplayOptions& options, std::string& error);
    // Closes the window and SDL's video: the next open chooses its driver again.
    static void close();
    static bool isOpen();
    // A visible window draws each frame in the renderer's hook; a hidden one only on request.
    static bool presenting();
    static SDL_Window* window();
    static const std::string& driver();  // "x11", "offscreen", ...

    static void swap();
    // Waits until every drawing call so far has reached the back buffer.
    static void finish();
    static bool setVsync(bool on);
    static bool vsync();
    // The drawable size in pixels (also reported to Screen).
    static void drawableSize(int& width, int& height);
    static void setWindowSize(int width, int height);
    // Reads the screen size again after SDL reports a resize.
    static void sizeChanged();

    // Throws the context away and makes a new one, as a phone does across a pause; every GPU
    // resource is made again from its CPU copy when next drawn.
    static bool recreateContext(std::string& error);
};

// A colour and depth framebuffer of its own, bound while it lives: what screenshots and
// benchmarks draw into, since a hidden window's back buffer may be undefined.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    bool complete() const { return complete_; }

private:
    unsigned fbo_ = 0;
    unsigned buffers_[2] = {};
    bool complete_ = false;
};

// Renders the active camera's view now and writes it to a PNG file. Opens a hidden window first
// when none is open (headless runs). False, with the reason logged, when it cannot.
bool screenshot(const std::string& path);
// The same picture into memory, at the screen size or the given one.
bool captureFrame(Image& out, int width = 0, int height = 0);

}  // namespace rt::render
