/*
 * Keeps the process's window and OpenGL ES context in one static State and copies the drawable
 * size into Screen, which the cameras read. Opening starts SDL video, then makes the window, then
 * the context; closing undoes this in reverse. recreateContext swaps the context under a window
 * that stays. captureFrame draws the scene and overlay into an OffscreenTarget, opening a hidden
 * window first if there is no context, and screenshot saves that picture as a PNG.
 */
#include "runtime/render/display.h"

#include "runtime/core/fresh_runtime.h"
#include "runtime/core/log.h"
#include "runtime/render/renderer.h"
#include "runtime/render/screen.h"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <vector>

namespace rt::render {

namespace {

// A context needs its window, so the window is made first and destroyed last. videoInit records
// that SDL video was started here and has to be given back once.
struct State {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool visible = false;
    bool vsync = false;
    bool videoInit = false;
    std::string driver;
};

State& state() {
    static State s;
    return s;
}

// On failure the context stays null and the window is left to the caller, because open destroys it
// while recreateContext keeps it.
bool makeContext(State& s, std::string& error) {
    s.context = SDL_GL_CreateContext(s.window);
    if (!s.context) {
        error = std::string("no OpenGL ES 3 context: ") + SDL_GetError();
        return false;
    }
    // GL calls act on the current context, so this comes before any of them.
    SDL_GL_MakeCurrent(s.window, s.context);
    return true;
}

// Screen size at 1280 × 720 until a window says otherwise.
int gScreenW = 1280, gScreenH = 720;

// File textures are read again by each fresh runtime (its content folder may differ).
const FreshRuntimeRegistrar kFreshTextures{&clearTextureCache};

}  // namespace

int Screen::width() { return gScreenW; }
int Screen::height() { return gScreenH; }
void Screen::setSize(int w, int h) {
    // A size of zero or less becomes 1, since the cameras divide by these values: (0, 720) is
    // stored as 1 x 720.
    gScreenW = w > 0 ? w : 1;
    gScreenH = h > 0 ? h : 1;
}

bool Display::open(const DisplayOptions& o, std::string& error) {
    State& s = state();
    // A second open never makes another window. The new options count only when a hidden window
    // has to be shown; otherwise they are ignored and the call succeeds.
    if (s.window) {
        // Already open (a headless screenshot made it hidden): show it when a host wants it seen.
        if (o.visible && !s.visible) {
            SDL_SetWindowTitle(s.window, o.title.c_str());
            SDL_SetWindowSize(s.window, o.width, o.height);
            SDL_ShowWindow(s.window);
            s.visible = true;
            setVsync(o.vsync);
            sizeChanged();
        }
        return true;
    }
    // EGL on X11 as well, so that one GLES library serves both drivers.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // SDL counts subsystem starts. The flag survives a failed window or context, so a retry does
    // not start video twice and close still matches it with one quit.
    if (!s.videoInit) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        s.videoInit = true;
    }
    const char* d = SDL_GetCurrentVideoDriver();
    // A std::string must not be built from null, which SDL returns when no driver is running.
    s.driver = d ? d : "";
    // SDL picks the window's pixel format from these attributes, so they have to be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // With high DPI allowed, the drawable can have more pixels than the window size asks for,
    // which is why sizeChanged asks SDL rather than using the options.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= o.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    s.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                flags);
    if (!s.window) {
        error = std::string("no window: ") + SDL_GetError();
        return false;
    }
    if (!makeContext(s, error)) {
        // Without this, the next open would find a window and return early with no context.
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
        return false;
    }
    s.visible = o.visible;
    // Needs the current context made above, as do the glGetString calls below.
    setVsync(o.vsync);
    sizeChanged();
    log::info("Display: video driver {}, {} on {}", s.driver, reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return true;
}

void Display::close() {
    State& s = state();
    if (s.context) {
        // Must run while the context still exists, because GL objects can only be deleted through
        // it.
        releaseGpuResources();
        SDL_GL_DeleteContext(s.context);
        s.context = nullptr;
    }
    if (s.window) SDL_DestroyWindow(s.window);
    s.window = nullptr;
    s.visible = false;
    if (s.videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);  // the next open may choose another driver
    s.videoInit = false;
    // Back to the size used without a window, so a later headless capture does not inherit the old
    // one.
    Screen::setSize(1280, 720);
}

bool Display::isOpen() { return state().context != nullptr; }
bool Display::presenting() { return state().context && state().visible; }
SDL_Window* Display::window() { return state().window; }
const std::string& Display::driver() { return state().driver; }

void Display::swap() {
    if (state().window) SDL_GL_SwapWindow(state().window);
}

bool Display::setVsync(bool on) {
    State& s = state();
    if (!s.context) return false;
    bool ok = SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
    // Stores what is in force rather than what was asked: if the driver refuses the interval,
    // vsync() reports false.
    s.vsync = ok ? on : false;
    return ok;
}

bool Display::vsync() { return state().vsync; }

void Display::drawableSize(int& w, int& h) {
    State& s = state();
    // Without a window the Screen size is handed back, so sizeChanged then changes nothing.
    if (!s.window) {
        w = Screen::width();
        h = Screen::height();
        return;
    }
    SDL_GL_GetDrawableSize(s.window, &w, &h);
}

void Display::setWindowSize(int w, int h) {
    if (!state().window) return;
    SDL_SetWindowSize(state().window, w, h);
    sizeChanged();
}

void Display::sizeChanged() {
    int w = 0, h = 0;
    drawableSize(w, h);
    Screen::setSize(w, h);
}

bool Display::recreateContext(std::string& error) {
    State& s = state();
    if (!s.window) {
        error = "no window";
        return false;
    }
    if (s.context) SDL_GL_DeleteContext(s.context);
    s.context = nullptr;
    // The old context took its GPU objects with it, so here they are forgotten after the deletion,
    // whereas close releases them before it.
    forgetGpuResources();
    if (!makeContext(s, error)) return false;
    // The swap interval was set on the old context, so the remembered choice is applied to the new
    // one.
    setVsync(s.vsync);
    return true;
}

// Needs a current context. The framebuffer is left bound, so drawing and reading go to it until
// the destructor runs; callers must check complete() first.
OffscreenTarget::OffscreenTarget(int width, int height) {
    GLuint fbo = 0, rb[2] = {};
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    fbo_ = fbo;
    buffers_[0] = rb[0];
    buffers_[1] = rb[1];
}

OffscreenTarget::~OffscreenTarget() {
    // Hands drawing back to the window's own framebuffer before this one is deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint fbo = fbo_;
    GLuint rb[2] = {buffers_[0], buffers_[1]};
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(2, rb);
}

bool captureFrame(Image& out, int width, int height) {
    if (!Display::isOpen()) {
        std::string error;
        DisplayOptions hidden;
        hidden.visible = false;
        // The hidden window takes the Screen size, so opening it does not ask for a different
        // picture size.
        hidden.width = Screen::width();
        hidden.height = Screen::height();
        if (!Display::open(hidden, error)) {
            log::error("Screenshot: no display to draw on: {}", error);
            return false;
        }
    }
    // One bad dimension replaces both: (800, 0) gives the whole Screen size, not 800 wide.
    if (width <= 0 || height <= 0) {
        width = Screen::width();
        height = Screen::height();
    }
    OffscreenTarget target(width, height);
    bool ok = target.complete();
    if (ok) {
        drawScene(width, height);
        drawOverlayPass(width, height);
        std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
        // Rows are stored without padding, as the stride of width x 4 below assumes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        out.width = width;
        out.height = height;
        out.rgba.resize(rows.size());
        // With a height of 3, picture rows 0, 1 and 2 come from GL rows 2, 1 and 0.
        size_t stride = size_t(width) * 4;
        // OpenGL's rows start at the bottom; pictures at the top.
        for (int y = 0; y < height; ++y)
            std::copy_n(&rows[size_t(height - 1 - y) * stride], stride, &out.rgba[size_t(y) * stride]);
    } else {
        log::error("Screenshot: offscreen framebuffer of {}x{} not complete", width, height);
    }
    return ok;
}

bool screenshot(const std::string& path) {
    Image img;
    if (!captureFrame(img)) return false;
    std::string error;
    if (!savePng(path, img, error)) {
        log::error("Screenshot not written to {}: {}", path, error);
        return false;
    }
    return true;
}

}  // namespace rt::render
