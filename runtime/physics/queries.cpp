// Queries: rays, sphere casts, overlaps and the sweeps the character mover makes. The broad phase
// proposes objects; boxes, spheres and capsules are tested exactly here (round shapes against
// each other in round_sweep), the rest by Bullet.

#include "runtime/physics/bullet_world.h"
#include "runtime/physics/round_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace rt::physics {

namespace {

// Clips the segment origin + dir * [0, len] to the box; false when it misses the box.
bool clipToBox(const btVector3& origin, const btVector3& dir, float& len, const btVector3& lo,
               const btVector3& hi) {
    float tMin = 0.0f, tMax = len;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(dir[i]) < 1e-12f) {
            if (origin[i] < lo[i] || origin[i] > hi[i]) return false;
            continue;
        }
        float t0 = (lo[i] - origin[i]) / dir[i];
        float t1 = (hi[i] - origin[i]) / dir[i];
        if (t0 > t1) std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    len = tMax;
    return true;
}

}  // namespace

// ---- Queries --------------------------------------------------------------------------------

bool WorldImpl::colliderFor(const btCollisionObject* object, int child, std::uint32_t& out) const {
    const int bodyIndex = object->getUserIndex();
    if (bodyIndex < 0 || static_cast<std::size_t>(bodyIndex) >= bodies.size()) return false;
    if (object->getUserIndex2() >= 0) {
        out = static_cast<std::uint32_t>(object->getUserIndex2());
        return true;
    }
    const BodyRec& b = bodies[bodyIndex];
    if (b.children.empty()) return false;
    if (b.children.size() > 1 && child >= 0 && static_cast<std::size_t>(child) < b.children.size())
        out = b.children[child];
    else
        out = b.children[0];
    return true;
}

void WorldImpl::fillHit(RaycastHit& hit, std::uint32_t c, const btVector3& point,
                        const btVector3& normal, float distance) const {
    const ColliderRec& rec = colliders[c];
    hit.point = toGlm(point);
    hit.normal = toGlm(normal);
    hit.distance = distance;
    hit.collider = colliderId(c);
    hit.body = bodyId(rec.body);
    hit.colliderHandle = rec.userHandle;
    hit.bodyHandle = bodies[rec.body].userHandle;
    hit.material = materialNames[rec.material];
    hit.isTrigger = rec.isTrigger;
}

namespace {

// Exact ray tests for the primitive shapes, in the shape's own frame, over the segment
// o + t d, t in 0..1. Bullet's general convex ray test misses a box when the ray starts within
// about two centimetres of its face, which lets a bullet stepping up to a wall pass through it.
// A ray that starts inside a shape does not hit it.
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& h, float& t, btVector3& n) {
    float tMin = 0.0f, tMax = 1.0f;
    int axis = -1;
    float side = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-12f) {
            if (o[i] < -h[i] || o[i] > h[i]) return false;
            continue;
        }
        float t0 = (-h[i] - o[i]) / d[i];
        float t1 = (h[i] - o[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > tMin) {
            tMin = t0;
            axis = i;
            side = d[i] > 0 ? -1.0f : 1.0f;
        }
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    if (axis < 0) return false;  // starts inside
    t = tMin;
    n = btVector3(0, 0, 0);
    n[axis] = side;
    return true;
}

bool raySphere(const btVector3& o, const btVector3& d, const btVector3& centre, float r, float& t,
               btVector3& n) {
    const btVector3 oc = o - centre;
    const float a = d.dot(d), b = 2.0f * oc.dot(d), c = oc.dot(oc) - r * r;
    if (c <= 0.0f || a < 1e-20f) return false;  // starts inside
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return false;
    t = (-b - std::sqrt(disc)) / (2.0f * a);
    if (t < 0.0f || t > 1.0f) return false;
    n = (oc + d * t) / r;
    return true;
}

