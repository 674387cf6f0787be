/*
 * Wraps a UI text component for setting and animating its content. awake finds the text on the
 * same object, and until then, or when there is none, setters do nothing and the tween methods
 * return an empty Tween.
 */
#include "game/ui/base_text.h"

#include "runtime/core/game_object.h"

#include "runtime/ui/text.h"
#include "runtime/ui/tweens.h"


RT_COMPONENT(BaseText) {
    // The casts pick one overload of SetText each; the integer one is registered under the
    // separate name SetNumber.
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
    // Handing the tween to the base lets it be stopped along with the object's other sequences,
    // while the caller still gets it to chain on.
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

rt::tween::Tween BaseText::TweenText(const std::string& to, float duration) {
    rt::ui::Text* t = textComponent.get();
    if (!t) return {};
    rt::tween::Tween tw = rt::ui::typeText(*t, to, duration);
    Sequence(tw);
    return tw;
}
