#pragma once
// A capsule that moves by sweeps instead of by simulation: it slides along walls, climbs steps
// up to its step offset, keeps to the ground on the way down and stops at slopes steeper than
// its limit. It is a kinematic body of the world, so queries and triggers see it.

#include "runtime/physics/physics.h"

class btTransform;

namespace rt::physics {

struct CharacterMoverDesc {
    float height = 2.0f;
    float radius = 0.5f;
    glm::vec3 center{0.0f};  // capsule centre relative to the mover's position
    float stepOffset = 0.3f;
    float slopeLimit = 45.0f;  // degrees
    float skinWidth = 0.08f;   // gap kept to every surface
    float minMoveDistance = 0.001f;
    int layer = kDefaultLayer;
    std::uint64_t bodyHandle = 0;
    std::uint64_t colliderHandle = 0;
};

enum CollisionFlags : unsigned { kCollidedNone = 0, kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };

class CharacterMover {
public:
    CharacterMover(World& world, const CharacterMoverDesc& desc, glm::vec3 position);
    ~CharacterMover();
    CharacterMover(const CharacterMover&) = delete;
    CharacterMover& operator=(const CharacterMover&) = delete;

    // Moves by `motion` (metres) with collisions; dt is the frame time the motion was made for,
    // used only for velocity(). Returns the collision flags of this move.
    unsigned move(glm::vec3 motion, float dt);
    // A fall and then a walk, each swept as a move of its own would sweep it, in one move: the
    // checks and the update of the body that each move needs are made once. The flags are those
    // of the walk (of the fall when the walk is too short to make); velocity() spans both.
    unsigned move(glm::vec3 first, glm::vec3 then, float dt);

    glm::vec3 position() const;
    void setPosition(glm::vec3 position);  // teleport

    bool isGrounded() const { return (flags_ & kCollidedBelow) != 0; }
    unsigned collisionFlags() const { return flags_; }
    glm::vec3 velocity() const { return velocity_; }

    // Off: moves go straight through everything and bodies no longer collide with the capsule.
    bool detectCollisions() const { return detectCollisions_; }
    void setDetectCollisions(bool on);
    // Off: the capsule leaves the world and moves do nothing.
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);

    float height() const { return desc_.height; }
    float radius() const { return desc_.radius; }
    glm::vec3 center() const { return desc_.center; }
    void setHeight(float height);
    void setRadius(float radius);
    void setCenter(glm::vec3 center);
    void setStepOffset(float v) { desc_.stepOffset = v; }
    void setSlopeLimit(float degrees) { desc_.slopeLimit = degrees; }
    void setSkinWidth(float v);
    void setLayer(int layer);
    const CharacterMoverDesc& settings() const { return desc_; }

    BodyId body() const { return body_; }
    ColliderId collider() const { return collider_; }

private:
    struct Pass;
    void reshape();
    bool attempt(glm::vec3 start, glm::vec3 motion, float stepUp, glm::vec3& end, unsigned& flags,
                 bool& walkable, bool sideClear) const;
    float sweepTo(glm::vec3 from, glm::vec3 motion, glm::vec3& normal, glm::vec3& point,
                  bool& hit, float* shortfall = nullptr) const;
    bool standsOn(glm::vec3 center, glm::vec3 point, glm::vec3 normal) const;
    bool isRamp(glm::vec3 center, glm::vec3 point, glm::vec3 normal) const;
    bool walkableSurfaceBelow(glm::vec3 from) const;
    glm::vec3 slide(glm::vec3 from, glm::vec3 motion, bool sidePass, unsigned& flags,
                    bool& landedWalkable, bool clear = false) const;
    unsigned move(const glm::vec3* parts, int count, float dt);
    glm::vec3 sweep(glm::vec3 center, glm::vec3 motion, bool sideClear);
    btTransform placement(glm::vec3 position) const;
    glm::vec3 placedCenter(const btTransform& placed) const;
    struct Surroundings {
        bool inside = false;     // something reaches into the capsule's bounds
        bool pathClear = false;  // nothing comes near the side pass's path
    };
    Surroundings survey(const btTransform& pose, glm::vec3 from, glm::vec3 lateral) const;
    glm::vec3 recover(glm::vec3 center, const glm::vec3* unplaced);

    World& world_;
    CharacterMoverDesc desc_;
    BodyId body_;
    ColliderId collider_;
    unsigned flags_ = 0;
    bool onWalkable_ = false;
    glm::vec3 velocity_{0.0f};
    bool detectCollisions_ = true;
    bool enabled_ = true;
};

}  // namespace rt::physics
