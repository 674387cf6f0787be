/*
 * Turns the scene's static colliders into a navigation mesh and steps the agents that use it. The
 * registrar creates the subsystem through the factory, which also publishes it as the live
 * instance. When a scene loads, the first settings object found starts a build: colliders are
 * gathered as world-space triangles and handed to the mesh, and the outcome is logged. Each build,
 * and the destruction of the settings that own the mesh, raises the generation, which tells agents
 * that their polygon references are stale.
 */
#include "runtime/nav/nav_system.h"

#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/nav/components.h"
#include "runtime/physics/components.h"

#include <algorithm>
#include <memory>

namespace rt::nav {

// Only the engine's own instance is the live one: the engine makes its subsystems through here.
struct NavSystemFactory {
    static std::unique_ptr<Subsystem> make() {
        auto s = std::make_unique<NavSystem>();
        NavSystem::live_ = s.get();
        return s;
    }
};

NavSystem::~NavSystem() {
    // Another instance may be the live one, so the pointer is cleared only by the instance it
    // names.
    if (live_ == this) live_ = nullptr;
}

namespace {
// After physics (100), so a frame's agents see the bodies where this frame's steps left them.
SubsystemRegistrar registrar{"nav", 150, &NavSystemFactory::make};

// A collider with a Rigidbody found through its parents can move, and a trigger blocks nothing, so
// neither belongs in a mesh built once.
bool isStatic(const physics::Collider& c) {
    return c.enabled() && !c.isTrigger && !c.getComponentInParent<physics::Rigidbody>();
}
}  // namespace

Geometry gatherStaticGeometry(std::uint32_t layers) {
    Geometry g;
    Engine::instance().forEachObject(
        [&](GameObject& o) {
            // Masking with 31 keeps the shift within the 32-bit mask: layer 33 tests bit 1.
            if (o.isTemplate() || !o.activeInHierarchy() || !(layers & (std::uint32_t(1) << (o.layer & 31)))) return;
            const Transform& t = o.transform();
            const Vector3 scale = t.lossyScale();
            const Vector3 pos = t.position();
            const Quaternion rot = t.rotation();
            for (const auto& comp : o.components()) {
                Component* c = comp.get();
                if (auto* box = dynamic_cast<physics::BoxCollider*>(c); box && isStatic(*box)) {
                    // The centre is scaled, then rotated, then moved: centre (0, 1, 0) with scale
                    // 2 on an unrotated object at (10, 0, 0) lands at (10, 2, 0).
                    g.addBox(pos + rot * (box->center * scale), rot, box->size * scale);
                } else if (auto* mesh = dynamic_cast<physics::MeshCollider*>(c); mesh && isStatic(*mesh)) {
                    // Mesh indices count from the collider's own first vertex, so they are shifted
                    // past those already gathered: with 100 present, index 2 becomes 102.
                    const int base = int(g.vertices.size());
                    for (const Vector3& v : mesh->vertices) g.vertices.push_back(pos + rot * ((mesh->center + v) * scale));
                    const int n = int(mesh->vertices.size());
                    // Rounds down to whole triangles, so 7 indices give 6 and the loop never reads
                    // past the end.
                    const size_t whole = mesh->indices.size() / 3 * 3;
                    for (size_t i = 0; i < whole; i += 3) {
                        const int a = mesh->indices[i], b = mesh->indices[i + 1], cc = mesh->indices[i + 2];
                        // Out-of-range indices are dropped, as the physics shape drops them.
                        if (a < 0 || b < 0 || cc < 0 || a >= n || b >= n || cc >= n) continue;
                        g.indices.insert(g.indices.end(), {base + a, base + b, base + cc});
                    }
                } else if (auto* terrain = dynamic_cast<physics::TerrainCollider*>(c); terrain && isStatic(*terrain)) {
                    g.addHeightField(pos + rot * (terrain->center * scale), rot, terrain->size * scale, terrain->columns,
                                     terrain->rows, terrain->heights);
                }
            }
        },
        false);
    return g;
}

void NavSystem::build(NavMeshSettings& settings) {
    owner_ = &settings;
    // Raised before the outcome is known, so a build that ends early or fails also makes agents
    // drop their old references.
    ++generation_;
    const Geometry geometry = gatherStaticGeometry(settings.walkableLayers);
    if (geometry.indices.empty()) {
        mesh_.clear();
        log::warning("NavMesh: the scene has navigation settings but no walkable geometry.");
        return;
    }
    const BuildReport r = mesh_.build(geometry, settings.buildSettings());
    if (r.nothingWalkable) {
        log::warning("NavMesh: the scene has navigation settings but no walkable geometry ({} triangles, none walkable).",
                     r.triangles);
        return;
    }
    if (!r.ok) {
        log::error("NavMesh: build failed: {}.", r.error);
        return;
    }
    log::info("NavMesh: built {} polygons from {} triangles in {:.1f} ms.", r.polygons, r.triangles, r.milliseconds);
}

void NavSystem::settingsDestroyed(const NavMeshSettings& settings) {
    // A later build may have given the mesh to other settings; the end of the earlier ones must
    // not clear it.
    if (owner_ != &settings) return;
    owner_ = nullptr;
    ++generation_;
    mesh_.clear();  // the mesh goes with the scene that made it
}

void NavSystem::sceneLoaded(int /*sceneHandle*/) {
    if (auto* s = Engine::instance().findObjectOfType<NavMeshSettings>()) build(*s);
}

void NavSystem::addAgent(NavMeshAgent& agent) {
    // Adding an agent twice must not make it step twice a frame.
    if (std::find(agents_.begin(), agents_.end(), &agent) == agents_.end()) agents_.push_back(&agent);
}

void NavSystem::removeAgent(NavMeshAgent& agent) {
    agents_.erase(std::remove(agents_.begin(), agents_.end(), &agent), agents_.end());
}

void NavSystem::update(float dt) {
    // An agent's step calls no behaviour, so the list cannot change under the loop.
    for (NavMeshAgent* a : agents_) a->step(dt);
}

}  // namespace rt::nav
