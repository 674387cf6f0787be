#pragma once
// The navigation subsystem: owns the scene's navigation mesh, builds it from the static level
// geometry and runs every enabled agent once a frame, after the components' updates.

#include "runtime/core/subsystem.h"
#include "runtime/nav/nav_mesh.h"

#include <cstdint>
#include <vector>

namespace rt::nav {

class NavMeshAgent;
class NavMeshSettings;

class NavSystem final : public Subsystem {
public:
    ~NavSystem() override;
    // The engine's navigation subsystem, or null: what rt::subsystem<NavSystem>() finds, without
    // searching every subsystem by type on each of the many calls an agent makes a frame.
    static NavSystem* live() { return live_; }

    void update(float dt) override;
    void sceneLoaded(int sceneHandle) override;

    // Gathers the walkable geometry and builds the mesh for these settings; logs the outcome.
    void build(NavMeshSettings& settings);
    bool builtFor(const NavMeshSettings& settings) const { return owner_ == &settings; }
    void settingsDestroyed(const NavMeshSettings& settings);

    const NavMeshData* mesh() const { return mesh_.valid() ? &mesh_ : nullptr; }
    // Changes with every build, so agents know their polygon references are stale.
    std::uint64_t generation() const { return generation_; }

    void addAgent(NavMeshAgent& agent);
    void removeAgent(NavMeshAgent& agent);

private:
    friend struct NavSystemFactory;
    static inline NavSystem* live_ = nullptr;

    NavMeshData mesh_;
    const NavMeshSettings* owner_ = nullptr;
    std::uint64_t generation_ = 1;
    std::vector<NavMeshAgent*> agents_;
};

// The static walkable geometry of the active objects on `layers`, in world space.
Geometry gatherStaticGeometry(std::uint32_t layers);

}  // namespace rt::nav
