#pragma once
// A helper on a UI text: sets it from strings or numbers and tweens its colour, its alpha, or
// types a new text in (markup kept whole, no scrambling), on real time.

#include "game/core/base.h"

#include <string>

#include "runtime/ui/text.h"

class BaseText : public Base {
public:
    rt::Ref<rt::ui::Text> textComponent;

    BaseText() { unscaledTweens = true; }

    rt::ui::Text* GetTextComponent() const { return textComponent.get(); }
    void SetText(const std::string& text);
    void SetText(int text);
    rt::tween::Tween TweenColor(const rt::Color& to, float duration);
    rt::tween::Tween TweenFade(float to, float duration);
    rt::tween::Tween TweenText(const std::string& to, float duration);

    void awake() override;
};
