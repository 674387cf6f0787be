#pragma once
// A picture or a plain coloured rectangle on a UI element. The start of the UI toolkit: the
// renderer and pointer hits come later; colour, alpha and fill are what behaviours and tweens
// change today.

#include "runtime/core/component.h"
#include "runtime/math/math.h"

#include <string>

namespace rt::ui {

class Image : public Component {
public:
    Color color;              // tint, multiplied with the picture; white and opaque by default
    float fillAmount = 1.0f;  // share of the picture shown, 0..1 (radial or bar fills)
    std::string sprite;       // name of the picture; empty draws a plain rectangle

    float alpha() const { return color.a; }
    // Alpha is not clamped: an overshooting ease may pass 1 for a moment.
    void setAlpha(float a) { color.a = a; }
    // Clamped to 0..1; NaN reads as empty.
    void setFillAmount(float amount);
};

}  // namespace rt::ui
