/*
 * Builds tweens for UI objects out of a getter, a setter, an end value and a duration. The lambdas
 * hold plain pointers to the target, which is also handed to the tween as its last argument.
 * Nothing is written here directly; the target changes when the tween calls the setter.
 */
#include "runtime/ui/tweens.h"

#include "runtime/ui/graphic.h"
#include "runtime/ui/markup.h"
#include "runtime/ui/rect_transform.h"
#include "runtime/ui/text.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace rt::ui {

tween::Tween moveAnchored(RectTransform& rect, const Vector2& end, float duration) {
    RectTransform* r = &rect;
    return tween::to<Vector2>([r] { return r->getAnchoredPosition(); },
                              [r](const Vector2& v) { r->setAnchoredPosition(v); }, end, duration, &rect);
}

tween::Tween moveAnchoredAxis(RectTransform& rect, tween::Axis axis, float end, float duration) {
    RectTransform* r = &rect;
    const int i = int(axis);
    if (i > 1) return {};  // a UI rectangle has no anchored depth
    // The setter reads the whole position again and replaces one component, so tweens on x and y
    // can run together without undoing each other.
    return tween::to<float>([r, i] { return r->getAnchoredPosition()[i]; },
                            [r, i](const float& v) {
                                Vector2 p = r->getAnchoredPosition();
                                p[i] = v;
                                r->setAnchoredPosition(p);
                            },
                            end, duration, &rect);
}

tween::Tween fade(Graphic& graphic, float endAlpha, float duration) {
    Graphic* g = &graphic;
    return tween::to<float>([g] { return g->alpha(); }, [g](const float& a) { g->setAlpha(a); }, endAlpha, duration,
                            &graphic);
}

tween::Tween color(Graphic& graphic, const Color& end, float duration) {
    Graphic* g = &graphic;
    return tween::to<Color>([g] { return g->color; }, [g](const Color& c) { g->color = c; }, end, duration, &graphic);
}

tween::Tween typeText(Text& text, std::string to, float duration) {
    Text* t = &text;
    // Text has no number to start from, so both lambdas share this progress value. Reading the
    // start resets it to 0.
    auto progress = std::make_shared<float>(0.0f);
    // Counts shown characters only, so tags take no typing time.
    const size_t n = visibleLength(to, text.richText);
    return tween::to<float>([progress] { return *progress = 0.0f; },
                            [t, progress, to = std::move(to), n](const float& p) {
                                *progress = p;
                                // Eased progress may go past 1; the full string is set from there
                                // on, without cutting a prefix.
                                if (p >= 1.0f) {
                                    t->text = to;
                                    return;
                                }
                                // The clamp keeps a negative eased value from becoming a huge
                                // size_t. With n = 5, p = 0.5 gives 2.5, which rounds to 3
                                // characters.
                                const float shown = std::round(std::clamp(p, 0.0f, 1.0f) * float(n));
                                t->text = visiblePrefix(to, size_t(shown), t->richText);
                            },
                            1.0f, duration, &text);
}

}  // namespace rt::ui
