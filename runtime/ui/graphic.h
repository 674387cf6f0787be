#pragma once
// What a UI element draws: the base of Image and Text. Colour multiplies the picture (alpha is
// not clamped: an overshooting ease may pass 1 for a moment). An element takes pointer hits only
// when `raycastTarget` is on and the component is enabled; alpha does not matter for hits.

#include "runtime/core/component.h"
#include "runtime/math/math.h"
#include "runtime/ui/atlas.h"

#include <vector>

namespace rt::ui {

class RectTransform;

// A triangle list in an element's local units (the pivot at the origin).
struct UiVertex {
    Vector2 position;
    Vector2 uv;
    Color color;
    int page;
};

class Graphic : public Component {
public:
    Color color;
    bool raycastTarget = true;
    // Multiplies the colour when drawn; controls show their states with it (not authored).
    Color tint{1, 1, 1, 1};

    float alpha() const { return color.a; }
    void setAlpha(float a) { color.a = a; }

    RectTransform* rectTransform() const;
    // Appends this element's triangles (three vertices each) for a canvas with `scale` pixels per
    // unit; the vertices are local.
    virtual void buildMesh(std::vector<UiVertex>& out, float scale) = 0;
};

}  // namespace rt::ui
