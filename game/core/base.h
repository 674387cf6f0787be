#pragma once
// The common base of the game's behaviours (the player, the helicopter, UI panels and buttons):
// delayed actions, activation, and tweens of its own object.
//
// Deriving: override onDisable only to add to it, and call Base::onDisable() from the override,
// or the object's sequences keep playing while it is disabled. Register the derived component
// with `t.inherit<Base>()` to take over the methods callable by name.
//
// Tweens made here run on game time, so they hold while the game is paused. UI that must go on
// while paused sets `unscaledTweens` (a derived panel or button does it once, in its constructor),
// or calls setUnscaled() on a result. Move, Rotate, Scale and Fade start playing by themselves on
// the next frame unless handed to Sequence first; inside a sequence, the sequence's time counts.

#include "runtime/core/component.h"
#include "runtime/core/routine.h"
#include "runtime/math/math.h"
#include "runtime/tween/tween.h"

#include <functional>
#include <span>
#include <type_traits>
#include <vector>

namespace rt::ui {
class Image;
class RectTransform;
}  // namespace rt::ui

class Base : public rt::Component {
public:
    // Sequences started through Sequence() that are still alive, oldest first.
    std::vector<rt::tween::Sequence> sequences;

    // Runs `action` once the delay has run out, counting frame times down from the current
    // frame's: a delay of 0 runs on the next frame, a negative one at once. Scaled delays hold
    // while the time scale is 0; with `timeIndependent` real frame times count. The routine
    // belongs to this component and stops with its object.
    rt::RoutineHandle DelayAction(float delay, std::function<void()> action, bool timeIndependent);

    void Activate();
    void Deactivate();

    // The anchored position of a UI rectangle, the world position otherwise.
    rt::tween::Tween Move(const rt::Vector3& endValue, float duration);
    rt::tween::Tween MoveX(float endValue, float duration);
    rt::tween::Tween MoveY(float endValue, float duration);
    rt::tween::Tween MoveZ(float endValue, float duration);  // none for a UI rectangle
    // World rotation.
    rt::tween::Tween Rotate(const rt::Quaternion& endValue, float duration);
    rt::tween::Tween Rotate(const rt::Vector3& endEulerAngles, float duration);
    rt::tween::Tween RotateX(float endDegrees, float duration);
    rt::tween::Tween RotateY(float endDegrees, float duration);
    rt::tween::Tween RotateZ(float endDegrees, float duration);
    // Local scale.
    rt::tween::Tween Scale(const rt::Vector3& endValue, float duration);
    rt::tween::Tween Scale(float endValue, float duration);
    rt::tween::Tween ScaleX(float endValue, float duration);
    rt::tween::Tween ScaleY(float endValue, float duration);
    rt::tween::Tween ScaleZ(float endValue, float duration);
    // Alpha of the UI image on this object; without one nothing happens and GetFade gives 0.
    rt::tween::Tween Fade(float endValue, float duration);
    float GetFade() const;
    void SetFade(float alpha);

    // A sequence that only waits; one that only runs `callback`. Neither is listed in `sequences`
    // on its own: they are meant as steps of Sequence().
    rt::tween::Sequence Delay(float delay);
    rt::tween::Sequence OnFinish(std::function<void()> callback);
    // Plays the tweens one after another; listed in `sequences` until it ends or is killed.
    rt::tween::Sequence Sequence(std::span<const rt::tween::Tween> tweens);
    template <class... T>
        requires(std::is_convertible_v<const T&, rt::tween::Tween> && ...)
    rt::tween::Sequence Sequence(const T&... tweens) {
        const rt::tween::Tween list[] = {rt::tween::Tween(tweens)..., rt::tween::Tween()};
        return Sequence(std::span<const rt::tween::Tween>(list, sizeof...(T)));
    }
    // Kills every listed sequence, newest first, completing them first when asked. Sequences that
    // completing starts are new and stay listed.
    void KillSequences(bool complete);

    // ---- one-line accessors: position as Move sees it, the transform's others, the image's colour
    rt::Vector3 GetPosition() const;
    void SetPosition(const rt::Vector3& position);
    rt::Vector3 GetLocalPosition() const;
    void SetLocalPosition(const rt::Vector3& position);
    rt::Quaternion GetRotation() const;
    void SetRotation(const rt::Quaternion& rotation);
    rt::Vector3 GetEulerAngles() const;
    void SetEulerAngles(const rt::Vector3& angles);
    rt::Vector3 GetScale() const;
    void SetScale(const rt::Vector3& scale);
    void SetScale(float scale);
    // The UI image's colour; fully transparent when there is no image.
    rt::Color GetColor() const;
    void SetColor(const rt::Color& color);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling();
    void SetAsLastSibling();

    void onDisable() override;

protected:
    // Tweens and sequences made from now on run on unscaled time.
    bool unscaledTweens = false;

    rt::ui::RectTransform* rect() const;
    rt::ui::Image* image() const;

private:
    rt::tween::Tween own(rt::tween::Tween t) const;
    rt::tween::Sequence own(rt::tween::Sequence s) const;
    rt::Routine DelayRoutine(float delay, std::function<void()> action, bool timeIndependent);
};
