#pragma once
// Navigation as scene components: the scene's navigation settings, the path-planning agent and
// the mesh queries behaviours make.
//
// What is walked on: the navigation mesh is built from the static colliders of the active
// objects on the settings' walkable layers: box, mesh and terrain colliders that are not
// triggers and have no rigid body on their object or a parent. Spheres, capsules and character
// controllers (actors, props) are left out. The build runs when a scene with a NavMeshSettings
// has loaded, or when the settings start in a scene put together in code.
//
// The agent plans; whether it also moves its object is its `updatePosition` flag. With the flag
// cleared the body is moved by someone else (root motion through the character mover) and the
// agent follows it each frame, re-planning from where the body is when it has left the path.
//
// Sections: settings · paths and hits · agent · mesh queries.

#include "runtime/core/component.h"
#include "runtime/core/layers.h"
#include "runtime/nav/nav_mesh.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace rt::nav {

// ---- settings -------------------------------------------------------------------------------

class NavMeshSettings final : public Component {
public:
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float maxSlope = 45.0f;
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    LayerMask walkableLayers = ~LayerMask(0);

    void start() override;
    void onDestroy() override;

    // Builds the mesh again from the scene as it stands now (after moving level geometry).
    void Rebuild();
    BuildSettings buildSettings() const;
};

// ---- paths and hits -------------------------------------------------------------------------

struct NavMeshPath {
    std::vector<Vector3> corners;  // from the start to the end (clamped for a partial path)
    PathStatus status = PathStatus::Invalid;
};

struct NavMeshHit {
    Vector3 position{0};
    Vector3 normal{0};
    float distance = 0;
    bool hit = false;
};

// ---- agent ----------------------------------------------------------------------------------

class NavMeshAgent final : public Component {
public:
    float speed = 3.5f;
    // Zero: the agent takes its speed at once (when it moves its object itself).
    float acceleration = 8.0f;
    float angularSpeed = 120.0f;  // degrees per second
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;
    bool updatePosition = true;
    bool updateRotation = true;
    // Slow down so as to stop at the stopping distance instead of overshooting it.
    bool autoBraking = true;
    bool isStopped = false;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // Asks for a path to the point of the mesh nearest to `point`; it is planned at the next
    // frame's navigation update. False (and nothing changes) when the point or the agent is off
    // the mesh.
    bool SetDestination(const Vector3& point);
    const Vector3& destination() const { return destination_; }
    void ResetPath();
    // Moves the agent (and its object) to the mesh point nearest to `position`.
    bool Warp(const Vector3& position);
    // A path from the agent to `target` now, without changing the agent's own.
    bool CalculatePath(const Vector3& target, NavMeshPath& path) const;

    bool hasPath() const { return hasPath_; }
    bool pathPending() const { return pending_; }
    PathStatus pathStatus() const { return status_; }
    // Along the corners from the agent to the end; infinity while pending or unknown.
    float remainingDistance() const { return pending_ ? std::numeric_limits<float>::infinity() : remaining_; }
    // The next corner of the path, or the agent's own position without one.
    const Vector3& steeringTarget() const { return steering_; }
    const Vector3& desiredVelocity() const { return desired_; }
    const Vector3& velocity() const { return velocity_; }
    // The agent's place on the mesh.
    const Vector3& nextPosition() const { return position_; }
    bool isOnNavMesh() const;

    // The frame's work, run by the navigation subsystem after the components' updates.
    void step(float dt);

private:
    Vector3 extents() const;
    bool locate(const Vector3& around);
    void followBody();
    void plan();
    void refreshCorners();
    void moveSelf(float dt);
    // Moves the agent's place to `target` along the surface and keeps the path starting at the
    // polygon the agent is on; false when that polygon is not on the path.
    bool advanceTo(const Vector3& target);
    void clearPath();

    // The mesh's polygon nearest to a destination, asked of the mesh only for a point, agent size
    // or mesh other than last time: behaviours hand in the same waypoint every frame, and the
    // plan that follows a new one looks it up again.
    NearestPoly nearestTo(const NavMeshData& mesh, const Vector3& point);

    std::uint64_t meshGeneration_ = 0;
    PolyRef ref_ = 0;
    Vector3 position_{0};
    Vector3 destination_{0};
    Vector3 target_{0};  // the destination on the mesh (clamped for a partial path)
    bool hasDestination_ = false;
    bool pending_ = false;
    std::int64_t pendingSince_ = 0;
    bool hasPath_ = false;
    PathStatus status_ = PathStatus::Invalid;
    float remaining_ = std::numeric_limits<float>::infinity();
    bool reachesEnd_ = false;
    Vector3 steering_{0};
    Vector3 desired_{0};
    Vector3 velocity_{0};
    std::vector<PolyRef> corridor_;
    std::vector<Vector3> corners_;     // the next few, the agent's place first
    std::vector<Vector3> fullCorners_;  // the whole string-pulled path at planning time
    std::vector<float> tail_;           // distance from each of fullCorners_ to the end
    std::vector<PolyRef> visited_;
    // Counts every change of the path (corridor, end, whole corners): the few corners are worked
    // out again only when the path or the agent's place changed since they were.
    std::uint64_t pathEdits_ = 0;
    std::uint64_t cornersEdit_ = 0;
    std::uint64_t cornersGeneration_ = 0;
    Vector3 cornersFrom_{0};
    bool cornersHeld_ = false;
    // The last answer of nearestTo; generation 0 is no answer yet (meshes count from 1).
    Vector3 checkedPoint_{0};
    Vector3 checkedExtents_{0};
    std::uint64_t checkedGeneration_ = 0;
    NearestPoly checked_;
};

// ---- mesh queries ---------------------------------------------------------------------------

class NavMesh {
public:
    // The mesh point nearest to `point` within `maxDistance`; false when there is none.
    static bool SamplePosition(const Vector3& point, float maxDistance, NavMeshHit& hit);
    // Walks a straight line over the mesh from `source` (taken onto the mesh) towards `target`;
    // true when an edge of the mesh stops it first, with `hit` where it stopped.
    static bool Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit);
    static bool CalculatePath(const Vector3& source, const Vector3& target, NavMeshPath& path);
    // The mesh the queries run on; null when no scene has built one.
    static const NavMeshData* data();
};

}  // namespace rt::nav
