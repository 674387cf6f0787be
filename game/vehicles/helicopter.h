#pragma once
// A scenery helicopter flying a closed circuit of check points for as long as the level runs: it
// glides to each point with eased motion, turns there for two seconds to face the next one, and
// spins its rotor. Its flight is a chain of tween sequences on game time, so a pause holds it;
// the pause also silences its motor.

#include "game/core/events.h"
#include "runtime/audio/audio_source.h"
#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/core/transform.h"

#include <vector>

struct CheckPoint {
    rt::Ref<rt::Transform> point;  // where to fly; after set-up it faces the following point
    float moveTime = 0;            // seconds to fly the leg that ends here
};

class Helicopter : public rt::Component {
public:
    rt::Ref<rt::Transform> rotor;
    rt::Ref<rt::audio::AudioSource> motorSound;
    std::vector<CheckPoint> points;
    CheckPoint nextPoint;
    int nextPointIndex = 0;
    float rotorSpeed = 440;  // degrees per second

    // Seconds each turn on a check point takes.
    static constexpr float kTurnTime = 2;

    void awake() override;
    void update() override;

private:
    void OnGamePaused();
    void OnGameResumed();
    void AdvanceToNextPoint();
    void FlyNextLeg();

    Kestrune::EventSubscriptions subscriptions{this};
};