bool rayCapsule(const btVector3& o, const btVector3& d, float r, float hh, float& t, btVector3& n) {
    const float oy = std::clamp(o.y(), -hh, hh);
    if ((o - btVector3(0, oy, 0)).length2() <= r * r) return false;  // starts inside
    bool hit = false;
    t = 2.0f;
    const float a = d.x() * d.x() + d.z() * d.z();
    if (a > 1e-20f) {
        const float b = 2.0f * (o.x() * d.x() + o.z() * d.z());
        const float c = o.x() * o.x() + o.z() * o.z() - r * r;
        const float disc = b * b - 4.0f * a * c;
        if (disc >= 0.0f) {
            const float tc = (-b - std::sqrt(disc)) / (2.0f * a);
            const float y = o.y() + d.y() * tc;
            if (tc >= 0.0f && tc <= 1.0f && y >= -hh && y <= hh) {
                t = tc;
                n = btVector3(o.x() + d.x() * tc, 0, o.z() + d.z() * tc) / r;
                hit = true;
            }
        }
    }
    for (float capY : {-hh, hh}) {
        float ts;
        btVector3 ns;
        if (raySphere(o, d, btVector3(0, capY, 0), r, ts, ns) && ts < t &&
            (capY > 0 ? o.y() + d.y() * ts >= hh : o.y() + d.y() * ts <= -hh)) {
            t = ts;
            n = ns;
            hit = true;
        }
    }
    return hit;
}

bool rayPrimitive(const ColliderRec& c, const btTransform& world, const btVector3& from,
                  const btVector3& to, float& t, btVector3& normal) {
    const btVector3 o = world.invXform(from);
    const btVector3 d = world.invXform(to) - o;
    btVector3 n;
    bool hit = false;
    switch (c.type) {
    case ShapeType::Box:
        hit = rayBox(o, d, static_cast<const btBoxShape&>(*c.shape).getHalfExtentsWithMargin(), t, n);
        break;
    case ShapeType::Sphere:
        hit = raySphere(o, d, btVector3(0, 0, 0), static_cast<const btSphereShape&>(*c.shape).getRadius(), t, n);
        break;
    case ShapeType::Capsule: {
        const auto& cap = static_cast<const btCapsuleShape&>(*c.shape);
        hit = rayCapsule(o, d, cap.getRadius(), cap.getHalfHeight(), t, n);
        break;
    }
    default:
        return false;
    }
    if (hit) normal = world.getBasis() * n;
    return hit;
}

// Rays: the broad phase proposes objects; boxes, spheres and capsules are tested here exactly,
// meshes and height fields are left to Bullet's triangle tests.
struct RayCollector : btCollisionWorld::RayResultCallback {
    const WorldImpl& w;
    LayerMask mask;
    bool hitTriggers;
    bool all;
    std::int64_t exclude = -1;
    btVector3 from{0, 0, 0}, to{0, 0, 0};
    struct Found {
        float fraction;
        std::uint32_t collider;
        btVector3 normal;
    };
    // Written from needsCollision, which Bullet calls as const.
    mutable Found closest{1.0f, 0, btVector3(0, 0, 0)};
    mutable bool any = false;
    std::vector<Found>* found = nullptr;

    RayCollector(const WorldImpl& world, LayerMask m, bool triggers, bool collectAll)
        : w(world), mask(m), hitTriggers(triggers), all(collectAll) {}

    bool wants(std::uint32_t c) const {
        const ColliderRec& rec = w.colliders[c];
        return (layerBit(rec.layer) & mask) && (hitTriggers || !rec.isTrigger);
    }

    void record(float fraction, std::uint32_t c, btVector3 n) const {
        if (n.length2() > 0) n.normalize();
        if (all) {
            found->push_back({fraction, c, n});
            any = true;
        } else if (!any || fraction < closest.fraction) {
            closest = {fraction, c, n};
            any = true;
        }
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!w.accepts(proxy, mask, hitTriggers, exclude)) return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        float t;
        btVector3 n;
        if (object->getUserIndex2() >= 0) {
            const auto c = static_cast<std::uint32_t>(object->getUserIndex2());
            if (wants(c) && rayPrimitive(w.colliders[c], object->getWorldTransform(), from, to, t, n))
                record(t, c, n);
            return false;
        }
        const BodyRec& b = w.bodies[object->getUserIndex()];
        if (b.children.size() == 1) {
            const ShapeType type = w.colliders[b.children[0]].type;
            if (type == ShapeType::Mesh || type == ShapeType::HeightField) return true;
        }
        const bool direct = b.children.size() == 1;
        for (std::uint32_t c : b.children) {
            if (!wants(c)) continue;
            const btTransform t0 = direct ? object->getWorldTransform()
                                          : object->getWorldTransform() * w.colliders[c].local;
            if (rayPrimitive(w.colliders[c], t0, from, to, t, n)) record(t, c, n);
        }
        return false;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        std::uint32_t c;
        if (!w.colliderFor(r.m_collisionObject, -1, c) || !wants(c)) return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        record(r.m_hitFraction, c, n);
        if (all) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
};

