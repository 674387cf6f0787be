#pragma once
// The renderer: draws the current camera's view of the enabled mesh renderers, lines and
// particles, lit by the directional lights and fogged by the scene's RenderSettings.
//
// It is a subsystem whose render hook draws into a visible window each frame; screenshots and
// captures draw the same picture into an offscreen framebuffer on request. Every GPU resource is
// made from a CPU copy when first drawn, so a lost context costs only the time to make them again.

#include "runtime/core/subsystem.h"
#include "runtime/render/texture.h"

namespace rt::render {

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int meshRenderers = 0;  // drawn
    int culled = 0;         // outside the camera's view, skipped
    int particles = 0;
};

class Renderer final : public Subsystem {
public:
    void render() override;
};

// Draws the scene into the bound framebuffer, `width` × `height` pixels. Needs a current context.
void drawScene(int width, int height);
// A picture in screen space, in pixels from the top left of a `screenWidth` × `screenHeight`
// screen (overlays).
void drawScreenTexture(const Texture& texture, float x, float y, float w, float h, int screenWidth, int screenHeight);
// Triangles in pixels from the bottom left of a `screenWidth` × `screenHeight` screen, alpha
// blended over the bound framebuffer with no depth: 12 floats per vertex (x, y, z, three unused,
// u, v, r, g, b, a), three vertices per triangle. The UI draws through it.
void drawScreenTriangles(const Texture& texture, const float* vertices, size_t vertexCount, int screenWidth,
                         int screenHeight);
// The pass drawn over the scene, after it, by the renderer's hook and by screenshots (the UI
// module sets it; render does not know the UI).
using OverlayPass = void (*)(int width, int height);
void setOverlayPass(OverlayPass pass);
void drawOverlayPass(int width, int height);
const RenderStats& lastFrameStats();

// A texture that will not be drawn again (replaced overlay text): frees its GPU copy.
void dropTexture(uint64_t textureId);

// The context is gone (handles are meaningless): forget them without deleting.
void forgetGpuResources();
// The context is still current: delete every handle.
void releaseGpuResources();

}  // namespace rt::render
