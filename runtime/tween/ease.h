#pragma once
// Easing curves: progress 0..1 in, eased progress out. Every curve gives exactly 0 at 0 and
// exactly 1 at 1, so a tween always lands on its end value.

namespace rt::tween {

enum class Ease {
    Linear,
    InQuad,     // starts slow
    OutQuad,    // ends slow
    InOutQuad,  // slow at both ends
    InSine,     // starts slow, gentler than InQuad
    OutBack,    // overshoots the end by about 10% and settles
};

// Tweens made without an ease use OutQuad: quick to react, soft to stop, which suits both UI
// feedback and small object motions.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// `t` outside 0..1 is clamped.
float evaluate(Ease ease, float t);

}  // namespace rt::tween
