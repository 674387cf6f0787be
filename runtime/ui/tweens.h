#pragma once
// Tween shortcuts for UI rectangles, images and texts. They live here, not in the tween module,
// so that the UI stands on tweens and never the other way round. The rt::tween names stay for
// code written before the move.

#include "runtime/math/math.h"
#include "runtime/tween/tween.h"

namespace rt::ui {

class RectTransform;
class Graphic;

// The anchored position of a UI rectangle (x and y only; Z is ignored).
tween::Tween moveAnchored(RectTransform& rect, const Vector2& end, float duration);
tween::Tween moveAnchoredAxis(RectTransform& rect, tween::Axis axis, float end, float duration);
// The alpha, or the whole colour, of an image or text.
tween::Tween fade(Graphic& graphic, float endAlpha, float duration);
tween::Tween color(Graphic& graphic, const Color& end, float duration);

}  // namespace rt::ui

namespace rt::tween {
using ui::color;
using ui::fade;
using ui::moveAnchored;
using ui::moveAnchoredAxis;
}  // namespace rt::tween
