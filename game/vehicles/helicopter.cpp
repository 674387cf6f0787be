#include "game/vehicles/helicopter.h"

#include "runtime/core/log.h"
#include "runtime/core/time.h"
#include "runtime/math/math.h"
#include "runtime/tween/tween.h"

using Kestrune::Callback;
using Kestrune::Events;

RT_RECORD(CheckPoint) { r.field("point", &CheckPoint::point).field("moveTime", &CheckPoint::moveTime); }

RT_COMPONENT(Helicopter) {
    t.field("rotor", &Helicopter::rotor)
        .field("motorSound", &Helicopter::motorSound)
        .field("points", &Helicopter::points)
        .stateField("nextPoint", &Helicopter::nextPoint)
        .stateField("nextPointIndex", &Helicopter::nextPointIndex)
        .field("rotorSpeed", &Helicopter::rotorSpeed);
}

void Helicopter::awake() {
    if (points.size() == 1) rt::log::error("Helicopter: points count must be more than 1.");
    subscriptions.add(Events::GamePaused, Callback::bind(this, &Helicopter::OnGamePaused));
    subscriptions.add(Events::GameResumed, Callback::bind(this, &Helicopter::OnGameResumed));
    // Each point faces the one after it, the last the first, so a turn on a point heads the
    // helicopter down the next leg.
    const std::size_t count = points.size();
    for (std::size_t i = 0; i < count; ++i) {
        rt::Transform* here = points[i].point.get();
        rt::Transform* next = points[(i + 1) % count].point.get();
        if (here && next && here != next) here->lookAt(next->position());
    }
    if (count >= 2) {
        if (const rt::Transform* first = points[0].point.get())
            transform().setPositionAndRotation(first->position(), first->rotation());
    }
    AdvanceToNextPoint();
    FlyNextLeg();
}

void Helicopter::update() {
    if (rt::Transform* r = rotor.get()) r->rotateAround(r->position(), r->up(), rotorSpeed * rt::Time::deltaTime());
}

void Helicopter::OnGamePaused() {
    if (rt::audio::AudioSource* s = motorSound.get()) s->stop();
}

void Helicopter::OnGameResumed() {
    if (rt::audio::AudioSource* s = motorSound.get()) s->play();
}

void Helicopter::AdvanceToNextPoint() {
    if (points.size() < 2) return;
    ++nextPointIndex;
    nextPoint = points[static_cast<std::size_t>(nextPointIndex) % points.size()];
}

// One leg: glide to the next point, then turn on it to the way it faces, then the next leg. The
// turn's end is taken now, when the leg starts.
void Helicopter::FlyNextLeg() {
    if (points.size() < 2) return;
    rt::Transform* target = nextPoint.point.get();
    if (!target) {
        rt::log::error("Helicopter: a check point has no transform.");
        return;
    }
    const rt::Quaternion facing = target->rotation();
    auto move = rt::tween::move(transform(), target->position(), nextPoint.moveTime).setEase(rt::tween::Ease::InOutQuad);
    auto turn = rt::tween::rotate(transform(), facing, kTurnTime).setEase(rt::tween::Ease::InOutQuad);
    rt::tween::sequence()
        .append(move)
        .appendCallback([this] { AdvanceToNextPoint(); })
        .append(turn)
        .appendCallback([this] { FlyNextLeg(); })
        .setLink(this);
}
