#pragma once
// The UI pass: places every canvas tree, runs the layout groups and lists what draws, in draw
// order. Pointer hits and drawing both read this list.

#include "runtime/ui/canvas.h"
#include "runtime/ui/graphic.h"
#include "runtime/ui/rect_transform.h"

#include <vector>

namespace rt::ui {

// The x-y part of an element's placement: screen = (a x + c y + tx, b x + d y + ty).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vector2 apply(const Vector2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // False when it cannot be inverted (a scale of 0).
    bool invert(const Vector2& screen, Vector2& local) const;
};

struct Element {
    Graphic* graphic;
    RectTransform* rect;
    Canvas* canvas;  // the root canvas
    float scale;     // pixels per canvas unit
    Affine placement;  // as laid out in this pass
    Rect local;        // the rectangle around the pivot
    bool clipped = false;
    Rect clip;         // screen pixels: what a RectMask above lets show (and be hit)
};

// Lays out every enabled canvas now and returns its elements, bottom first.
const std::vector<Element>& layoutPass();
// The same layout work without the list, for frames where no pointer needs to know what it is over.
void arrangePass();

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
