// The capsule character mover: three sweep passes per move, in the manner of a classic
// collide-and-slide controller.
//   up:   the upward part of the motion plus the step offset (to step over small ledges),
//   side: the horizontal part, sliding along what it meets,
//   down: back down by the step taken plus the downward part, and a short snap to the ground.
// A step that lands on a surface steeper than the slope limit is undone and the move is redone
// without stepping, so steep slopes and high ledges stop the character.
// Before the passes one look at the broad phase tells whether anything may be inside the capsule
// (then it is pushed out first) and whether anything is near the side pass's path (if not, that
// pass goes the whole way without a sweep).

#include "runtime/physics/character_mover.h"

#include "runtime/physics/bullet_world.h"

#include <algorithm>
#include <cmath>

namespace rt::physics {

namespace {

constexpr float kEpsilon = 1e-5f;
// Beyond the skin, so that a body resting against the capsule at the skin gap is touching it.
constexpr float kTouchMargin = 0.01f;
constexpr int kSlideIterations = 4;
// How near the path of a sweep something must keep away for the sweep to be known to miss it:
// well beyond the distance within which Bullet's casts call a shape touched.
constexpr float kPathMargin = 0.01f;

float cosLimit(float degrees) { return std::cos(glm::radians(std::clamp(degrees, 0.0f, 90.0f))); }

}  // namespace

CharacterMover::CharacterMover(World& world, const CharacterMoverDesc& desc, glm::vec3 position)
    : world_(world), desc_(desc) {
    BodyDesc body;
    body.type = BodyType::Kinematic;
    body.position = position;
    body.userHandle = desc.bodyHandle;
    body_ = world_.createBody(body);
    ColliderDesc capsule;
    capsule.type = ShapeType::Capsule;
    capsule.center = desc.center;
    capsule.radius = desc.radius;
    capsule.height = desc.height;
    capsule.layer = desc.layer;
    capsule.userHandle = desc.colliderHandle;
    collider_ = world_.addCollider(body_, capsule);
    setSkinWidth(desc.skinWidth);
}

// The capsule never comes nearer than its skin, so whatever it meets (a car driving into a
// soldier) touches it at the skin gap and must be reported there.
void CharacterMover::setSkinWidth(float v) {
    desc_.skinWidth = v;
    if (BodyRec* b = world_.impl().body(body_)) b->touchReach = std::max(v, 0.0f) + kTouchMargin;
}

CharacterMover::~CharacterMover() { world_.destroyBody(body_); }

glm::vec3 CharacterMover::position() const { return world_.position(body_); }

void CharacterMover::setPosition(glm::vec3 position) {
    world_.setPose(body_, position, glm::quat(1, 0, 0, 0));
}

void CharacterMover::setDetectCollisions(bool on) {
    if (detectCollisions_ == on) return;
    detectCollisions_ = on;
    WorldImpl& w = world_.impl();
    if (BodyRec* b = w.body(body_)) {
        b->collisionsOff = !on;
        w.rebuild(body_.index);
    }
}

void CharacterMover::setEnabled(bool on) {
    enabled_ = on;
    world_.setColliderEnabled(collider_, on);
    if (!on) {
        flags_ = kCollidedNone;
        velocity_ = glm::vec3(0.0f);
    }
}

void CharacterMover::setHeight(float height) {
    desc_.height = height;
    reshape();
}
void CharacterMover::setRadius(float radius) {
    desc_.radius = radius;
    reshape();
}
void CharacterMover::setCenter(glm::vec3 center) {
    desc_.center = center;
    reshape();
}
void CharacterMover::setLayer(int layer) {
    desc_.layer = layer;
    world_.setColliderLayer(collider_, layer);
}

void CharacterMover::reshape() {
    world_.resizeCollider(collider_, desc_.center, glm::vec3(0.0f), desc_.radius, desc_.height);
}

// Sweeps the capsule centre along `motion`; returns how far it may go, leaving the skin gap to
// whatever it hit; `shortfall` tells how much closer than the skin the surface already is. The sweep reaches a skin width further than the motion, so that a surface
// just beyond the end still holds the character at the gap instead of letting it creep closer.
float CharacterMover::sweepTo(glm::vec3 from, glm::vec3 motion, glm::vec3& normal, glm::vec3& point,
                              bool& hit, float* shortfall) const {
    const WorldImpl& w = world_.impl();
    const ColliderRec& rec = w.colliders[collider_.index];
    const float length = glm::length(motion);
    hit = false;
    if (length < kEpsilon) return 0.0f;
    const glm::vec3 dir = motion / length;
    const float reach = length + desc_.skinWidth;
    float fraction;
    btVector3 point_, n;
    std::uint32_t other;
    const LayerMask mask = w.matrix[desc_.layer];
    if (!w.sweep(static_cast<const btConvexShape&>(*rec.shape), toBt(from), toBt(from + dir * reach),
                 mask, false, body_.index, fraction, point_, n, other))
        return length;
    const glm::vec3 hitNormal = toGlm(n);
    // Back off along the motion so that the gap measured across the surface is the skin width.
    const float approach = std::max(-glm::dot(dir, hitNormal), 0.2f);
    const float distance = fraction * reach;
    const float allowed = distance - desc_.skinWidth / approach;
    if (allowed >= length) return length;
    hit = true;
    normal = hitNormal;
    point = toGlm(point_);
    if (shortfall) *shortfall = std::max(-allowed * approach, 0.0f);
    return std::max(allowed, 0.0f);
}

// A short ray straight down: is there walkable ground within a few centimetres?
bool CharacterMover::walkableSurfaceBelow(glm::vec3 from) const {
    const WorldImpl& w = world_.impl();
    float fraction;
    btVector3 n;
    std::uint32_t other;
    if (!w.ray(toBt(from), toBt(from - glm::vec3(0.0f, 0.1f, 0.0f)), w.matrix[desc_.layer], false,
               body_.index, fraction, n, other))
        return false;
    return n.y() >= cosLimit(desc_.slopeLimit);
}

namespace {

glm::vec3 outwardFrom(glm::vec3 center, glm::vec3 point) {
    glm::vec3 out(point.x - center.x, 0.0f, point.z - center.z);
    const float len = glm::length(out);
    return len < 1e-4f ? glm::vec3(0.0f) : out / len;
}

}  // namespace

// Whether the character may stand where its capsule touched on the way down. On the rim of a
// step the contact normal leans over although the step is flat, so a steep contact is checked
// again against the surface just beyond the contact point.
bool CharacterMover::standsOn(glm::vec3 center, glm::vec3 point, glm::vec3 normal) const {
    if (normal.y >= cosLimit(desc_.slopeLimit)) return true;
    const glm::vec3 out = outwardFrom(center, point);
    if (out == glm::vec3(0.0f)) return false;
    return walkableSurfaceBelow(point + out * 0.02f + glm::vec3(0.0f, 0.05f, 0.0f));
}

// Whether a contact met while walking is a ramp to walk up. A ramp goes on under the point
// towards the character; the rim of a step does not, and counts as a wall even where the
// rounded capsule touches it with a walkable-looking normal.
bool CharacterMover::isRamp(glm::vec3 center, glm::vec3 point, glm::vec3 normal) const {
    if (normal.y < cosLimit(desc_.slopeLimit)) return false;
    const glm::vec3 out = outwardFrom(center, point);
    return walkableSurfaceBelow(point - out * 0.02f + glm::vec3(0.0f, 0.05f, 0.0f));
}

glm::vec3 CharacterMover::slide(glm::vec3 from, glm::vec3 motion, bool sidePass, unsigned& flags,
                                bool& landedWalkable, bool clear) const {
    glm::vec3 c = from;
    glm::vec3 remaining = motion;
    glm::vec3 planes[kSlideIterations];
    int planeCount = 0;
    for (int i = 0; i < kSlideIterations; ++i) {
        const float length = glm::length(remaining);
        if (length < kEpsilon) break;
        glm::vec3 n, point;
        bool hit = false;
        // Known to meet nothing, the first sweep would go the whole way.
        const float advance = i == 0 && clear ? length : sweepTo(c, remaining, n, point, hit);
        const glm::vec3 dir = remaining / length;
        c += dir * advance;
        if (!hit) break;
        remaining -= dir * advance;

        const bool ground = sidePass ? isRamp(c, point, n) : standsOn(c, point, n);
        if (sidePass) {
            if (ground) flags |= kCollidedBelow;
            else if (n.y < -0.1f) flags |= kCollidedAbove;
            else flags |= kCollidedSides;
        } else {
            flags |= motion.y > 0.0f ? kCollidedAbove : kCollidedBelow;
            // Standing on walkable ground ends a vertical move; steep ground lets it slide off.
            if (motion.y <= 0.0f && ground) {
                landedWalkable = true;
                break;
            }
        }

        // Walls do not lift the character: slide along their horizontal normal only.
        glm::vec3 plane = n;
        if (sidePass && !ground) {
            plane.y = 0.0f;
            const float h = glm::length(plane);
            if (h < 1e-4f) break;
            plane /= h;
        }
        const float into = glm::dot(remaining, plane);
        if (into < 0.0f) remaining -= plane * into;
        // Pressed into two surfaces at once: go along the crease between them, or stop.
        for (int k = 0; k < planeCount; ++k) {
            if (glm::dot(remaining, planes[k]) < -kEpsilon) {
                glm::vec3 crease = glm::cross(planes[k], plane);
                const float cl = glm::length(crease);
                if (cl < 1e-4f) {
                    remaining = glm::vec3(0.0f);
                    break;
                }
                crease /= cl;
                remaining = crease * glm::dot(crease, remaining);
            }
        }
        planes[planeCount++] = plane;
        // Never turn back against the commanded motion: that is how corners make jitter.
        if (glm::dot(remaining, motion) <= 0.0f) break;
    }
    return c;
}

bool CharacterMover::attempt(glm::vec3 start, glm::vec3 motion, float stepUp, glm::vec3& end,
                             unsigned& flags, bool& walkable, bool sideClear) const {
    glm::vec3 c = start;
    flags = kCollidedNone;
    walkable = false;

    // Up.
    const float rise = std::max(motion.y, 0.0f);
    float stepped = 0.0f;
    const bool rises = rise + stepUp > kEpsilon;
    if (rises) {
        glm::vec3 n, point;
        bool hit;
        const float advance = sweepTo(c, glm::vec3(0.0f, rise + stepUp, 0.0f), n, point, hit);
        c.y += advance;
        stepped = std::min(advance, stepUp);
        if (hit && rise > 0.0f) flags |= kCollidedAbove;
    }

    // Side.
    const glm::vec3 lateral(motion.x, 0.0f, motion.z);
    if (glm::dot(lateral, lateral) > kEpsilon * kEpsilon) {
        bool unused = false;
        c = slide(c, lateral, true, flags, unused, sideClear && !rises);
    }

    // Down, then a short snap to keep to the ground when walking down slopes and stairs.
    const float drop = stepped + std::max(-motion.y, 0.0f);
    const float snap = onWalkable_ && motion.y <= 0.0f ? desc_.stepOffset + desc_.skinWidth : 0.0f;
    if (drop + snap > kEpsilon) {
        glm::vec3 n(0.0f, 1.0f, 0.0f), point;
        bool hit;
        float shortfall = 0.0f;
        const float advance = sweepTo(c, glm::vec3(0.0f, -(drop + snap), 0.0f), n, point, hit, &shortfall);
        const bool ground = hit && standsOn(c - glm::vec3(0.0f, advance, 0.0f), point, n);
        // A step ends on something no higher than the step offset above the feet.
        const float startBottom = start.y - desc_.height * 0.5f;
        if (hit && stepped > kEpsilon && point.y - startBottom > desc_.stepOffset + desc_.skinWidth)
            return false;
        if (hit && (advance <= drop + kEpsilon || ground)) {
            c.y -= advance;
            flags |= kCollidedBelow;
            if (ground) {
                walkable = true;
                // Stepping off an edge can leave the feet nearer the ground than the skin.
                c += n * shortfall;
            } else {
                // Landing on steep ground: a step may not end here; a fall slides off it.
                if (stepped > kEpsilon) return false;
                const float left = std::max(drop - advance, 0.0f);
                c = slide(c, glm::vec3(0.0f, -left, 0.0f), false, flags, walkable);
            }
        } else {
            c.y -= drop;
        }
    }
    end = c;
    return true;
}

namespace {

// A collider's bounds where it is now. The broad phase's boxes are padded and may lag behind a
// body that moved since the last step.
void boundsNow(const btCollisionObject& object, btVector3& lo, btVector3& hi) {
    object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
}

// Whether a collider's bounds, taken where it is now, reach into the box lo..hi.
bool reachesInto(const btCollisionObject& object, const btVector3& lo, const btVector3& hi) {
    btVector3 objectLo, objectHi;
    boundsNow(object, objectLo, objectHi);
    return TestAabbAgainstAabb2(lo, hi, objectLo, objectHi);
}

}  // namespace

btTransform CharacterMover::placement(glm::vec3 position) const {
    const BodyRec* b = world_.impl().body(body_);
    return toBt(position, glm::quat(1, 0, 0, 0)) * b->offset;
}

glm::vec3 CharacterMover::placedCenter(const btTransform& placed) const {
    const BodyRec* b = world_.impl().body(body_);
    return toGlm((placed * b->offset.inverse()).getOrigin()) + desc_.center;
}

// What is near the capsule standing at `pose` (its body there): whether anything reaches into
// its bounds, so that it may be inside it, and whether anything comes near the path of the side
// pass from `from` along `lateral`. Only what reaches into the capsule's bounds can be inside it,
// and a sweep meets nothing whose bounds keep away from the path; keeping its skin gap to
// everything, a character walking in the open has neither.
CharacterMover::Surroundings CharacterMover::survey(const btTransform& pose, glm::vec3 from,
                                                    glm::vec3 lateral) const {
    const WorldImpl& w = world_.impl();
    const BodyRec* b = w.body(body_);
    Surroundings near;
    if (!b) return near;
    btVector3 boundsLo, boundsHi;  // the capsule's bounds: what it may be inside
    b->rb->getCollisionShape()->getAabb(pose, boundsLo, boundsHi);
    btVector3 pathLo, pathHi;  // the side pass's, with a margin
    bool path = false;
    btVector3 lo = boundsLo, hi = boundsHi;
    const float length = glm::length(lateral);
    if (length >= kEpsilon) {
        // The side pass's sweep, as sweepTo makes it.
        const glm::vec3 dir = lateral / length;
        const btVector3 a = toBt(from), d = toBt(from + dir * (length + desc_.skinWidth)) - a;
        btVector3 shapeLo, shapeHi;
        w.colliders[collider_.index].shape->getAabb(btTransform::getIdentity(), shapeLo, shapeHi);
        const btVector3 zero(0, 0, 0), margin(kPathMargin, kPathMargin, kPathMargin);
        btVector3 dLo = d, dHi = d;
        dLo.setMin(zero);
        dHi.setMax(zero);
        path = true;
        near.pathClear = true;
        pathLo = a + dLo + shapeLo - margin;
        pathHi = a + dHi + shapeHi + margin;
        // The broad phase is asked about more than that: everything the sweep's own broad-phase
        // pass can come to (its path widened by the shape's bounds over the motion) is looked at.
        lo.setMin(a + dLo * 2 + shapeLo - margin);
        hi.setMax(a + dHi * 2 + shapeHi + margin);
    }
    const LayerMask mask = w.matrix[desc_.layer];
    const std::int64_t exclude = body_.index;
    // Kept between moves: characters move every frame and should not allocate.
    static thread_local std::vector<const btDbvtNode*> stack;
    // Both answers are the same whatever order the objects come in; the walk ends once neither
    // can change.
    const btDbvtVolume asked = btDbvtVolume::FromMM(lo, hi);
    forEachProxyIn(*w.broadphase, asked, stack, [&](const btBroadphaseProxy* proxy) {
        if (!w.accepts(proxy, mask, false, exclude)) return true;
        btVector3 objectLo, objectHi;
        boundsNow(*static_cast<const btCollisionObject*>(proxy->m_clientObject), objectLo, objectHi);
        if (!near.inside) near.inside = TestAabbAgainstAabb2(boundsLo, boundsHi, objectLo, objectHi);
        if (path && near.pathClear)
            near.pathClear = !TestAabbAgainstAabb2(pathLo, pathHi, objectLo, objectHi);
        return !near.inside || (path && near.pathClear);
    });
    return near;
}

// Pushes the capsule out of whatever it is inside. `unplaced` is where the body is to stand
// when it does not stand at `center` yet (between the parts of a move).
glm::vec3 CharacterMover::recover(glm::vec3 center, const glm::vec3* unplaced) {
    WorldImpl& w = world_.impl();
    BodyRec* b = w.body(body_);
    if (!b) return center;
    if (unplaced) world_.setPose(body_, *unplaced, glm::quat(1, 0, 0, 0));
    // Only colliders whose bounds reach into the capsule's get the exact test: the others cannot
    // be the deepest contact, and a shallower one than the threshold below changes nothing.
    struct Probe : btCollisionWorld::ContactResultCallback {
        const WorldImpl& w;
        const btCollisionObject* self;
        LayerMask mask;
        std::int64_t exclude;
        btVector3 lo, hi;  // the capsule's bounds
        float deepest = 0.0f;
        btVector3 push{0, 0, 0};
        Probe(const WorldImpl& world, const btCollisionObject* s, LayerMask m, std::int64_t ex)
            : w(world), self(s), mask(m), exclude(ex) {
            self->getCollisionShape()->getAabb(self->getWorldTransform(), lo, hi);
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return w.accepts(proxy, mask, false, exclude) &&
                   reachesInto(*static_cast<const btCollisionObject*>(proxy->m_clientObject), lo, hi);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            const float d = cp.getDistance();
            if (d < deepest) {
                deepest = d;
                push = a->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
            }
            return 0;
        }
    };
    glm::vec3 c = center;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) world_.setPose(body_, c - desc_.center, glm::quat(1, 0, 0, 0));
        Probe probe(w, b->rb.get(), w.matrix[desc_.layer], body_.index);
        w.world->contactTest(b->rb.get(), probe);
        if (probe.deepest > -1e-4f) break;
        c += toGlm(probe.push) * (-probe.deepest + desc_.skinWidth * 0.5f);
    }
    return c;
}

