#pragma once
// Runtime modules (physics, animation, tweens, audio, rendering, input) hook into the frame
// through a Subsystem. Each module registers a factory once; every Engine::reset() builds a
// fresh set, in the order of their `order` value.

#include <memory>

namespace rt {

class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void pollInput() {}
    virtual void fixedStep(float /*dt*/) {}    // after the components' fixed updates
    virtual void update(float /*dt*/) {}       // after updates, routines and delayed calls
    virtual void animate(float /*dt*/) {}
    virtual void inverseKinematics() {}
    virtual void render() {}
    virtual void endOfFrame() {}               // after end-of-frame routines, before destruction
    virtual void sceneUnloading(int /*sceneHandle*/) {}
    virtual void sceneLoaded(int /*sceneHandle*/) {}
};

using SubsystemFactory = std::unique_ptr<Subsystem> (*)();

struct SubsystemRegistrar {
    SubsystemRegistrar(const char* name, int order, SubsystemFactory factory);
};

// The live instance of a subsystem type, or null.
template <class T> T* subsystem();

}  // namespace rt