// The swept shape's supporting points towards a box's three axes and away from them, and how far
// along each axis they lie.
struct BoxReach {
    btVector3 along[3], against[3];
    float up[3], down[3];

    void measure(const btConvexShape& shape, const btMatrix3x3& turn) {
        for (int i = 0; i < 3; ++i) {
            const btVector3 axis = turn.getColumn(i);
            along[i] = shape.localGetSupportingVertex(axis);
            against[i] = shape.localGetSupportingVertex(-axis);
            up[i] = along[i].dot(axis);
            down[i] = against[i].dot(axis);
        }
    }
};

// Most of a level's boxes share one turn and the mover sweeps the same capsule many times a
// frame, so the last few reaches of spheres and capsules are kept. Their supporting points depend
// on nothing but what the key holds.
class BoxReachCache {
public:
    const BoxReach& reach(const btConvexShape& shape, const btMatrix3x3& turn) {
        const int type = shape.getShapeType();
        if (type != SPHERE_SHAPE_PROXYTYPE && type != CAPSULE_SHAPE_PROXYTYPE) {
            scratch_.measure(shape, turn);
            return scratch_;
        }
        Key key;
        std::memset(&key, 0, sizeof key);
        key.type = type;
        key.upAxis = type == CAPSULE_SHAPE_PROXYTYPE ? static_cast<const btCapsuleShape&>(shape).getUpAxis() : 0;
        key.margin = shape.getMargin();
        const auto& internal = static_cast<const btConvexInternalShape&>(shape);
        for (int i = 0; i < 3; ++i) {
            key.dims[i] = internal.getImplicitShapeDimensions()[i];
            key.scaling[i] = internal.getLocalScaling()[i];
            for (int j = 0; j < 3; ++j) key.basis[3 * i + j] = turn[i][j];
        }
        for (Entry& e : entries_)
            if (e.used && std::memcmp(&e.key, &key, sizeof key) == 0) return e.reach;
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % kEntries;
        e.key = key;
        e.used = true;
        e.reach.measure(shape, turn);
        return e.reach;
    }

private:
    struct Key {
        std::int32_t type, upAxis;
        float margin, dims[3], scaling[3], basis[9];
    };
    struct Entry {
        Key key;
        bool used = false;
        BoxReach reach;
    };
    static constexpr int kEntries = 8;
    Entry entries_[kEntries];
    int next_ = 0;
    BoxReach scratch_;
};

// Where a translated convex shape first meets a box, when the answer is plain: the sweep misses
// the box (false, `plain` set), or it stays within one face's rectangle, starting outside that
// face, so the face's plane is all it can meet (true, `plain` set). Anything else (an edge or
// corner in reach, a start inside) is left to Bullet. Bullet finds the same plane contact by
// GJK and, when the capsule runs along a large box at the skin gap as the mover does on the
// ground, by the far dearer penetration solver, for every sweep. `reach` is the shape's, for the
// box's turn.
bool sweepBoxFace(const BoxReach& reach, const btVector3& from, const btVector3& to,
                  const btTransform& box, const btVector3& half, bool& plain, float& fraction,
                  btVector3& point, btVector3& normal) {
    plain = false;
    const btMatrix3x3& basis = box.getBasis();
    const btVector3 a = from - box.getOrigin(), b = to - box.getOrigin();
    int face = -1;
    float lo[3], hi[3], startLo[3], startHi[3];
    for (int i = 0; i < 3; ++i) {
        const btVector3 axis = basis.getColumn(i);
        const float up = reach.up[i];
        const float down = reach.down[i];
        const float pa = a.dot(axis), pb = b.dot(axis);
        startLo[i] = pa + down;
        startHi[i] = pa + up;
        lo[i] = std::min(pa, pb) + down;
        hi[i] = std::max(pa, pb) + up;
        if (hi[i] < -half[i] || lo[i] > half[i]) {
            plain = true;  // apart along this axis all the way
            return false;
        }
    }
    for (int k = 0; k < 3 && face < 0; ++k) {
        const int u = (k + 1) % 3, v = (k + 2) % 3;
        if (lo[u] < -half[u] || hi[u] > half[u] || lo[v] < -half[v] || hi[v] > half[v]) continue;
        if (startLo[k] >= half[k]) face = 2 * k;
        else if (startHi[k] <= -half[k]) face = 2 * k + 1;
    }
    if (face < 0) return false;
    plain = true;
    const int k = face / 2;
    const bool outward = face % 2 == 0;
    const btVector3 n = basis.getColumn(k) * (outward ? 1.0f : -1.0f);
    // The shape's nearest point to the face, in its own frame (the sweep does not turn it).
    const btVector3& nearest = outward ? reach.against[k] : reach.along[k];
    const float gapFrom = (from + nearest - box.getOrigin()).dot(n) - half[k];
    const float gapTo = (to + nearest - box.getOrigin()).dot(n) - half[k];
    if (gapTo > 0.0f || gapFrom <= gapTo) return false;
    fraction = std::clamp(gapFrom / (gapFrom - gapTo), 0.0f, 1.0f);
    point = from.lerp(to, fraction) + nearest;
    normal = n;
    return true;
}