glm::vec3 CharacterMover::sweep(glm::vec3 c, glm::vec3 motion, bool sideClear) {
    const glm::vec3 lateral(motion.x, 0.0f, motion.z);
    const bool wantsStep = onWalkable_ && motion.y <= 0.0f && desc_.stepOffset > 0.0f &&
                           glm::dot(lateral, lateral) > kEpsilon * kEpsilon;
    glm::vec3 end;
    unsigned flags;
    bool walkable;
    auto progress = [&](glm::vec3 e) {
        return glm::dot(glm::vec2(e.x - c.x, e.z - c.z), glm::vec2(lateral.x, lateral.z));
    };
    // Walk flat first; only when something held the walk back (a step, a ramp, a wall) try
    // stepping up over it, and keep whichever gets further. A step can run into what walking
    // under would pass, such as a low ceiling ahead.
    attempt(c, motion, 0.0f, end, flags, walkable, sideClear);
    if (wantsStep && progress(end) < glm::dot(lateral, lateral) - kEpsilon) {
        glm::vec3 stepEnd;
        unsigned stepFlags;
        bool stepWalkable;
        if (attempt(c, motion, desc_.stepOffset, stepEnd, stepFlags, stepWalkable, false) &&
            progress(stepEnd) > progress(end) + kEpsilon) {
            end = stepEnd;
            flags = stepFlags;
            walkable = stepWalkable;
        }
    }
    flags_ = flags;
    onWalkable_ = walkable;
    return end;
}

