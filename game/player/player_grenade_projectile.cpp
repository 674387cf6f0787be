/*
 * Draws the grenade's predicted path from the hand for as long as the throw is being prepared. The
 * start event launches the Preview routine, which recomputes the curve each frame straight into
 * the line renderer's points, and the finish event stops it and empties the line. Both overloads
 * of CalculateGrenadePositions share one sampling loop, which takes its points from
 * CalculatePositionInTime and cuts the curve at the first hit.
 */
#include "game/player/player_grenade_projectile.h"

#include "game/player/player_behaviour.h"
#include "runtime/core/game_object.h"
#include "runtime/physics/components.h"
#include "runtime/physics/physics.h"
#include "runtime/render/components.h"

using Kestrune::Callback;
using Kestrune::Events;

RT_COMPONENT(PlayerGrenadeProjectile) {
    using P = PlayerGrenadeProjectile;
    t.field("lineRenderer", &P::lineRenderer)
        .method("OnPlayerStartGrenadeThrow", &P::OnPlayerStartGrenadeThrow)
        .method("OnPlayerFinishGreandeThrow", &P::OnPlayerFinishGreandeThrow);
}

void PlayerGrenadeProjectile::awake() {
    if (!lineRenderer) lineRenderer = getComponent<rt::render::LineRenderer>();
    if (rt::render::LineRenderer* line = lineRenderer.get()) {
        // The computed points are world positions, so the line must not apply its own transform to
        // them.
        line->useWorldSpace = true;
        line->setPositionCount(0);
    }
    subscriptions.add(Events::PlayerStartGrenadeThrow, Callback::bind(this, &PlayerGrenadeProjectile::OnPlayerStartGrenadeThrow));
    subscriptions.add(Events::PlayerFinishGreandeThrow, Callback::bind(this, &PlayerGrenadeProjectile::OnPlayerFinishGreandeThrow));
}

void PlayerGrenadeProjectile::OnPlayerStartGrenadeThrow() {
    // A grenade that blew up in the hand never says it left it: its preview must not run on
    // beside this one.
    stopRoutine(throwCoroutine);
    // Preview has no end of its own; the handle kept here is what lets the finish event stop it.
    throwCoroutine = startRoutine(Preview());
}

void PlayerGrenadeProjectile::OnPlayerFinishGreandeThrow() {
    // Stop before emptying the line: a routine still running would fill it again on its next pass.
    stopRoutine(throwCoroutine);
    throwCoroutine = {};
    if (rt::render::LineRenderer* line = lineRenderer.get()) line->setPositionCount(0);
}

rt::Routine PlayerGrenadeProjectile::Preview() {
    for (;;) {
        // Player, line and hand are looked up anew on each pass, because the routine outlives the
        // frame and they may be gone by the next one. If one is missing, the pass leaves the
        // line's points as they were.
        PlayerBehaviour* player = PlayerBehaviour::instance.get();
        rt::render::LineRenderer* line = lineRenderer.get();
        if (player && line) {
            if (const rt::Transform* hand = player->weaponSettings.GrenadePosition.get())
                CalculateGrenadePositions(hand->position(), player->GetGreandeVelocity(),
                                          player->weaponSettings.shootingLayers, line->positions);
        }
        co_await rt::nextFrame();
    }
}

std::vector<rt::Vector3> PlayerGrenadeProjectile::CalculateGrenadePositions(rt::Vector3 startPoint,
                                                                          rt::Vector3 velocity) const {
    const PlayerBehaviour* player = PlayerBehaviour::instance.get();
    std::vector<rt::Vector3> points;
    CalculateGrenadePositions(startPoint, velocity,
                              player ? player->weaponSettings.shootingLayers : rt::Layers::kDefaultRaycastLayers, points);
    return points;
}

void PlayerGrenadeProjectile::CalculateGrenadePositions(rt::Vector3 startPoint, rt::Vector3 velocity,
                                                        rt::LayerMask layers, std::vector<rt::Vector3>& points) const {
    points.clear();
    points.push_back(startPoint);
    for (int step = 1; step <= kMaxSteps; ++step) {
        // Times from the step count, so forty steps end on four seconds exactly.
        const rt::Vector3 next = CalculatePositionInTime(startPoint, velocity, float(step) * timeStep);
        rt::physics::HitInfo hit;
        // Each cast runs from the last point to the next, so an obstacle thinner than the gap
        // between samples still ends the path. The hit point replaces the sample that lay beyond
        // it.
        if (rt::physics::Physics::linecast(points.back(), next, &hit, layers)) {
            points.push_back(hit.point);
            return;
        }
        points.push_back(next);
    }
}

rt::Vector3 PlayerGrenadeProjectile::CalculatePositionInTime(rt::Vector3 startPoint, rt::Vector3 velocity, float time) {
    const rt::physics::World* world = rt::physics::Physics::world();
    const float g = world ? world->gravity().y : -9.81f;
    // Worked out from the start each time rather than from the previous sample, so errors do not
    // add up. With velocity (0, 5, 10) and gravity -9.81, one second gives an offset of (0, 0.095,
    // 10).
    return startPoint + velocity * time + rt::Vector3(0, 0.5f * g * time * time, 0);
}