// The core segment and radius of a sphere or capsule placed at `pose`; false for other shapes.
bool roundShapeOf(const btCollisionShape& s, const btTransform& pose, RoundShape& out) {
    switch (s.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
        out.a = out.b = toGlm(pose.getOrigin());
        out.radius = static_cast<const btSphereShape&>(s).getRadius();
        return true;
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto& capsule = static_cast<const btCapsuleShape&>(s);
        const btVector3 half = pose.getBasis().getColumn(capsule.getUpAxis()) * capsule.getHalfHeight();
        out.a = toGlm(pose.getOrigin() - half);
        out.b = toGlm(pose.getOrigin() + half);
        out.radius = capsule.getRadius();
        return true;
    }
    default:
        return false;
    }
}

// Whether two turns are the same to the bit, as the reach cache compares them.
bool sameTurn(const btMatrix3x3& a, const btMatrix3x3& b) {
    for (int i = 0; i < 3; ++i)
        if (std::memcmp(&a[i][0], &b[i][0], 3 * sizeof(btScalar)) != 0) return false;
    return true;
}

// Wider than Bullet's rounding of a convex cast's distances and normals, by far.
constexpr float kSurelyClear = 1e-4f;

struct SweepCollector final : btCollisionWorld::ConvexResultCallback {
    const WorldImpl& w;
    LayerMask mask;
    bool hitTriggers;
    std::int64_t exclude;
    btVector3 motion;
    bool skipAllStartOverlaps;
    const btConvexShape* shape = nullptr;
    btVector3 from{0, 0, 0}, to{0, 0, 0};
    bool round = false;  // the swept shape is a sphere or capsule, `moving` at the start
    RoundShape moving;
    std::uint32_t collider = 0;
    btVector3 point{0, 0, 0}, normal{0, 0, 0};
    bool found = false;

    SweepCollector(const WorldImpl& world, LayerMask m, bool triggers, std::int64_t ex,
                   const btVector3& dir, bool skipAll)
        : w(world), mask(m), hitTriggers(triggers), exclude(ex), motion(dir),
          skipAllStartOverlaps(skipAll) {}

    void sweeping(const btConvexShape& s, const btVector3& start, const btVector3& end) {
        shape = &s;
        lastReach = nullptr;
        from = start;
        to = end;
        btTransform pose = btTransform::getIdentity();
        pose.setOrigin(start);
        round = roundShapeOf(s, pose, moving);
    }

