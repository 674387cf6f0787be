/*
 * Implements a touch button and three variants that show the press by colour, picture or scale.
 * Pointer events reach the virtual OnPointer methods; the base versions of down and up stop the
 * running tweens, and a variant then starts its own effect. Everything that touches the image goes
 * through _image, which awake looks up once, so a button without an image still clicks but shows
 * no colour or picture change.
 */
#include "game/ui/base_button.h"

#include "runtime/core/game_object.h"
#include "runtime/tween/ease.h"
#include "runtime/ui/image.h"

namespace {
// Each button class registers the shared members for its own type T, so the casts turn pointers to
// BaseButton members into pointers to members of T. Dispatch stays virtual: OnPointerDown
// registered here still reaches the override of a derived class.
template <class T> void describeButton(rt::ComponentBuilder<T>& t) {
    t.field("onClick", static_cast<rt::ui::CallbackList T::*>(&BaseButton::onClick))
        .method("IsRaycaseTarget", static_cast<bool (T::*)() const>(&BaseButton::IsRaycaseTarget))
        .method("SetRaycastTarget", static_cast<void (T::*)(bool)>(&BaseButton::SetRaycastTarget))
        .method("AnimateFadeShow", static_cast<void (T::*)(float)>(&BaseButton::AnimateFadeShow))
        .method("AnimateScaleShow", static_cast<void (T::*)(float)>(&BaseButton::AnimateScaleShow))
        .method("OnPointerClick", static_cast<void (T::*)()>(&BaseButton::OnPointerClick))
        .method("OnPointerDown", static_cast<void (T::*)()>(&BaseButton::OnPointerDown))
        .method("OnPointerUp", static_cast<void (T::*)()>(&BaseButton::OnPointerUp));
}
}  // namespace

RT_COMPONENT(BaseButton) { describeButton(t); }
RT_COMPONENT(BaseButtonColor) {
    describeButton(t);
    t.field("pressedColor", &BaseButtonColor::pressedColor).field("normalColor", &BaseButtonColor::normalColor);
}
RT_COMPONENT(BaseButtonImage) {
    describeButton(t);
    t.field("normalimage", &BaseButtonImage::normalimage).field("pressedImage", &BaseButtonImage::pressedImage);
}
RT_COMPONENT(BaseButtonScale) { describeButton(t); }

namespace tw = rt::tween;

void BaseButton::awake() { _image = getComponent<rt::ui::Image>(); }

bool BaseButton::IsRaycaseTarget() const { return _image && _image->raycastTarget; }

void BaseButton::SetRaycastTarget(bool raycaseTarget) {
    if (_image) _image->raycastTarget = raycaseTarget;
}

void BaseButton::OnPointerClick() { onClick.invoke(); }
void BaseButton::OnPointerDown() { KillSequences(false); }
void BaseButton::OnPointerUp() { KillSequences(false); }

void BaseButton::AnimateFadeShow(float time) {
    // Running tweens end first, so that none of them writes over the zero alpha set next, from
    // which the fade to 1 starts.
    KillSequences(false);
    SetFade(0);
    Sequence(Fade(1, time).setEase(tw::Ease::InSine));
}

void BaseButton::AnimateScaleShow(float time) {
    KillSequences(false);
    SetScale(0.0f);
    Sequence(Scale(1.0f, time).setEase(tw::Ease::OutBack));
}

void BaseButtonColor::awake() {
    BaseButton::awake();
    // Needs the base awake first, since that fills _image. The image's colour at creation replaces
    // any value normalColor held before, and the release tween returns to it.
    if (_image) normalColor = _image->color;
}

void BaseButtonColor::OnPointerDown() {
    // The base call has to come before Sequence: it stops the release tween, and placed after it
    // would stop the press tween just started.
    BaseButton::OnPointerDown();
    if (_image) Sequence(rt::tween::color(*_image, pressedColor, 0.2f));
}

void BaseButtonColor::OnPointerUp() {
    BaseButton::OnPointerUp();
    if (_image) Sequence(rt::tween::color(*_image, normalColor, 0.2f));
}

void BaseButtonImage::awake() {
    BaseButton::awake();
    if (_image) _image->setPicture(normalimage.get());
}

void BaseButtonImage::OnPointerDown() {
    BaseButton::OnPointerDown();
    if (_image) _image->setPicture(pressedImage.get());
}

void BaseButtonImage::OnPointerUp() {
    BaseButton::OnPointerUp();
    if (_image) _image->setPicture(normalimage.get());
}

void BaseButtonScale::OnPointerDown() {
    BaseButton::OnPointerDown();
    Sequence(Scale(0.8f, 0.1f));
}

void BaseButtonScale::OnPointerUp() {
    BaseButton::OnPointerUp();
    Sequence(Scale(1.0f, 0.1f));
}
