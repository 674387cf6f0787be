#pragma once
// The physics world: bodies made of colliders, layer masks, queries, forces, stepping and the
// contact and trigger events of each step. Bullet stays behind this header; the component layer
// keeps one opaque user handle on every body and collider and gets it back in hits and events.
//
// Sections: layers and masks; colliders; bodies; hit records and events; World.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt::physics {

// ---- Layers and masks -----------------------------------------------------------------------

inline constexpr int kLayerCount = 32;
inline constexpr int kDefaultLayer = 0;
inline constexpr int kIgnoreRaycastLayer = 2;

using LayerMask = std::uint32_t;
inline constexpr LayerMask kAllLayers = 0xffffffffu;
inline constexpr LayerMask kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
constexpr LayerMask layerBit(int layer) { return 1u << (static_cast<unsigned>(layer) & 31u); }

// Whether a query reports trigger colliders. Authored content was made for engines whose queries
// hit triggers unless told otherwise, so that is the default here too.
enum class QueryTriggers { Collide, Ignore };

inline constexpr glm::vec3 kDefaultGravity{0.0f, -9.81f, 0.0f};
inline constexpr float kFixedStep = 0.02f;

// ---- Colliders ------------------------------------------------------------------------------

// Friction and bounciness combine by averaging the two surfaces. An empty name means the
// collider has no authored material; hit records then report "".
struct PhysicMaterial {
    std::string name;
    float friction = 0.6f;
    float bounciness = 0.0f;
};

enum class ShapeType { Box, Sphere, Capsule, Mesh, HeightField };

struct ColliderDesc {
    ShapeType type = ShapeType::Box;
    glm::vec3 center{0.0f};                    // offset from the body's origin, body space
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // orientation in body space
    glm::vec3 size{1.0f};   // box: full edge lengths; height field: width (x), height scale (y), length (z)
    float radius = 0.5f;    // sphere, capsule
    float height = 2.0f;    // capsule: total height along its Y axis, caps included
    // Mesh (static bodies only): triangles as index triples into vertices.
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
    // Height field (static bodies only): rows (along z) x columns (along x) samples in 0..1,
    // row-major; the field spans [center, center + size] with center as its corner.
    int columns = 0;
    int rows = 0;
    std::vector<float> heights;
    bool isTrigger = false;
    int layer = kDefaultLayer;
    PhysicMaterial material;
    std::uint64_t userHandle = 0;
};

// ---- Bodies ---------------------------------------------------------------------------------

// Static: never moves by itself (a collider without a rigid body). Kinematic: moved only from
// outside, pushes dynamic bodies. Dynamic: simulated.
enum class BodyType { Static, Kinematic, Dynamic };

struct BodyDesc {
    BodyType type = BodyType::Static;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    std::uint64_t userHandle = 0;
};

// Handles checked by generation: one that outlived its body reads as invalid.
struct BodyId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    bool valid() const { return generation != 0; }
    friend bool operator==(BodyId, BodyId) = default;
};

struct ColliderId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    bool valid() const { return generation != 0; }
    friend bool operator==(ColliderId, ColliderId) = default;
};

// Force: newtons spread over the next step. Impulse: newton-seconds at once. Acceleration and
// VelocityChange: the same two ignoring mass.
enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };

// ---- Hit records and events -----------------------------------------------------------------

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    BodyId body;
    ColliderId collider;
    std::uint64_t bodyHandle = 0;
    std::uint64_t colliderHandle = 0;
    std::string_view material;  // interned by the world; valid while the world lives
    bool isTrigger = false;
};

struct OverlapHit {
    BodyId body;
    ColliderId collider;
    std::uint64_t bodyHandle = 0;
    std::uint64_t colliderHandle = 0;
};

enum class EventPhase { Begin, Stay, End };

// One touching pair of one step. For trigger events `a` is the trigger.
struct ContactEvent {
    EventPhase phase = EventPhase::Begin;
    BodyId bodyA, bodyB;
    ColliderId colliderA, colliderB;
    std::uint64_t bodyHandleA = 0, bodyHandleB = 0;
    std::uint64_t colliderHandleA = 0, colliderHandleB = 0;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};            // points from b towards a
    glm::vec3 relativeVelocity{0.0f};  // velocity of a minus velocity of b at the point
};

// ---- World ----------------------------------------------------------------------------------

