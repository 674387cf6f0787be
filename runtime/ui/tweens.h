#pragma once
// Tween shortcuts for UI rectangles, images and texts. They live here, not in the tween module,
// so that the UI stands on tweens and never the other way round. The rt::tween names stay for
// code written before the move.

#include "runtime/math/math.h"
#include "runtime/tween/tween.h"

#include <string>

namespace rt::ui {

class RectTransform;
class Graphic;
class Text;

// The anchored position of a UI rectangle (x and y only; Z is ignored).
tween::Tween moveAnchored(RectTransform& rect, const Vector2& end, float duration);
tween::Tween moveAnchoredAxis(RectTransform& rect, tween::Axis axis, float end, float duration);
// The alpha, or the whole colour, of an image or text.
tween::Tween fade(Graphic& graphic, float endAlpha, float duration);
tween::Tween color(Graphic& graphic, const Color& end, float duration);
// Types `to` into the text over the duration: at eased progress p the text shows the first
// round(p × n) shown characters of `to` (markup tags whole, never half a tag), and exactly `to`
// at the end. The old text is gone from the start.
tween::Tween typeText(Text& text, std::string to, float duration);

}  // namespace rt::ui

namespace rt::tween {
using ui::color;
using ui::fade;
using ui::moveAnchored;
using ui::moveAnchoredAxis;
}  // namespace rt::tween
