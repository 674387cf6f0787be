#pragma once
// The UI pass: places every canvas tree, runs the layout groups and lists what draws, in draw
// order. Pointer hits and drawing both read this list.

#include "runtime/ui/canvas.h"
#include "runtime/ui/graphic.h"
#include "runtime/ui/rect_transform.h"

#include <vector>

namespace rt::ui {

struct Element {
    Graphic* graphic;
    RectTransform* rect;
    Canvas* canvas;  // the root canvas
    float scale;     // pixels per canvas unit
};

// Lays out every enabled canvas now and returns its elements, bottom first.
const std::vector<Element>& layoutPass();

struct UiDrawStats {
    int drawCalls = 0;
    int triangles = 0;
    int elements = 0;
};

// Draws every canvas over the bound framebuffer of `width` × `height` pixels (the renderer's
// overlay hook calls it after the scene). Needs a current context.
void drawCanvases(int width, int height);
const UiDrawStats& lastDrawStats();

}  // namespace rt::ui
