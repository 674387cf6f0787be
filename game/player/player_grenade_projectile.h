#pragma once
// The flight path of the grenade in the hand, drawn as a line in the world while the grenade
// control is held: the ballistic curve sampled every 0.1 s of flight from the hand, ending on
// the first obstacle, or after four seconds of flight when it meets nothing (over the edge of
// the level). It ignores drag and bounces; the thrown grenade is flown by the physics system.

#include "game/core/events.h"
#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"
#include "runtime/core/layers.h"
#include "runtime/math/math.h"

#include <vector>

namespace rt::render {
class LineRenderer;
}

class PlayerGrenadeProjectile final : public rt::Component {
public:
    static constexpr float timeStep = 0.1f;
    // Steps of timeStep after the hand: four seconds of flight, 41 points with the hand.
    static constexpr int kMaxSteps = 40;

    rt::Ref<rt::render::LineRenderer> lineRenderer;
    rt::RoutineHandle throwCoroutine;

    void OnPlayerStartGrenadeThrow();
    void OnPlayerFinishGreandeThrow();

    // Against the live player's shooting layers (all but "Ignore Raycast" without a player).
    std::vector<rt::Vector3> CalculateGrenadePositions(rt::Vector3 startPoint, rt::Vector3 velocity) const;
    // The same into `points`, reusing its storage.
    void CalculateGrenadePositions(rt::Vector3 startPoint, rt::Vector3 velocity, rt::LayerMask layers,
                                   std::vector<rt::Vector3>& points) const;
    static rt::Vector3 CalculatePositionInTime(rt::Vector3 startPoint, rt::Vector3 velocity, float time);

    void awake() override;

private:
    rt::Routine Preview();
    Kestrune::EventSubscriptions subscriptions{this};
};