    // Bullet asks here before its own test; objects with a plain answer are settled at once. The
    // callback is const to Bullet but is the collector of the sweep.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!w.accepts(proxy, mask, hitTriggers, exclude)) return false;
        return !const_cast<SweepCollector*>(this)->settle(
            static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

    // The swept shape's reach for a box's turn. Most boxes a sweep meets share their turn with
    // the one before, so the last answer is kept for the sweep: it stays what the cache holds
    // until the cache is asked again, and the swept shape does not change during the sweep.
    const BoxReach* lastReach = nullptr;
    btMatrix3x3 lastTurn;

    const BoxReach& reachFor(const btMatrix3x3& turn) {
        if (lastReach && sameTurn(turn, lastTurn)) return *lastReach;
        static thread_local BoxReachCache reaches;
        lastReach = &reaches.reach(*shape, turn);
        lastTurn = turn;
        return *lastReach;
    }

    struct Part {
        int child = -1;
        bool hit = false;
        float fraction = 1.0f;
        btVector3 point{0, 0, 0}, normal{0, 0, 0};
    };

    // The answer for one part of an object, when it is plain: a box whose face is all the sweep
    // can meet, or a sphere or capsule met by a swept sphere or capsule. False leaves it to Bullet.
    bool settlePart(const btCollisionShape& s, const btTransform& pose, Part& part) {
        if (s.getShapeType() == BOX_SHAPE_PROXYTYPE) {
            const BoxReach& reach = reachFor(pose.getBasis());
            bool plain;
            part.hit = sweepBoxFace(reach, from, to, pose, static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin(),
                                    plain, part.fraction, part.point, part.normal);
            return plain;
        }
        RoundShape other;
        if (!round || !roundShapeOf(s, pose, other)) return false;
        part.hit = false;
        if (!skipAllStartOverlaps) {
            // The mover's stops are left to Bullet: where it comes to rest, to a few micrometres,
            // decides how a fight plays out, and only Bullet's own rounding reproduces it. What
            // it surely does not meet needs no cast.
            return roundSweepSurelyMisses(moving, toGlm(motion), other, kSurelyClear);
        }
        // A query skips whatever it starts in, however deep.
        const RoundSweep r = sweepRound(moving, toGlm(motion), other);
        if (r.outcome != RoundSweep::Outcome::Hit) return true;
        part.hit = true;
        part.fraction = r.fraction;
        part.point = toBt(r.point);
        part.normal = toBt(r.normal);
        return true;
    }

    // True when every part of the object has a plain answer, now taken into account.
    bool settle(const btCollisionObject* object) {
        if (!shape) return false;
        const btCollisionShape* s = object->getCollisionShape();
        const btTransform& pose = object->getWorldTransform();
        if (s->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
            Part part;
            if (!settlePart(*s, pose, part)) return false;
            if (part.hit && accepted(object, -1)) report(object, -1, part.fraction, part.point, part.normal);
            return true;
        }
        const auto* compound = static_cast<const btCompoundShape*>(s);
        const int n = compound->getNumChildShapes();
        // All or nothing: a part left to Bullet would be swept with the rest again. Every part's
        // hit is offered, as Bullet offers them, since a start contact the collector drops must
        // not hide a later hit on another part.
        static thread_local std::vector<Part> parts;
        parts.clear();
        for (int i = 0; i < n; ++i) {
            Part part;
            part.child = i;
            if (!settlePart(*compound->getChildShape(i), pose * compound->getChildTransform(i), part)) return false;
            if (part.hit) parts.push_back(part);
        }
        for (const Part& part : parts)
            if (accepted(object, part.child)) report(object, part.child, part.fraction, part.point, part.normal);
        return true;
    }

    bool accepted(const btCollisionObject* object, int child) const {
        std::uint32_t c;
        if (!w.colliderFor(object, child, c)) return false;
        const ColliderRec& rec = w.colliders[c];
        return (layerBit(rec.layer) & mask) && (hitTriggers || !rec.isTrigger);
    }

    void report(const btCollisionObject* object, int child, float fraction, const btVector3& p,
                const btVector3& n) {
        if (fraction >= m_closestHitFraction) return;
        btCollisionWorld::LocalShapeInfo info{-1, child};
        btCollisionWorld::LocalConvexResult r(object, child >= 0 ? &info : nullptr, n, p, fraction);
        addSingleResult(r, true);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        std::uint32_t c;
        if (!w.colliderFor(r.m_hitCollisionObject, child, c)) return m_closestHitFraction;
        const ColliderRec& rec = w.colliders[c];
        if (!(layerBit(rec.layer) & mask) || (!hitTriggers && rec.isTrigger)) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                               r.m_hitNormalLocal;
        if (n.length2() > 0) n.normalize();
        if (n.dot(motion) > 0) n = -n;
        // A shape that starts inside a collider does not report it; the mover still stops at
        // what it touches unless it is moving away from it.
        if (r.m_hitFraction <= 0) {
            if (skipAllStartOverlaps) return m_closestHitFraction;
            if (n.dot(motion) >= -1e-6f * motion.length()) return m_closestHitFraction;
        }
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        point = r.m_hitPointLocal;
        normal = n;
        found = true;
        return r.m_hitFraction;
    }
};

// Whether the sweep goes further than its shape is wide along one axis at most, as a mover's
// step or a ground probe straight down does. The box it sweeps through then hardly exceeds the
// shape's path, and walking the broad phase with that box is far cheaper per node than with the
// ray widened by the shape that Bullet's own sweep uses. A long slanted sweep keeps Bullet's walk.
bool sweepsAlongOneAxisAtMost(const btVector3& lo, const btVector3& hi, const btVector3& motion) {
    int longAxes = 0;
    for (int i = 0; i < 3; ++i) longAxes += std::abs(motion[i]) > hi[i] - lo[i];
    return longAxes <= 1;
}

// Offers the collector every object whose broad-phase box meets the box the shape sweeps through,
// in the order Bullet's own sweep offers those it finds (the moving set, then the static one,
// depth first, second child first), so that ties go the same way. The few more objects the box
// finds cannot be reached by the shape and miss.
void sweepBroadphaseBoxes(const btDbvtBroadphase& broadphase, const btConvexShape& shape,
                          const btTransform& from, const btTransform& to, const btVector3& lo,
                          const btVector3& hi, SweepCollector& cb) {
    // Kept between sweeps: the mover sweeps many times a frame and should not allocate.
    static thread_local std::vector<const btDbvtNode*> stack;
    forEachProxyIn(broadphase, btDbvtVolume::FromMM(lo, hi), stack, [&](btBroadphaseProxy* proxy) {
        // Bullet's sweep stops looking once something is met at the very start.
        if (cb.m_closestHitFraction == 0.0f) return false;
        if (!cb.needsCollision(proxy)) return true;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        btCollisionWorld::objectQuerySingle(&shape, from, to, object, object->getCollisionShape(),
                                            object->getWorldTransform(), cb, 0.0f);
        return true;
    });
}

// A nearest-hit ray walks the broad phase as Bullet's own ray test does (the moving set, then the
// static one, depth first, second child first, with the very same box test), offering each
// object it meets to the collector in the same order; but once something is hit it no longer
// enters boxes that begin beyond that hit. Bullet's walk goes on along the whole ray, which for a
// sight line or the crosshair's ray crosses every box of the level. A box is passed over only when
// the ray enters it more than `slack` past the nearest hit: all a box holds lies inside it, so
// nothing there could come nearer than that hit or tie with it, and the hit found, its normal
// and the way ties go are Bullet's. (Walking the nearer child first finds the hit sooner but
// would break ties otherwise; a first walk nearer child first, only to learn how far to look,
// costs more than it saves.)
void rayBroadphaseNearest(const btDbvtBroadphase& broadphase, const btVector3& from, const btVector3& to,
                          RayCollector& cb) {
    btVector3 dir = to - from;
    dir.normalize();
    btVector3 inverse;
    for (int i = 0; i < 3; ++i)
        inverse[i] = dir[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[i];
    unsigned int signs[3] = {inverse[0] < 0.0, inverse[1] < 0.0, inverse[2] < 0.0};
    const btScalar length = dir.dot(to - from);
    // Far above the rounding of the box test and of the hit itself at the level's distances.
    const btVector3 a = from.absolute();
    const btScalar slack = 0.01f + 1e-4f * (std::max({a.x(), a.y(), a.z()}) + length);
    btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
    fromPose.setOrigin(from);
    toPose.setOrigin(to);
    // Kept between rays: several are cast every frame and should not allocate.
    static thread_local std::vector<const btDbvtNode*> stack;
    // Shortened only by a hit, so worked out again only after an object was offered.
    btScalar reach = length;
    for (const btDbvt& set : broadphase.m_sets) {
        if (!set.m_root) continue;
        stack.clear();
        stack.push_back(set.m_root);
        while (!stack.empty()) {
            const btDbvtNode* node = stack.back();
            stack.pop_back();
            const btVector3 bounds[2] = {node->volume.Mins(), node->volume.Maxs()};
            btScalar entry = 1.f;
            if (!btRayAabb2(from, inverse, signs, bounds, entry, 0.f, reach)) continue;
            if (node->isinternal()) {
                stack.push_back(node->childs[0]);
                stack.push_back(node->childs[1]);
                continue;
            }
            // Bullet offers nothing more once a hit at the very start is known.
            if (cb.m_closestHitFraction == 0.0f) continue;
            auto* proxy = static_cast<btBroadphaseProxy*>(node->data);
            auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (cb.needsCollision(object->getBroadphaseHandle()))
                btCollisionWorld::rayTestSingle(fromPose, toPose, object, object->getCollisionShape(),
                                                object->getWorldTransform(), cb);
            if (cb.any) reach = std::min(length, cb.closest.fraction * length + slack);
        }
    }
}

}  // namespace

bool WorldImpl::ray(const btVector3& from, const btVector3& to, LayerMask mask, bool hitTriggers,
                    std::int64_t excludeBody, float& fraction, btVector3& normal,
                    std::uint32_t& c) const {
    RayCollector cb(*this, mask, hitTriggers, false);
    cb.exclude = excludeBody;
    cb.from = from;
    cb.to = to;
    rayBroadphaseNearest(*broadphase, from, to, cb);
    if (!cb.any) return false;
    fraction = cb.closest.fraction;
    normal = cb.closest.normal;
    c = cb.closest.collider;
    return true;
}

bool WorldImpl::sweep(const btConvexShape& shape, const btVector3& from, const btVector3& to,
                      LayerMask mask, bool hitTriggers, std::int64_t excludeBody, float& fraction,
                      btVector3& point, btVector3& normal, std::uint32_t& c) const {
    SweepCollector cb(*this, mask, hitTriggers, excludeBody, to - from, excludeBody < 0);
    cb.sweeping(shape, from, to);
    btTransform a = btTransform::getIdentity(), b = btTransform::getIdentity();
    a.setOrigin(from);
    b.setOrigin(to);
    btVector3 lo, hi;
    shape.getAabb(a, lo, hi);
    const btVector3 motion = to - from;
    if (sweepsAlongOneAxisAtMost(lo, hi, motion)) {
        btVector3 endLo = lo + motion, endHi = hi + motion;
        lo.setMin(endLo);
        hi.setMax(endHi);
        sweepBroadphaseBoxes(*broadphase, shape, a, b, lo, hi, cb);
    } else {
        world->convexSweepTest(&shape, a, b, cb);
    }
    if (!cb.found) return false;
    fraction = cb.m_closestHitFraction;
    point = cb.point;
    normal = cb.normal;
    c = cb.collider;
    return true;
}

namespace {

// Turns an origin, direction and distance into a segment that ends inside the world's bounds,
// so that unlimited rays keep their precision. False when nothing can be hit.
bool boundedRay(const WorldImpl& w, glm::vec3 origin, glm::vec3 direction, float maxDistance,
                btVector3& from, btVector3& dir, float& length) {
    if (!finite(origin) || !finite(direction) || std::isnan(maxDistance) || maxDistance < 0.0f)
        return false;
    const float len = glm::length(direction);
    if (len < 1e-12f) return false;
    from = toBt(origin);
    dir = toBt(direction / len);
    btVector3 lo, hi;
    w.broadphase->getBroadphaseAabb(lo, hi);
    length = std::isfinite(maxDistance) ? maxDistance : std::numeric_limits<float>::max();
    const btVector3 pad(0.1f, 0.1f, 0.1f);
    return clipToBox(from, dir, length, lo - pad, hi + pad);
}

}  // namespace

bool World::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit* hit,
                    LayerMask mask, QueryTriggers triggers) const {
    btVector3 from, dir;
    float length;
    if (!boundedRay(*impl_, origin, direction, maxDistance, from, dir, length)) return false;
    const btVector3 to = from + dir * length;
    RayCollector cb(*impl_, mask, triggers == QueryTriggers::Collide, false);
    cb.from = from;
    cb.to = to;
    rayBroadphaseNearest(*impl_->broadphase, from, to, cb);
    if (!cb.any) return false;
    if (hit) {
        const float d = cb.closest.fraction * length;
        impl_->fillHit(*hit, cb.closest.collider, from + dir * d, cb.closest.normal, d);
    }
    return true;
}

