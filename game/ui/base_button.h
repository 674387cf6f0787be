#pragma once
// Buttons that animate when touched, on real time so that they work on the pause screen. A press
// always stops the release animation and the other way round. The UI image on the button's own
// object is what they animate and what takes the pointer.
//
//   BaseButton        click -> onClick
//   BaseButtonColor   tints the image to pressedColor while held, back to its own colour after
//   BaseButtonImage   shows pressedImage while held, normalimage otherwise
//   BaseButtonScale   shrinks to 0.8 while held, back to 1 after

#include "game/core/base.h"
#include "runtime/render/texture.h"
#include "runtime/ui/callbacks.h"
#include "runtime/ui/events.h"

namespace rt::ui {
class Image;
}

class BaseButton : public Base,
                   public rt::ui::PointerClickHandler,
                   public rt::ui::PointerDownHandler,
                   public rt::ui::PointerUpHandler {
public:
    rt::ui::CallbackList onClick;

    BaseButton() { unscaledTweens = true; }

    bool IsRaycaseTarget() const;
    void SetRaycastTarget(bool raycaseTarget);
    virtual void AnimateFadeShow(float time);
    virtual void AnimateScaleShow(float time);

    void onPointerClick(rt::ui::PointerEvent&) override { OnPointerClick(); }
    void onPointerDown(rt::ui::PointerEvent&) override { OnPointerDown(); }
    void onPointerUp(rt::ui::PointerEvent&) override { OnPointerUp(); }
    virtual void OnPointerClick();
    virtual void OnPointerDown();
    virtual void OnPointerUp();

    void awake() override;

protected:
    rt::Ref<rt::ui::Image> _image;
};

class BaseButtonColor : public BaseButton {
public:
    rt::Color pressedColor{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f};
    rt::Color normalColor{1, 1, 1, 1};

    void awake() override;
    void OnPointerDown() override;
    void OnPointerUp() override;
};

class BaseButtonImage : public BaseButton {
public:
    rt::Ref<rt::render::Texture2D> normalimage;
    rt::Ref<rt::render::Texture2D> pressedImage;

    void awake() override;
    void OnPointerDown() override;
    void OnPointerUp() override;
};

class BaseButtonScale : public BaseButton {
public:
    void OnPointerDown() override;
    void OnPointerUp() override;
};
