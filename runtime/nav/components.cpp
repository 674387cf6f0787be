/*
 * Registers the navigation components with reflection and moves agents across the navigation mesh
 * of the live NavSystem. SetDestination() only records a goal; step() later plans a corridor of
 * polygons to it, pulls a few corners out of the corridor, steers at the next one and walks along
 * the surface. Polygon references are valid only for the mesh generation they came from, so the
 * agent stores that number and starts over when it changes. The static queries at the end work on
 * the same mesh without an agent.
 */
#include "runtime/nav/components.h"

#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/core/time.h"
#include "runtime/core/transform.h"
#include "runtime/nav/nav_system.h"

#include <algorithm>
#include <cmath>

namespace rt::nav {

using math::sameBits;

// The quoted strings are the names that reflection knows the members by, so renaming one changes
// what users of that data must ask for.
RT_COMPONENT_NAMED(NavMeshSettings, "NavMeshSettings") {
    t.field("agentRadius", &NavMeshSettings::agentRadius)
        .field("agentHeight", &NavMeshSettings::agentHeight)
        .field("agentClimb", &NavMeshSettings::agentClimb)
        .field("maxSlope", &NavMeshSettings::maxSlope)
        .field("cellSize", &NavMeshSettings::cellSize)
        .field("cellHeight", &NavMeshSettings::cellHeight)
        .field("walkableLayers", &NavMeshSettings::walkableLayers)
        .method("Rebuild", &NavMeshSettings::Rebuild);
}

RT_COMPONENT_NAMED(NavMeshAgent, "NavMeshAgent") {
    t.field("speed", &NavMeshAgent::speed)
        .field("acceleration", &NavMeshAgent::acceleration)
        .field("angularSpeed", &NavMeshAgent::angularSpeed)
        .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .field("radius", &NavMeshAgent::radius)
        .field("height", &NavMeshAgent::height)
        .field("updatePosition", &NavMeshAgent::updatePosition)
        .field("updateRotation", &NavMeshAgent::updateRotation)
        .field("autoBraking", &NavMeshAgent::autoBraking)
        .field("isStopped", &NavMeshAgent::isStopped)
        .method("SetDestination", &NavMeshAgent::SetDestination)
        .method("ResetPath", &NavMeshAgent::ResetPath)
        .method("Warp", &NavMeshAgent::Warp)
        .method("hasPath", &NavMeshAgent::hasPath)
        .method("pathPending", &NavMeshAgent::pathPending)
        .method("remainingDistance", &NavMeshAgent::remainingDistance)
        .method("steeringTarget", &NavMeshAgent::steeringTarget)
        .method("isOnNavMesh", &NavMeshAgent::isOnNavMesh);
}

namespace {

// Corners asked for each frame: enough to steer and to see the end when it is near.
constexpr int kFewCorners = 4;
// The distance left while there is no path, so that it can't pass for an arrival.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

NavSystem* navSystem() { return NavSystem::live(); }
// Null without a live system or before it has a mesh, so callers test the result before use.
const NavMeshData* meshData() {
    NavSystem* s = navSystem();
    return s ? s->mesh() : nullptr;
}

float pathLength(const std::vector<Vector3>& pts) {
    float sum = 0;
    for (size_t i = 1; i < pts.size(); ++i) sum += glm::length(pts[i] - pts[i - 1]);
    return sum;
}

float horizontalDistance(const Vector3& a, const Vector3& b) { return glm::length(Vector3(a.x - b.x, 0, a.z - b.z)); }

// Search box for queries made without an agent, sized from the settings the mesh was built with.
// The floors keep it usable for small agents: radius 0.2 would give 0.4 and is raised to 0.5.
Vector3 queryExtents(const NavMeshData& mesh) {
    const BuildSettings& s = mesh.settings();
    return {std::max(2 * s.agentRadius, 0.5f), std::max(s.agentHeight, 1.0f), std::max(2 * s.agentRadius, 0.5f)};
}

// tail[i] is the distance from corner i to the end of the path, summed backwards. Corners 3 and
// then 4 apart give 7, 4, 0.
void fillTail(const std::vector<Vector3>& corners, std::vector<float>& tail) {
    tail.assign(corners.size(), 0.0f);
    for (size_t i = corners.size(); i-- > 1;) tail[i - 1] = tail[i] + glm::length(corners[i] - corners[i - 1]);
}

// The path is reset first, so a failure leaves no corners and the status Invalid. A partial result
// counts as success, with its goal moved to the closest point of the last polygon reached.
bool pathBetween(const NavMeshData& mesh, PolyRef startRef, const Vector3& start, const Vector3& target,
                 const Vector3& extents, NavMeshPath& path) {
    path.corners.clear();
    path.status = PathStatus::Invalid;
    const NearestPoly end = mesh.nearest(target, extents);
    if (startRef == 0 || end.ref == 0) return false;
    std::vector<PolyRef> polys;
    path.status = mesh.findPath(startRef, start, end.ref, end.point, polys);
    if (path.status == PathStatus::Invalid) return false;
    const Vector3 goal = path.status == PathStatus::Partial ? mesh.closestPoint(polys.back(), target) : end.point;
    // The limit allows one corner for each polygon in the corridor, plus the start and the goal.
    mesh.straightPath(start, goal, polys, path.corners, int(polys.size()) + 2);
    return true;
}

}  // namespace

// ---- settings -------------------------------------------------------------------------------

BuildSettings NavMeshSettings::buildSettings() const {
    BuildSettings b;
    b.agentRadius = agentRadius;
    b.agentHeight = agentHeight;
    b.agentClimb = agentClimb;
    b.maxSlope = maxSlope;
    b.cellSize = cellSize;
    b.cellHeight = cellHeight;
    return b;
}

void NavMeshSettings::start() {
    // A loaded scene was built when it loaded; a scene made in code is built here.
    if (NavSystem* s = navSystem(); s && !s->builtFor(*this)) s->build(*this);
}

void NavMeshSettings::onDestroy() {
    if (NavSystem* s = navSystem()) s->settingsDestroyed(*this);
}

// Builds without the builtFor() test that start() makes, so calling it again with the same
// settings still builds anew.
void NavMeshSettings::Rebuild() {
    if (NavSystem* s = navSystem()) s->build(*this);
}

// ---- agent ----------------------------------------------------------------------------------

void NavMeshAgent::onEnable() {
    // Finding the polygon here means isOnNavMesh() can already answer before the first step.
    if (NavSystem* s = navSystem()) s->addAgent(*this);
    locate(transform().position());
}

void NavMeshAgent::onDisable() {
    // Clears no destination or path itself; onEnable() looks up the polygon again when the agent
    // returns.
    if (NavSystem* s = navSystem()) s->removeAgent(*this);
}

void NavMeshAgent::onDestroy() {
    if (NavSystem* s = navSystem()) s->removeAgent(*this);
}

Vector3 NavMeshAgent::extents() const {
    return {std::max(2 * radius, 0.5f), std::max(height, 1.0f), std::max(2 * radius, 0.5f)};
}

// A reference from an older mesh generation does not count, even though it is not zero.
bool NavMeshAgent::isOnNavMesh() const {
    const NavSystem* s = navSystem();
    return ref_ != 0 && s && s->mesh() && s->generation() == meshGeneration_;
}

// Puts the agent on the mesh point nearest to `around`. The reference is zeroed first, so a
// failure leaves the agent off the mesh. The corridor is not touched and may no longer start at
// the new polygon, so callers with a path must check it or plan again.
bool NavMeshAgent::locate(const Vector3& around) {
    ref_ = 0;
    const NavMeshData* mesh = meshData();
    if (!mesh) return false;
    const NearestPoly n = mesh->nearest(around, extents());
    if (n.ref == 0) return false;
    ref_ = n.ref;
    position_ = n.point;
    // Without a path the agent steers at its own place, never at the world's origin.
    if (!hasPath_) steering_ = position_;
    meshGeneration_ = navSystem()->generation();
    return true;
}

bool NavMeshAgent::SetDestination(const Vector3& point) {
    const NavMeshData* mesh = meshData();
    if (!mesh) return false;
    if (!isOnNavMesh() && !locate(transform().position())) return false;
    // A point with no polygon nearby is refused before anything is stored, so an earlier
    // destination stays in force.
    if (nearestTo(*mesh, point).ref == 0) return false;
    // Behaviours set the same destination every frame; only a new one needs planning.
    const Vector3 d = point - destination_;
    // The limit is a squared length, so points closer than 0.00001 count as the same. If planning
    // failed, neither flag is set and the same point is tried again.
    if (hasDestination_ && (hasPath_ || pending_) && glm::dot(d, d) < 1e-10f) return true;
    destination_ = point;
    hasDestination_ = true;
    // A request that is already waiting keeps its first frame number; a goal that changes every
    // frame would otherwise put off planning for ever.
    if (!pending_) {
        pending_ = true;
        pendingSince_ = Time::frameCount();
    }
    return true;
}

// Remembers one answer, keyed by the exact point, box and mesh generation, so plan() can reuse the
// lookup that SetDestination() has just made. The caller must already hold a mesh, because the
// live system is used here without a test.
NearestPoly NavMeshAgent::nearestTo(const NavMeshData& mesh, const Vector3& point) {
    const Vector3 box = extents();
    const std::uint64_t generation = navSystem()->generation();
    if (checkedGeneration_ != generation || !sameBits(point, checkedPoint_) || !sameBits(box, checkedExtents_)) {
        checked_ = mesh.nearest(point, box);
        checkedPoint_ = point;
        checkedExtents_ = box;
        checkedGeneration_ = generation;
    }
    return checked_;
}

// Forgets the path but not the destination or a pending request, which step() relies on when the
// mesh changes. The edit count marks the held corners as stale.
void NavMeshAgent::clearPath() {
    ++pathEdits_;
    corridor_.clear();
    corners_.clear();
    fullCorners_.clear();
    tail_.clear();
    hasPath_ = false;
    reachesEnd_ = false;
    status_ = PathStatus::Invalid;
    remaining_ = kInfinity;
    steering_ = position_;
    desired_ = Vector3(0);
}

void NavMeshAgent::ResetPath() {
    hasDestination_ = false;
    pending_ = false;
    clearPath();
}

// The place is found first, so a failed warp keeps the path and the transform. ResetPath() has to
// follow locate(), because it sets the steering target from the new position. The transform gets
// the point on the mesh, not the one asked for.
bool NavMeshAgent::Warp(const Vector3& position) {
    if (!locate(position)) return false;
    ResetPath();
    transform().setPosition(position_);
    velocity_ = Vector3(0);
    return true;
}

// Plans from the agent's place without changing the agent. If it is off the mesh, the search
// starts at the polygon nearest its transform.
bool NavMeshAgent::CalculatePath(const Vector3& target, NavMeshPath& path) const {
    path.corners.clear();
    path.status = PathStatus::Invalid;
    const NavMeshData* mesh = meshData();
    if (!mesh) return false;
    PolyRef start = isOnNavMesh() ? ref_ : 0;
    Vector3 from = position_;
    if (start == 0) {
        const NearestPoly n = mesh->nearest(transform().position(), extents());
        start = n.ref;
        from = n.point;
    }
    return pathBetween(*mesh, start, from, target, extents(), path);
}

// The request is cleared before anything can fail, so an unreachable goal is tried once and not
// again every frame. The destination is kept either way.
void NavMeshAgent::plan() {
    pending_ = false;
    ++pathEdits_;
    const NavMeshData* mesh = meshData();
    const NearestPoly end = mesh ? nearestTo(*mesh, destination_) : NearestPoly{};
    if (end.ref == 0 || ref_ == 0) {
        clearPath();
        return;
    }
    status_ = mesh->findPath(ref_, position_, end.ref, end.point, corridor_);
    if (status_ == PathStatus::Invalid) {
        clearPath();
        return;
    }
    // A partial path ends on the reachable polygon nearest the goal: aim at its closest point.
    target_ = status_ == PathStatus::Partial ? mesh->closestPoint(corridor_.back(), destination_) : end.point;
    hasPath_ = true;
    // A corridor passes each polygon once, so the longest path's room is known from the mesh:
    // taken once, a plan on a later frame never allocates.
    const size_t most = size_t(mesh->polygonCount()) + 2;
    if (fullCorners_.capacity() < most) fullCorners_.reserve(most);
    if (tail_.capacity() < most) tail_.reserve(most);
    // The whole path is kept beside the corridor so that refreshCorners() can look up the distance
    // beyond the few corners it asks for.
    mesh->straightPath(position_, target_, corridor_, fullCorners_, int(corridor_.size()) + 2);
    fillTail(fullCorners_, tail_);
}

void NavMeshAgent::refreshCorners() {
    const NavMeshData* mesh = meshData();
    if (!mesh) return;
    if (!hasPath_) {
        // Pending or unreachable: nothing to steer at but where the agent stands.
        steering_ = position_;
        return;
    }
    // The corners, the distance left and the steering target follow from the path and the
    // agent's place alone: with neither changed they are the ones already held (an agent
    // waiting, or asked twice in a frame).
    const std::uint64_t generation = navSystem()->generation();
    if (cornersHeld_ && cornersEdit_ == pathEdits_ && cornersGeneration_ == generation &&
        sameBits(cornersFrom_, position_))
        return;
    cornersHeld_ = true;
    cornersEdit_ = pathEdits_;
    cornersGeneration_ = generation;
    cornersFrom_ = position_;
    if (corners_.capacity() < size_t(kFewCorners)) corners_.reserve(size_t(kFewCorners));
    // reachesEnd_ tells whether these few corners already include the end of the path.
    mesh->straightPath(position_, target_, corridor_, corners_, kFewCorners, &reachesEnd_);
    if (corners_.empty()) {
        remaining_ = glm::length(target_ - position_);
        steering_ = target_;
        return;
    }
    remaining_ = pathLength(corners_);
    if (!reachesEnd_) {
        // Detour has no remaining-distance call: the rest comes from the whole path planned last.
        const Vector3& last = corners_.back();
        // Example: the near corners add up to 6 and the last of them matches a planned corner with
        // 9 still to go, so 15 remain.
        auto it = std::find_if(fullCorners_.begin(), fullCorners_.end(),
                               [&](const Vector3& c) { return glm::length(c - last) < 1e-3f; });
        if (it != fullCorners_.end()) {
            remaining_ += tail_[size_t(it - fullCorners_.begin())];
        } else {
            // The last corner is not in the stored path, so the whole path is worked out again
            // from where the agent stands now.
            mesh->straightPath(position_, target_, corridor_, fullCorners_, int(corridor_.size()) + 2);
            fillTail(fullCorners_, tail_);
            remaining_ = tail_.empty() ? 0.0f : tail_[0];
            // Asked again, the distance would come from this new whole path, summed the other
            // way round: not held, so a repeat gives what it always gave.
            cornersHeld_ = false;
        }
    }
    // The first corner is the agent's own place, so the second is the next one to head for.
    steering_ = corners_.size() > 1 ? corners_[1] : target_;
}

// Slides from the current place towards the target as far as the surface allows. Returning false
// does not mean the agent stood still: when it has left the corridor, position_ and ref_ are
// already updated and the path no longer fits them.
bool NavMeshAgent::advanceTo(const Vector3& target) {
    const NavMeshData* mesh = meshData();
    if (!mesh || ref_ == 0) return false;
    const Vector3 reached = mesh->moveAlongSurface(ref_, position_, target, visited_);
    if (visited_.empty()) return false;
    ref_ = visited_.back();
    position_ = reached;
    if (corridor_.empty()) return true;
    // Still on the path: drop the polygons behind. Off it, the caller plans again, since walking
    // back to the path is seldom the short way.
    auto it = std::find(corridor_.begin(), corridor_.end(), ref_);
    if (it == corridor_.end()) return false;
    // Staying in the first polygon leaves the corridor as it was, so the edit count changes only
    // when something is dropped.
    if (it != corridor_.begin()) ++pathEdits_;
    corridor_.erase(corridor_.begin(), it);
    return true;
}

// Catches up with a transform that something else has moved since the last step. Differences below
// 0.0001 are taken as none.
void NavMeshAgent::followBody() {
    const Vector3 body = transform().position();
    const Vector3 d = body - position_;
    if (glm::dot(d, d) < 1e-8f) return;
    const bool joined = advanceTo(body);
    // Height is left out because the body may stand above or below the mesh surface.
    if (joined && horizontalDistance(position_, body) <= std::max(radius, 0.1f)) return;
    // The body has left the path (pushed, teleported, or walked where the corridor does not
    // go): start again from where it is.
    if (locate(body) && hasDestination_ && !pending_) plan();
}

// Velocity supplies only the length of the step; the direction comes from the corners, so an agent
// that is still turning its velocity round does not leave the path.
void NavMeshAgent::moveSelf(float dt) {
    if (acceleration > 0) {
        const Vector3 dv = desired_ - velocity_;
        const float len = glm::length(dv), most = acceleration * dt;
        // Limits the change in velocity: with a difference of 4 and an allowance of 1, a quarter
        // of it is applied.
        velocity_ = len <= most ? desired_ : velocity_ + dv * (most / len);
    } else {
        velocity_ = desired_;
    }
    if (!hasPath_ || corners_.size() < 2) return;
    float stepLength = glm::length(velocity_) * dt;
    // Braking cuts the step so that it ends at the stopping distance: with 2 left, a stopping
    // distance of 1.5 and a step of 0.8, only 0.5 is walked.
    if (autoBraking && reachesEnd_) stepLength = std::min(stepLength, std::max(0.0f, remaining_ - stoppingDistance));
    if (stepLength <= 0) return;
    Vector3 p = position_;
    // Spends the step segment by segment, so a long step bends round corners instead of cutting
    // across them. A step of 3 with the first corner 2 away walks 1 along the next segment.
    for (size_t i = 1; i < corners_.size() && stepLength > 0; ++i) {
        const Vector3 seg = corners_[i] - p;
        const float len = glm::length(seg);
        if (len >= stepLength) {
            p += seg * (stepLength / len);
            break;
        }
        p = corners_[i];
        stepLength -= len;
    }
    const Vector3 from = position_;
    // The walk ended off the corridor or could not be made, so find the polygon again and plan
    // from there.
    if (!advanceTo(p)) {
        locate(p);
        if (hasDestination_) plan();
    }
    transform().setPosition(position_);
    // The turn follows the ground actually covered, not the wanted direction, and ignores height
    // so that slopes don't tilt the agent.
    const Vector3 moved{position_.x - from.x, 0, position_.z - from.z};
    if (updateRotation && glm::dot(moved, moved) > 1e-10f) {
        const Quaternion want = math::lookRotation(glm::normalize(moved), math::kUp);
        // angularSpeed is in degrees per second: 120 with a dt of 0.1 turns at most 12 degrees.
        transform().setRotation(math::rotateTowards(transform().rotation(), want, angularSpeed * dt));
    }
}

// The order is fixed: settle on which mesh and polygon the agent stands, plan if a request is due,
// refresh the corners, choose a velocity, then move. Each stage reads what the one before it left.
void NavMeshAgent::step(float dt) {
    NavSystem* s = navSystem();
    const NavMeshData* mesh = meshData();
    if (!s || !mesh) {
        // The destination stays, so the agent can go on once there is a mesh again.
        ref_ = 0;
        desired_ = velocity_ = Vector3(0);
        return;
    }
    if (meshGeneration_ != s->generation()) {
        // A new mesh: old polygon references mean nothing. Plan again this frame.
        ref_ = 0;
        const bool wanted = hasDestination_;
        clearPath();
        if (wanted && !pending_) {
            pending_ = true;
            // Dated one frame back so that the frame test before plan() passes at once.
            pendingSince_ = Time::frameCount() - 1;
        }
    }
    if (ref_ == 0) {
        if (!locate(transform().position())) {
            desired_ = velocity_ = Vector3(0);
            return;
        }
        // Back on the mesh after a spell off it: keep the path only if the agent is on it.
        if (hasDestination_ && !pending_ && !advanceTo(position_)) plan();
    } else {
        followBody();
    }
    // A request made during frame 10 is planned from frame 11 on, so it stays pending for the rest
    // of the frame it was made in.
    if (pending_ && Time::frameCount() > pendingSince_) plan();
    refreshCorners();

    // Without a path reachesEnd_ is false, so an agent with nowhere to go does not count as
    // arrived.
    const bool arrived = reachesEnd_ && remaining_ <= stoppingDistance;
    if (!hasPath_ || isStopped || arrived || corners_.size() < 2) {
        desired_ = Vector3(0);
    } else {
        const Vector3 to = steering_ - position_;
        const float len = glm::length(to);
        // Scales the direction to full speed; the length test avoids dividing by zero when the
        // agent stands on its steering target.
        desired_ = len > 1e-6f ? to * (speed / len) : Vector3(0);
    }
    if (updatePosition) {
        moveSelf(dt);
        // Run again after the move, so the distance left and the steering target match the new
        // position.
        refreshCorners();
    } else {
        // Here something else moves the body; followBody() picks up where it went at the next
        // step.
        velocity_ = desired_;
    }
}

// ---- mesh queries ---------------------------------------------------------------------------

const NavMeshData* NavMesh::data() { return meshData(); }

// The hit is reset first, so a failure leaves default values. The negated test also turns away
// NaN. The normal reported is plain up, not the slope of the surface.
bool NavMesh::SamplePosition(const Vector3& point, float maxDistance, NavMeshHit& hit) {
    hit = NavMeshHit{};
    const NavMeshData* mesh = meshData();
    if (!mesh || !(maxDistance > 0)) return false;
    const NearestPoly n = mesh->nearest(point, Vector3(maxDistance));
    if (n.ref == 0) return false;
    // The search is a box; the promise is a distance.
    const float d = glm::length(n.point - point);
    // A point near a corner of the box can be up to about 1.7 times maxDistance away.
    if (d > maxDistance) return false;
    hit.position = n.point;
    hit.normal = math::kUp;
    hit.distance = d;
    hit.hit = true;
    return true;
}

// True means that something blocked the way. A clear run returns false but still fills in the
// position and distance, while having no mesh returns false with the hit left at its defaults.
bool NavMesh::Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit) {
    hit = NavMeshHit{};
    const NavMeshData* mesh = meshData();
    if (!mesh) return false;
    const NearestPoly start = mesh->nearest(source, queryExtents(*mesh));
    if (start.ref == 0) {
        // Off the mesh the walk is over before it begins.
        hit.position = source;
        hit.hit = true;
        return true;
    }
    const RayHit r = mesh->raycast(start.ref, start.point, target);
    hit.position = r.position;
    hit.normal = r.normal;
    hit.distance = r.distance;
    hit.hit = r.blocked;
    return r.blocked;
}

// The box comes from the mesh's build settings, whereas the agent's version uses its own radius
// and height, so the two may pick different polygons for the same points.
bool NavMesh::CalculatePath(const Vector3& source, const Vector3& target, NavMeshPath& path) {
    path.corners.clear();
    path.status = PathStatus::Invalid;
    const NavMeshData* mesh = meshData();
    if (!mesh) return false;
    const NearestPoly start = mesh->nearest(source, queryExtents(*mesh));
    return pathBetween(*mesh, start.ref, start.point, target, queryExtents(*mesh), path);
}

}  // namespace rt::nav
