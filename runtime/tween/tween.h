#pragma once
// Tweens: values driven from where they are to an end value over a duration, with an ease; and
// sequences that play tweens, waits and callbacks one after another.
//
//   auto t = rt::tween::move(transform, {0, 2, 0}, 0.5f).setEase(rt::tween::Ease::OutBack);
//   auto s = rt::tween::sequence().append(t).appendInterval(1).appendCallback([] { ... });
//   s.setUnscaled();   // keeps going while the game is paused
//   s.kill(true);      // jump to the end now and run what was still to run
//
// Timing. A tween takes its start values when it first runs, on the first frame after the one
// it was made in, and from then on advances by that frame's scaled time (or unscaled time when
// set so). It holds while its time does not advance, so scaled tweens hold at time scale 0. The
// manager runs after the components' updates and the routines (see engine.h).
//
// Handles. Tween and Sequence are small handles. Once a tween has finished, been killed or lost
// its target they read as inactive and every call on them does nothing; they stay safe to keep
// and to compare.
//
// Sequences. append() takes over a tween that has not run yet: from then on the sequence plays
// it, on the sequence's own time (the tween's scaled or unscaled setting no longer counts), and it
// cannot be killed on its own. Time left over when one step ends goes on to the next, so long
// chains keep their total length at any frame rate.
//
// Targets. A tween made on an object (a transform, an image ...) stops quietly when that object
// is destroyed: the rest of its sequence, its onComplete and pending callbacks never run; onKill
// still does. A link (setLink) ends it the same way when the linked object goes, and then not
// even onKill runs, so callbacks may safely use the linked object.

#include "runtime/core/object.h"
#include "runtime/math/math.h"
#include "runtime/tween/ease.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace rt {
class Transform;
}  // namespace rt

namespace rt::tween {

// What a tween animates. begin() takes the start values; apply() gets the eased progress, which
// an overshooting ease may take past 0..1, and exactly 1 at the end. Both are called only right
// after alive() said yes, so a track may hold a plain pointer to its target.
class Track {
public:
    explicit Track(const Object* target = nullptr) : target_(target ? target->id() : ObjectId{}) {}
    virtual ~Track() = default;
    // False once the target object is gone; a track without a target never goes.
    bool alive() const { return !target_.valid() || Object::find(target_) != nullptr; }
    virtual void begin() = 0;
    virtual void apply(float eased) = 0;

private:
    ObjectId target_;
};

class Tween {
public:
    Tween() = default;

    // True until the tween (or the sequence it plays in) finishes, is killed or loses its target.
    bool isActive() const;
    // Seconds; 0 for an inactive handle.
    float duration() const;
    // Seconds played so far.
    float elapsed() const;

    // The settings below only matter before the tween first runs, except the callbacks.
    Tween& setEase(Ease ease);  // sequences have none: their steps keep their own eases
    Tween& setUnscaled(bool unscaled = true);
    Tween& setLink(const Object* link);
    // Adds a callback for when it reaches its end, or is killed with completion.
    Tween& onComplete(std::function<void()> fn);
    // Adds a callback for when it ends in any way (after onComplete). Not called for a tween that
    // plays inside a sequence: the sequence's onKill is.
    Tween& onKill(std::function<void()> fn);

    // Stops it. With `complete` it first jumps to its end values and runs the callbacks still
    // to come, in order, then onComplete. Ignored on a tween that plays inside a sequence.
    void kill(bool complete = false);

    friend bool operator==(const Tween& a, const Tween& b) { return a.index_ == b.index_ && a.serial_ == b.serial_; }

protected:
    friend class Manager;
    Tween(uint32_t index, uint64_t serial) : index_(index), serial_(serial) {}
    uint32_t index_ = 0;
    uint64_t serial_ = 0;  // 0: never made
};

class Sequence : public Tween {
public:
    Sequence() = default;

    // Appends a step at the end. An inactive handle is ignored; a tween that has already run or
    // that belongs to a sequence is refused with a logged error.
    Sequence& append(const Tween& tween);
    Sequence& appendInterval(float seconds);
    Sequence& appendCallback(std::function<void()> fn);

    Sequence& setUnscaled(bool unscaled = true) {
        Tween::setUnscaled(unscaled);
        return *this;
    }
    Sequence& setLink(const Object* link) {
        Tween::setLink(link);
        return *this;
    }
    Sequence& onComplete(std::function<void()> fn) {
        Tween::onComplete(std::move(fn));
        return *this;
    }
    Sequence& onKill(std::function<void()> fn) {
        Tween::onKill(std::move(fn));
        return *this;
    }

private:
    friend class Manager;
    using Tween::Tween;
};

// A new, empty sequence; it plays once it has steps (an empty one ends on its first frame).
Sequence sequence();

// A tween of any track. A negative or NaN duration counts as 0: the end value on the first frame.
Tween make(std::unique_ptr<Track> track, float duration);

// Interpolation used by value tracks; overshooting eases extrapolate.
float mix(float a, float b, float t);
Vector2 mix(const Vector2& a, const Vector2& b, float t);
Vector3 mix(const Vector3& a, const Vector3& b, float t);
Vector4 mix(const Vector4& a, const Vector4& b, float t);
Color mix(const Color& a, const Color& b, float t);
Quaternion mix(const Quaternion& a, const Quaternion& b, float t);  // the short way round

// A track that reads and writes a value through two functions.
template <class T> class ValueTrack final : public Track {
public:
    ValueTrack(std::function<T()> get, std::function<void(const T&)> set, T end, const Object* target)
        : Track(target), get_(std::move(get)), set_(std::move(set)), end_(end) {}
    void begin() override { from_ = get_(); }
    void apply(float t) override { set_(t == 1.0f ? end_ : mix(from_, end_, t)); }

private:
    std::function<T()> get_;
    std::function<void(const T&)> set_;
    T from_{};
    T end_;
};

// A tween of a value through a getter and a setter. With a target, it stops quietly when the
// target is destroyed; give one whenever the functions use an object.
template <class T>
Tween to(std::function<T()> get, std::function<void(const T&)> set, const T& end, float duration,
         const Object* target = nullptr) {
    return make(std::make_unique<ValueTrack<T>>(std::move(get), std::move(set), end, target), duration);
}

// ---- shortcuts for scene objects; each stops quietly when its object is destroyed --------------

enum class Axis { X, Y, Z };

// World position, local position, or one axis of the world position (the others stay free).
Tween move(Transform& transform, const Vector3& end, float duration);
Tween moveLocal(Transform& transform, const Vector3& end, float duration);
Tween moveAxis(Transform& transform, Axis axis, float end, float duration);
// World rotation: to a quaternion the short way round; to Euler angles with each angle going the
// short way; or one Euler angle, the others kept as they were at the start.
Tween rotate(Transform& transform, const Quaternion& end, float duration);
Tween rotate(Transform& transform, const Vector3& endEuler, float duration);
Tween rotateAxis(Transform& transform, Axis axis, float endDegrees, float duration);
// Local scale; a float scales all three axes alike.
Tween scale(Transform& transform, const Vector3& end, float duration);
Tween scale(Transform& transform, float end, float duration);
Tween scaleAxis(Transform& transform, Axis axis, float end, float duration);

// Tweens and sequences alive right now (those inside sequences included); for tests and tools.
int activeCount();

}  // namespace rt::tween