int World::raycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                      std::vector<RaycastHit>& hits, LayerMask mask, QueryTriggers triggers) const {
    hits.clear();
    btVector3 from, dir;
    float length;
    if (!boundedRay(*impl_, origin, direction, maxDistance, from, dir, length)) return 0;
    // Scratch kept between calls: queries run every frame and should not allocate.
    static thread_local std::vector<RayCollector::Found> found;
    found.clear();
    RayCollector cb(*impl_, mask, triggers == QueryTriggers::Collide, true);
    cb.found = &found;
    cb.from = from;
    cb.to = from + dir * length;
    impl_->world->rayTest(cb.from, cb.to, cb);
    // One hit per collider (a mesh reports every triangle), nearest first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.collider != b.collider ? a.collider < b.collider : a.fraction < b.fraction;
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return a.collider == b.collider; }),
                found.end());
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.fraction < b.fraction; });
    for (const auto& f : found) {
        RaycastHit h;
        const float d = f.fraction * length;
        impl_->fillHit(h, f.collider, from + dir * d, f.normal, d);
        hits.push_back(h);
    }
    return static_cast<int>(hits.size());
}

bool World::linecast(glm::vec3 from, glm::vec3 to, RaycastHit* hit, LayerMask mask,
                     QueryTriggers triggers) const {
    const glm::vec3 d = to - from;
    const float len = glm::length(d);
    if (len < 1e-9f) return false;
    return raycast(from, d, len, hit, mask, triggers);
}

