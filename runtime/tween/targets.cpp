// Tweens of transforms; those of UI rectangles and images live in runtime/ui. The functions hold
// plain pointers: the manager checks that the target is alive (Track's target) right before
// every call.

#include "runtime/core/transform.h"
#include "runtime/tween/tween.h"

namespace rt::tween {

namespace {

// The enumerator's value serves directly as a vector index, so Axis has to number its values 0 to
// 2.
int index(Axis a) { return int(a); }

// Euler angles, each going the short way from where it is when the tween starts. With one axis
// given, only that angle turns.
class EulerTrack final : public Track {
public:
    // `axis` is 0 to 2 to turn a single angle, or -1 to turn all three.
    EulerTrack(Transform& t, const Vector3& end, int axis) : Track(&t), target_(&t), end_(end), axis_(axis) {}
    void begin() override {
        from_ = target_->eulerAngles();
        // Angles that are not turned keep their starting value as their end, so mix() holds them
        // still. A turned angle may end outside 0..360: going from 350 to 10 the short way is +20,
        // so it ends at 370 rather than running back through 340 degrees.
        Vector3 end = from_;
        for (int i = 0; i < 3; ++i)
            if (axis_ < 0 || axis_ == i) end[i] = from_[i] + math::deltaAngle(from_[i], end_[i]);
        to_ = end;
    }
    // At the end to_ is set as it is, because from + (to - from) * 1 can be off by a rounding
    // error.
    void apply(float t) override { target_->setEulerAngles(t == 1.0f ? to_ : mix(from_, to_, t)); }

private:
    Transform* target_;
    Vector3 end_, from_{}, to_{};
    int axis_;
};

}  // namespace

Tween move(Transform& transform, const Vector3& end, float duration) {
    Transform* t = &transform;
    return to<Vector3>([t] { return t->position(); }, [t](const Vector3& v) { t->setPosition(v); }, end, duration,
                       &transform);
}

Tween moveLocal(Transform& transform, const Vector3& end, float duration) {
    Transform* t = &transform;
    return to<Vector3>([t] { return t->localPosition(); }, [t](const Vector3& v) { t->setLocalPosition(v); }, end,
                       duration, &transform);
}

Tween moveAxis(Transform& transform, Axis axis, float end, float duration) {
    Transform* t = &transform;
    const int i = index(axis);
    return to<float>([t, i] { return t->position()[i]; },
                     [t, i](const float& v) {
                         // The position is read again on each call and one component replaced, so
                         // the other two stay free for other code or for a second moveAxis()
                         // running at the same time.
                         Vector3 p = t->position();
                         p[i] = v;
                         t->setPosition(p);
                     },
                     end, duration, &transform);
}

Tween rotate(Transform& transform, const Quaternion& end, float duration) {
    Transform* t = &transform;
    // mix() slerps between rotations, which needs unit quaternions, so a scaled `end` is
    // normalized once here.
    return to<Quaternion>([t] { return t->rotation(); }, [t](const Quaternion& q) { t->setRotation(q); },
                          glm::normalize(end), duration, &transform);
}

Tween rotate(Transform& transform, const Vector3& endEuler, float duration) {
    return make(std::make_unique<EulerTrack>(transform, endEuler, -1), duration);
}

// Only the chosen component of `end` is read; the zeros in the others are ignored. Unlike
// moveAxis(), the track writes all three angles on each step, holding the other two at the values
// they had when it started.
Tween rotateAxis(Transform& transform, Axis axis, float endDegrees, float duration) {
    Vector3 end(0.0f);
    end[index(axis)] = endDegrees;
    return make(std::make_unique<EulerTrack>(transform, end, index(axis)), duration);
}

Tween scale(Transform& transform, const Vector3& end, float duration) {
    Transform* t = &transform;
    return to<Vector3>([t] { return t->localScale(); }, [t](const Vector3& v) { t->setLocalScale(v); }, end, duration,
                       &transform);
}

Tween scale(Transform& transform, float end, float duration) { return scale(transform, Vector3(end), duration); }

Tween scaleAxis(Transform& transform, Axis axis, float end, float duration) {
    Transform* t = &transform;
    const int i = index(axis);
    return to<float>([t, i] { return t->localScale()[i]; },
                     [t, i](const float& v) {
                         // Read afresh for the same reason as in moveAxis(): the other two
                         // components are left to whoever sets them.
                         Vector3 s = t->localScale();
                         s[i] = v;
                         t->setLocalScale(s);
                     },
                     end, duration, &transform);
}

}  // namespace rt::tween