struct WorldImpl;
class CharacterMover;

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    glm::vec3 gravity() const;
    void setGravity(glm::vec3 g);

    // Layer collision matrix, symmetric, everything collides by default.
    void setLayerCollision(int a, int b, bool collide);
    bool layersCollide(int a, int b) const;

    // Bodies and colliders. Mesh and height-field colliders go only on static bodies, alone.
    BodyId createBody(const BodyDesc& desc);
    void destroyBody(BodyId body);
    bool alive(BodyId body) const;
    ColliderId addCollider(BodyId body, const ColliderDesc& desc);
    void removeCollider(ColliderId collider);
    bool alive(ColliderId collider) const;
    void setColliderEnabled(ColliderId collider, bool enabled);
    void setColliderLayer(ColliderId collider, int layer);
    void setColliderTrigger(ColliderId collider, bool isTrigger);
    void setColliderMaterial(ColliderId collider, const PhysicMaterial& material);
    // New centre and dimensions for a box, sphere or capsule, keeping its id (crouching).
    void resizeCollider(ColliderId collider, glm::vec3 center, glm::vec3 size, float radius,
                        float height);
    BodyId bodyOf(ColliderId collider) const;
    std::uint64_t userHandle(BodyId body) const;
    std::uint64_t userHandle(ColliderId collider) const;

    // Pose, read back after a step or set from outside (a teleport: no velocity results).
    glm::vec3 position(BodyId body) const;
    glm::quat rotation(BodyId body) const;
    void setPose(BodyId body, glm::vec3 position, glm::quat rotation);
    void setPosition(BodyId body, glm::vec3 position);

    BodyType bodyType(BodyId body) const;
    void setKinematic(BodyId body, bool kinematic);  // dynamic bodies only
    bool isKinematic(BodyId body) const;
    float mass(BodyId body) const;
    void setMass(BodyId body, float mass);
    void setUseGravity(BodyId body, bool useGravity);
    void setDrag(BodyId body, float drag, float angularDrag);

    glm::vec3 velocity(BodyId body) const;
    void setVelocity(BodyId body, glm::vec3 v);
    glm::vec3 angularVelocity(BodyId body) const;  // radians per second
    void setAngularVelocity(BodyId body, glm::vec3 w);

    void addForce(BodyId body, glm::vec3 force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(BodyId body, glm::vec3 force, glm::vec3 point,
                            ForceMode mode = ForceMode::Force);
    void addTorque(BodyId body, glm::vec3 torque, ForceMode mode = ForceMode::Force);
    // Pushes away from `position`, along the line to the closest point of the body's colliders,
    // with full strength at the centre falling linearly to none at `radius` (radius 0: no
    // fall-off). The direction is taken from a centre `upwardsModifier` below the position.
    void addExplosionForce(BodyId body, float force, glm::vec3 position, float radius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    bool isSleeping(BodyId body) const;
    // Whether the body's pose is the one it had at the last call, to the bit: nothing placed,
    // rebuilt or moved it since. False at the first call. Each call starts the next span.
    bool unmovedSinceLastLook(BodyId body);
    void sleep(BodyId body);
    void wakeUp(BodyId body);

    // Queries. Directions need not be unit length; a non-finite distance means unlimited. A ray
    // that starts inside a collider does not hit it. Queries ignore the collision matrix.
    bool raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit* hit = nullptr,
                 LayerMask mask = kDefaultRaycastLayers,
                 QueryTriggers triggers = QueryTriggers::Collide) const;
    // All hits, one per collider, nearest first. Returns their number.
    int raycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                   std::vector<RaycastHit>& hits, LayerMask mask = kDefaultRaycastLayers,
                   QueryTriggers triggers = QueryTriggers::Collide) const;
    bool linecast(glm::vec3 from, glm::vec3 to, RaycastHit* hit = nullptr,
                  LayerMask mask = kDefaultRaycastLayers,
                  QueryTriggers triggers = QueryTriggers::Collide) const;
    // Colliders the sphere already overlaps where it starts are not reported.
    bool sphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance,
                    RaycastHit* hit = nullptr, LayerMask mask = kDefaultRaycastLayers,
                    QueryTriggers triggers = QueryTriggers::Collide) const;
    // Every collider overlapping the sphere. Returns their number.
    int overlapSphere(glm::vec3 center, float radius, std::vector<OverlapHit>& hits,
                      LayerMask mask = kDefaultRaycastLayers,
                      QueryTriggers triggers = QueryTriggers::Collide) const;

    // One simulation step of dt (normally kFixedStep), then this step's events.
    void step(float dt = kFixedStep);
    const std::vector<ContactEvent>& contactEvents() const;
    const std::vector<ContactEvent>& triggerEvents() const;
    // Broad-phase pairs the world keeps for the narrow phase, for measuring.
    int pairCount() const;

    WorldImpl& impl() { return *impl_; }
    const WorldImpl& impl() const { return *impl_; }

private:
    std::unique_ptr<WorldImpl> impl_;
};

}  // namespace rt::physics