bool World::sphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance,
                       RaycastHit* hit, LayerMask mask, QueryTriggers triggers) const {
    btVector3 from, dir;
    float length;
    if (!(radius > 0.0f)) return raycast(origin, direction, maxDistance, hit, mask, triggers);
    // The box check is for the sphere's centre, so widen the world's bounds by the radius.
    if (!finite(origin) || !finite(direction) || std::isnan(maxDistance) || maxDistance < 0.0f)
        return false;
    const float dl = glm::length(direction);
    if (dl < 1e-12f) return false;
    from = toBt(origin);
    dir = toBt(direction / dl);
    btVector3 lo, hi;
    impl_->broadphase->getBroadphaseAabb(lo, hi);
    length = std::isfinite(maxDistance) ? maxDistance : std::numeric_limits<float>::max();
    const btVector3 pad(radius + 0.1f, radius + 0.1f, radius + 0.1f);
    if (!clipToBox(from, dir, length, lo - pad, hi + pad)) return false;
    if (length <= 0.0f) return false;

    btSphereShape sphere(radius);
    float fraction;
    btVector3 point, normal;
    std::uint32_t c;
    if (!impl_->sweep(sphere, from, from + dir * length, mask, triggers == QueryTriggers::Collide,
                      -1, fraction, point, normal, c))
        return false;
    if (hit) impl_->fillHit(*hit, c, point, normal, fraction * length);
    return true;
}

