/*
 * Gives derived components delayed actions, tweens and short accessors for their own object. Move,
 * GetPosition and SetPosition work on the anchored position when the object has a RectTransform
 * and on the world position otherwise, while fade and colour need an Image. New tweens and
 * sequences pass through own, which puts them on unscaled time if the flag is set. Those made by
 * Sequence are also kept in a list that they leave when killed, so that onDisable can stop the
 * ones still running.
 */
#include "game/core/base.h"

#include "runtime/core/game_object.h"
#include "runtime/core/time.h"
#include "runtime/ui/image.h"
#include "runtime/ui/rect_transform.h"

#include <climits>

RT_COMPONENT(Base) {
    t.method("Activate", &Base::Activate)
        .method("Deactivate", &Base::Deactivate)
        .method("GetFade", &Base::GetFade)
        .method("SetFade", &Base::SetFade)
        .method("KillSequences", &Base::KillSequences);
}

namespace tw = rt::tween;

// The flag is read when the tween is made, so changing it later leaves existing tweens on the
// clock they have.
tw::Tween Base::own(tw::Tween t) const { return unscaledTweens ? t.setUnscaled() : t; }
tw::Sequence Base::own(tw::Sequence s) const { return unscaledTweens ? s.setUnscaled() : s; }

rt::ui::RectTransform* Base::rect() const { return getComponent<rt::ui::RectTransform>(); }
rt::ui::Image* Base::image() const { return getComponent<rt::ui::Image>(); }

// ---- delayed actions and activation -----------------------------------------------------------

rt::RoutineHandle Base::DelayAction(float delay, std::function<void()> action, bool timeIndependent) {
    return startRoutine(DelayRoutine(delay, std::move(action), timeIndependent));
}

rt::Routine Base::DelayRoutine(float delay, std::function<void()> action, bool timeIndependent) {
    // The frame time is taken before the wait, so the current frame counts towards the delay.
    float remaining = delay;
    // Exactly zero still waits. With frames of 0.02 s a delay of 0.05 goes to 0.03, 0.01 and -0.01
    // and runs after three waits; a scaled delay of 0 begun while the time scale is 0 stays at
    // zero until time moves again.
    while (!(remaining < 0.0f)) {
        remaining -= timeIndependent ? rt::Time::unscaledDeltaTime() : rt::Time::deltaTime();
        co_await rt::nextFrame();
    }
    if (action) action();
}

void Base::Activate() { gameObject().setActive(true); }
void Base::Deactivate() { gameObject().setActive(false); }

// ---- tweens -----------------------------------------------------------------------------------

tw::Tween Base::Move(const rt::Vector3& endValue, float duration) {
    // Converting to Vector2 drops z, so for a UI rectangle (100, 50, 7) means the anchored point
    // (100, 50).
    if (auto* r = rect()) return own(tw::moveAnchored(*r, rt::Vector2(endValue), duration));
    return own(tw::move(transform(), endValue, duration));
}

tw::Tween Base::MoveX(float endValue, float duration) {
    if (auto* r = rect()) return own(tw::moveAnchoredAxis(*r, tw::Axis::X, endValue, duration));
    return own(tw::moveAxis(transform(), tw::Axis::X, endValue, duration));
}

tw::Tween Base::MoveY(float endValue, float duration) {
    if (auto* r = rect()) return own(tw::moveAnchoredAxis(*r, tw::Axis::Y, endValue, duration));
    return own(tw::moveAxis(transform(), tw::Axis::Y, endValue, duration));
}

tw::Tween Base::MoveZ(float endValue, float duration) {
    // An anchored position has only x and y, so the caller gets an empty tween here.
    if (rect()) return {};
    return own(tw::moveAxis(transform(), tw::Axis::Z, endValue, duration));
}

// Rotation and scale go through the transform for UI rectangles too; only position has a separate
// UI path.
tw::Tween Base::Rotate(const rt::Quaternion& endValue, float duration) {
    return own(tw::rotate(transform(), endValue, duration));
}
tw::Tween Base::Rotate(const rt::Vector3& endEulerAngles, float duration) {
    return own(tw::rotate(transform(), endEulerAngles, duration));
}
tw::Tween Base::RotateX(float endDegrees, float duration) {
    return own(tw::rotateAxis(transform(), tw::Axis::X, endDegrees, duration));
}
tw::Tween Base::RotateY(float endDegrees, float duration) {
    return own(tw::rotateAxis(transform(), tw::Axis::Y, endDegrees, duration));
}
tw::Tween Base::RotateZ(float endDegrees, float duration) {
    return own(tw::rotateAxis(transform(), tw::Axis::Z, endDegrees, duration));
}

