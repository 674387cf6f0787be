#pragma once
// Runtime modules (physics, animation, tweens, audio, rendering, input) hook into the frame
// through a Subsystem. Each module registers a factory once; every Engine::reset() builds a
// fresh set, in the order of their `order` value.

#include <memory>

namespace rt {

class Subsystem {
public:
    virtual ~Subsystem() = default;
    // The frame's hooks. An override does not call the base version: the base versions tell the
    // engine that the subsystem has no use for the hook, and the engine stops calling it.
    virtual void pollInput() { unused(kPollInput); }
    virtual void fixedStep(float /*dt*/) { unused(kFixedStep); }  // after the components' fixed updates
    virtual void update(float /*dt*/) { unused(kUpdate); }  // after updates, routines and delayed calls
    virtual void animate(float /*dt*/) { unused(kAnimate); }
    virtual void inverseKinematics() { unused(kInverseKinematics); }
    virtual void render() { unused(kRender); }
    virtual void endOfFrame() { unused(kEndOfFrame); }  // after end-of-frame routines, before destruction
    virtual void sceneUnloading(int /*sceneHandle*/) {}
    virtual void sceneLoaded(int /*sceneHandle*/) {}

private:
    friend class Engine;
    enum Hook : unsigned {
        kPollInput = 1,
        kFixedStep = 2,
        kUpdate = 4,
        kAnimate = 8,
        kInverseKinematics = 16,
        kRender = 32,
        kEndOfFrame = 64,
    };
    static constexpr int kHooks = 7;
    void unused(Hook hook) { unusedHooks_ |= hook; }
    unsigned unusedHooks_ = 0;
};

using SubsystemFactory = std::unique_ptr<Subsystem> (*)();

struct SubsystemRegistrar {
    SubsystemRegistrar(const char* name, int order, SubsystemFactory factory);
};

// The live instance of a subsystem type, or null.
template <class T> T* subsystem();

}  // namespace rt