namespace {

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const WorldImpl& w;
    LayerMask mask;
    bool hitTriggers;
    const btCollisionObject* probe;
    std::vector<std::uint32_t>& found;

    OverlapCollector(const WorldImpl& world, LayerMask m, bool triggers, const btCollisionObject* p,
                     std::vector<std::uint32_t>& out)
        : w(world), mask(m), hitTriggers(triggers), probe(p), found(out) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return w.accepts(proxy, mask, hitTriggers, -1);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int indexA,
                             const btCollisionObjectWrapper* b, int, int indexB) override {
        if (cp.getDistance() > 0) return 0;
        const bool probeIsA = a->getCollisionObject() == probe;
        const btCollisionObject* other = probeIsA ? b->getCollisionObject() : a->getCollisionObject();
        const int child = probeIsA ? indexB : indexA;
        std::uint32_t c;
        if (!w.colliderFor(other, child, c)) return 0;
        const ColliderRec& rec = w.colliders[c];
        if (!(layerBit(rec.layer) & mask) || (!hitTriggers && rec.isTrigger)) return 0;
        found.push_back(c);
        return 0;
    }
};

}  // namespace

int World::overlapSphere(glm::vec3 center, float radius, std::vector<OverlapHit>& hits,
                         LayerMask mask, QueryTriggers triggers) const {
    hits.clear();
    if (!finite(center) || !(radius > 0.0f)) return 0;
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setUserIndex(-1);
    probe.setUserIndex2(-1);
    probe.getWorldTransform().setOrigin(toBt(center));
    static thread_local std::vector<std::uint32_t> found;
    found.clear();
    OverlapCollector cb(*impl_, mask, triggers == QueryTriggers::Collide, &probe, found);
    impl_->world->contactTest(&probe, cb);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (std::uint32_t c : found) {
        const ColliderRec& rec = impl_->colliders[c];
        hits.push_back({impl_->bodyId(rec.body), impl_->colliderId(c), impl_->bodies[rec.body].userHandle,
                        rec.userHandle});
    }
    return static_cast<int>(hits.size());
}

}  // namespace rt::physics