tw::Tween Base::Scale(const rt::Vector3& endValue, float duration) {
    return own(tw::scale(transform(), endValue, duration));
}
tw::Tween Base::Scale(float endValue, float duration) { return own(tw::scale(transform(), endValue, duration)); }
tw::Tween Base::ScaleX(float endValue, float duration) {
    return own(tw::scaleAxis(transform(), tw::Axis::X, endValue, duration));
}
tw::Tween Base::ScaleY(float endValue, float duration) {
    return own(tw::scaleAxis(transform(), tw::Axis::Y, endValue, duration));
}
tw::Tween Base::ScaleZ(float endValue, float duration) {
    return own(tw::scaleAxis(transform(), tw::Axis::Z, endValue, duration));
}

tw::Tween Base::Fade(float endValue, float duration) {
    if (auto* im = image()) return own(tw::fade(*im, endValue, duration));
    // The result is an empty tween, so a caller that chains on it must allow for an object with no
    // image.
    return {};
}

float Base::GetFade() const {
    auto* im = image();
    return im ? im->alpha() : 0.0f;
}

void Base::SetFade(float alpha) {
    if (auto* im = image()) im->setAlpha(alpha);
}

// ---- sequences --------------------------------------------------------------------------------

tw::Sequence Base::Delay(float delay) { return own(tw::sequence().appendInterval(delay).setLink(this)); }

tw::Sequence Base::OnFinish(std::function<void()> callback) {
    return own(tw::sequence().appendCallback(std::move(callback)).setLink(this));
}

tw::Sequence Base::Sequence(std::span<const tw::Tween> tweens) {
    tw::Sequence s = own(tw::sequence());
    for (const tw::Tween& t : tweens) s.append(t);
    // The link keeps callbacks off a destroyed Base, which could not have unlisted itself.
    s.setLink(this).onKill([this, s] { std::erase(sequences, s); });
    // A sequence listed here has the onKill handler above, which takes it out by comparing
    // handles; one added to the list in another way would stay until KillSequences.
    sequences.push_back(s);
    return s;
}

void Base::KillSequences(bool complete) {
    std::vector<tw::Sequence> doomed;
    // Each kill runs the onKill handler, which erases from sequences; emptying that list first
    // keeps this loop's iterators valid. With A, B, C listed the order is C, B, A, and if
    // completing C starts D, sequences holds just D afterwards.
    doomed.swap(sequences);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) it->kill(complete);
}

// Passing false leaves the object where the tweens had brought it, without a jump to their end
// values.
void Base::onDisable() { KillSequences(false); }

// ---- accessors --------------------------------------------------------------------------------

rt::Vector3 Base::GetPosition() const {
    // z is given as 0 for a UI rectangle, so writing the result back through SetPosition restores
    // x and y only.
    if (auto* r = rect()) return rt::Vector3(r->anchoredPosition, 0.0f);
    return transform().position();
}

void Base::SetPosition(const rt::Vector3& position) {
    if (auto* r = rect()) r->anchoredPosition = rt::Vector2(position);
    else transform().setPosition(position);
}

rt::Vector3 Base::GetLocalPosition() const { return transform().localPosition(); }
void Base::SetLocalPosition(const rt::Vector3& position) { transform().setLocalPosition(position); }
rt::Quaternion Base::GetRotation() const { return transform().rotation(); }
void Base::SetRotation(const rt::Quaternion& rotation) { transform().setRotation(rotation); }
rt::Vector3 Base::GetEulerAngles() const { return transform().eulerAngles(); }
void Base::SetEulerAngles(const rt::Vector3& angles) { transform().setEulerAngles(angles); }
rt::Vector3 Base::GetScale() const { return transform().localScale(); }
void Base::SetScale(const rt::Vector3& scale) { transform().setLocalScale(scale); }
void Base::SetScale(float scale) { transform().setLocalScale(rt::Vector3(scale)); }

rt::Color Base::GetColor() const {
    auto* im = image();
    return im ? im->color : rt::Color{0, 0, 0, 0};
}

void Base::SetColor(const rt::Color& color) {
    if (auto* im = image()) im->color = color;
}

int Base::GetSiblingIndex() const { return transform().siblingIndex(); }
void Base::SetSiblingIndex(int index) { transform().setSiblingIndex(index); }
void Base::SetAsFirstSibling() { transform().setSiblingIndex(0); }
// Relies on setSiblingIndex taking an index past the last child as the last place.
void Base::SetAsLastSibling() { transform().setSiblingIndex(INT_MAX); }
