#include "game/ui/base_text.h"

#include "runtime/core/game_object.h"

#include "runtime/ui/markup.h"
#include "runtime/ui/text.h"
#include "runtime/ui/tweens.h"

#include <algorithm>
#include <cmath>

RT_COMPONENT(BaseText) {
    t.stateField("textComponent", &BaseText::textComponent)
        .method("SetText", static_cast<void (BaseText::*)(const std::string&)>(&BaseText::SetText))
        .method("SetNumber", static_cast<void (BaseText::*)(int)>(&BaseText::SetText));
}

void BaseText::awake() { textComponent = getComponent<rt::ui::Text>(); }

void BaseText::SetText(const std::string& text) {
    if (rt::ui::Text* t = textComponent.get()) t->setText(text);
}

void BaseText::SetText(int text) { SetText(std::to_string(text)); }

rt::tween::Tween BaseText::TweenColor(const rt::Color& to, float duration) {
    rt::ui::Text* t = textComponent.get();
    if (!t) return {};
    rt::tween::Tween tw = rt::ui::color(*t, to, duration);
    Sequence(tw);
    return tw;
}

rt::tween::Tween BaseText::TweenFade(float to, float duration) {
    rt::ui::Text* t = textComponent.get();
    if (!t) return {};
    rt::tween::Tween tw = rt::ui::fade(*t, to, duration);
    Sequence(tw);
    return tw;
}

// Shows the first round(p × n) visible characters of the target at eased progress p; the old
// text is gone from the first frame.
rt::tween::Tween BaseText::TweenText(const std::string& to, float duration) {
    rt::ui::Text* t = textComponent.get();
    if (!t) return {};
    const bool rich = t->richText;
    const size_t n = rt::ui::visibleLength(to, rich);
    rt::Ref<rt::ui::Text> target(t);
    t->setText(rt::ui::visiblePrefix(to, 0, rich));
    rt::tween::Tween tw = rt::tween::to<float>(
        [] { return 0.0f; },
        [target, to, n, rich](const float& p) {
            if (rt::ui::Text* tx = target.get()) {
                const float shown = std::round(std::clamp(p, 0.0f, 1.0f) * float(n));
                tx->setText(p >= 1.0f ? to : rt::ui::visiblePrefix(to, size_t(shown), rich));
            }
        },
        1.0f, duration, t);
    Sequence(tw);
    return tw;
}