unsigned CharacterMover::move(glm::vec3 motion, float dt) { return move(&motion, 1, dt); }

unsigned CharacterMover::move(glm::vec3 first, glm::vec3 then, float dt) {
    const glm::vec3 parts[2] = {first, then};
    return move(parts, 2, dt);
}

// Each part goes as a move of its own would go, from where the world would have the body after
// the part before; the body itself is put down once, at the end.
unsigned CharacterMover::move(const glm::vec3* parts, int count, float dt) {
    if (!enabled_) return kCollidedNone;
    const glm::vec3 before = position();
    glm::vec3 c = before + desc_.center;
    glm::vec3 unplaced{0.0f};  // where the body would stand after the parts swept so far
    btTransform unplacedPose;  // its transform there
    bool placed = true;        // whether it stands there
    bool valid = false, swept = false;
    for (int i = 0; i < count; ++i) {
        const glm::vec3 motion = parts[i];
        if (!finite(motion)) continue;
        valid = true;
        if (glm::length(motion) < desc_.minMoveDistance) continue;
        if (swept) {
            unplaced = c - desc_.center;
            unplacedPose = placement(unplaced);
            c = placedCenter(unplacedPose);
            placed = false;
        }
        swept = true;
        if (!detectCollisions_) {
            c += motion;
            flags_ = kCollidedNone;
            onWalkable_ = false;
        } else {
            const glm::vec3 lateral(motion.x, 0.0f, motion.z);
            const BodyRec* b = world_.impl().body(body_);
            const Surroundings near =
                b ? survey(placed ? b->rb->getWorldTransform() : unplacedPose, c, lateral) : Surroundings{};
            if (near.inside) c = recover(c, placed ? nullptr : &unplaced);
            c = sweep(c, motion, near.pathClear && !near.inside);
        }
    }
    if (!valid) return kCollidedNone;
    if (!swept) {
        velocity_ = glm::vec3(0.0f);
        return flags_;
    }
    const glm::vec3 after = c - desc_.center;
    // Standing still leaves the body where it is: putting it there again changes nothing.
    WorldImpl& w = world_.impl();
    if (BodyRec* b = w.body(body_)) {
        // What setPose would make of `after`.
        const btTransform placed = placement(after);
        if (!(b->rb->getWorldTransform() == placed) && finite(after)) w.place(*b, placed);
    }
    velocity_ = dt > 0.0f ? (after - before) / dt : glm::vec3(0.0f);
    return flags_;
}

}  // namespace rt::physics
