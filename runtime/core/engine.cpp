// The engine's frame loop: construction and reset, the frame's order of calls, and delivery of
// the lifecycle calls. Routines and delayed calls are in scheduler.cpp, destruction in
// destruction.cpp, cloning in cloning.cpp, scenes and the hierarchy in hierarchy.cpp.
//
// Sections: construction and reset · frame loop · lifecycle delivery.

#include "runtime/core/engine.h"

#include "runtime/core/engine_internal.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"

#include <algorithm>

namespace rt {

namespace {
struct SubsystemEntry {
    const char* name;
    int order;
    SubsystemFactory factory;
};

std::vector<SubsystemEntry>& subsystemFactories() {
    static std::vector<SubsystemEntry> list;
    return list;
}

}  // namespace

SubsystemRegistrar::SubsystemRegistrar(const char* name, int order, SubsystemFactory factory) {
    subsystemFactories().push_back({name, order, factory});
}

// ---- construction and reset -----------------------------------------------------------------

// Never destroyed at exit: objects' teardown needs their subsystems, and static destruction
// order would not keep them in step. Hosts reset the engine when they end.
Engine& Engine::instance() {
    static Engine* engine = new Engine;
    return *engine;
}

Engine::Engine() { reset(); }

void Engine::reset() {
    // Tear down in an order that lets behaviours unsubscribe from each other cleanly.
    for (auto& s : scenes_) {
        for (Transform* t : std::vector<Transform*>(s.roots)) destroyNow(t->gameObject());
    }
    for (Transform* t : std::vector<Transform*>(kept_.roots)) destroyNow(t->gameObject());
    for (Transform* t : std::vector<Transform*>(templates_.roots)) destroyNow(t->gameObject());
    compactLists();
    objects_.clear();
    scenes_.clear();
    kept_ = Scene{SceneInfo{keptScene_, "DontDestroyOnLoad", "", -1}, {}};
    templates_ = Scene{SceneInfo{templateScene_, "Templates", "", -1}, {}};
    for (auto& r : routines_)
        if (r->handle) r->handle.destroy();
    routines_.clear();
    spareRoutines_.clear();
    invokes_.clear();
    pendingDestroy_.clear();
    delayedDestroy_.clear();
    components_.clear();
    updateList_.clear();
    fixedList_.clear();
    lateList_.clear();
    callListHoles_ = false;
    pendingStart_.clear();
    fixedAccumulator_ = 0;
    Time::state() = TimeState{};
    subsystems_.clear();
    SceneManager::resetState();
    sceneLoadHook_ = &SceneManager::flushPendingLoad;
    nextSceneHandle_ = 1;
    newObjectScene_ = beginSceneLoad("Untitled", "", -1);
    createSubsystems();
}

void Engine::createSubsystems() {
    auto list = subsystemFactories();
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.order < b.order; });
    for (auto& e : list) subsystems_.push_back(e.factory());
}

// ---- frame loop -------------------------------------------------------------------------------

void Engine::step(float realDeltaSeconds) {
    TimeState& t = Time::state();
    float real = std::max(0.0f, realDeltaSeconds);
    t.realtime += real;
    t.unscaledDeltaTime = std::min(real, t.maximumDeltaTime);
    t.unscaledTime += t.unscaledDeltaTime;
    t.deltaTime = t.unscaledDeltaTime * t.timeScale;
    t.time += t.deltaTime;
    t.frameCount++;

    for (auto& s : subsystems_) s->pollInput();
    runPendingStarts();

    fixedAccumulator_ += t.deltaTime;
    const double epsilon = 1e-7;
    while (fixedAccumulator_ + epsilon >= t.fixedDeltaTime && t.fixedDeltaTime > 0) {
        fixedAccumulator_ -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        dispatch<kCallsFixedUpdate>();
        for (auto& s : subsystems_) s->fixedStep(t.fixedDeltaTime);
        t.inFixedStep = false;
    }

    runPendingStarts();
    dispatch<kCallsUpdate>();
    resumeRoutines(false);
    runInvokes();
    for (auto& s : subsystems_) s->update(t.deltaTime);
    for (auto& s : subsystems_) s->animate(t.deltaTime);
    for (auto& s : subsystems_) s->inverseKinematics();
    dispatch<kCallsLateUpdate>();
    for (auto& s : subsystems_) s->render();
    resumeRoutines(true);
    for (auto& s : subsystems_) s->endOfFrame();
    processDestruction();
    if (sceneLoadHook_) sceneLoadHook_();
}

void Engine::runPendingStarts() {
    while (!pendingStart_.empty()) {
        startBatch_.clear();
        startBatch_.swap(pendingStart_);
        for (Component* c : startBatch_) {
            c->startPending_ = false;
            if (c->started_ || c->destroyed_ || !c->enableDelivered_) continue;
            c->started_ = true;
            guardedCall(*c, "start", [&] { c->start(); });
            syncCallLists(*c);
        }
    }
}

// ---- per-frame call lists ---------------------------------------------------------------------
//
// A component is in a list while it can run the call: from its start, out again when it is
// disabled, deactivated or destroyed. Leaving a list only empties the slot, so the loop can go
// on over it; the holes are closed at the end of the frame.

std::vector<Engine::CallSlot>& Engine::callList(unsigned call) {
    return call == kCallsUpdate ? updateList_ : (call == kCallsFixedUpdate ? fixedList_ : lateList_);
}

void Engine::registerComponent(Component& c) {
    c.order_ = nextComponentOrder_++;
    components_.push_back(&c);
}

void Engine::syncCallLists(Component& c) {
    const unsigned calls = c.type_->calls;
    if (!calls) return;
    const bool runs = c.started_ && c.enableDelivered_ && !c.destroyed_;
    for (unsigned call : {kCallsUpdate, kCallsFixedUpdate, kCallsLateUpdate}) {
        if (!(calls & call)) continue;
        if (runs) insertCall(callList(call), c);
        else removeCall(callList(call), c);
    }
}

namespace {
template <class Slot> auto slotFor(std::vector<Slot>& list, uint64_t order) {
    return std::lower_bound(list.begin(), list.end(), order,
                            [](const Slot& s, uint64_t o) { return s.order < o; });
}
}  // namespace

void Engine::insertCall(std::vector<CallSlot>& list, Component& c) {
    auto it = slotFor(list, c.order_);
    if (it != list.end() && it->order == c.order_) {
        it->component = &c;  // back into the slot it left this frame
        return;
    }
    const size_t at = size_t(it - list.begin());
    list.insert(it, CallSlot{&c, c.order_});
    if (&list != dispatching_) return;
    // Keep the running loop on its component. One that comes back before the loop's end runs
    // this frame, as it would have in its place; components created during the loop have not
    // started, so they never get here.
    if (at <= dispatchIndex_) ++dispatchIndex_;
    if (at <= dispatchEnd_) ++dispatchEnd_;
}

void Engine::removeCall(std::vector<CallSlot>& list, Component& c) {
    auto it = slotFor(list, c.order_);
    if (it == list.end() || it->component != &c) return;
    it->component = nullptr;
    callListHoles_ = true;
}

void Engine::compactCallLists() {
    if (!callListHoles_ || dispatching_) return;
    callListHoles_ = false;
    auto hole = [](const CallSlot& s) { return s.component == nullptr; };
    std::erase_if(updateList_, hole);
    std::erase_if(fixedList_, hole);
    std::erase_if(lateList_, hole);
}

template <unsigned Call> void Engine::dispatch() {
    std::vector<CallSlot>& list = callList(Call);
    dispatching_ = &list;
    dispatchEnd_ = list.size();
    for (dispatchIndex_ = 0; dispatchIndex_ < dispatchEnd_; ++dispatchIndex_) {
        Component* c = list[dispatchIndex_].component;
        if (!c) continue;
        if constexpr (Call == kCallsUpdate) guardedCall(*c, "update", [&] { c->update(); });
        else if constexpr (Call == kCallsFixedUpdate) guardedCall(*c, "fixedUpdate", [&] { c->fixedUpdate(); });
        else guardedCall(*c, "lateUpdate", [&] { c->lateUpdate(); });
    }
    dispatching_ = nullptr;
}

// ---- lifecycle delivery -----------------------------------------------------------------------

void Engine::componentAdded(Component& c) {
    registerComponent(c);
    if (c.gameObject().activeInHierarchy()) {
        c.awoken_ = true;
        guardedCall(c, "awake", [&] { c.awake(); });
        componentEnabledChanged(c);
    }
}

void Engine::componentEnabledChanged(Component& c) {
    if (c.destroyed_ || !c.awoken_ || !c.gameObject().activeInHierarchy()) return;
    if (c.enabled_ && !c.enableDelivered_) {
        c.enableDelivered_ = true;
        guardedCall(c, "onEnable", [&] { c.onEnable(); });
        if (!c.started_ && !c.startPending_ && c.enableDelivered_) {
            c.startPending_ = true;
            pendingStart_.push_back(&c);
        }
        syncCallLists(c);
    } else if (!c.enabled_ && c.enableDelivered_) {
        c.enableDelivered_ = false;
        syncCallLists(c);
        guardedCall(c, "onDisable", [&] { c.onDisable(); });
    }
}

void Engine::activate(GameObject& root, bool active) { deliverActivation(root, active); }

void Engine::deliverActivation(GameObject& g, bool active) {
    if (active) {
        if (!g.activeInHierarchy()) return;
        // Index loop: awake may add components.
        for (size_t i = 0; i < g.components_.size(); ++i) {
            Component& c = *g.components_[i];
            if (c.destroyed_) continue;
            if (!c.awoken_) {
                c.awoken_ = true;
                guardedCall(c, "awake", [&] { c.awake(); });
            }
            componentEnabledChanged(c);
        }
    } else {
        for (size_t i = 0; i < g.components_.size(); ++i) {
            Component& c = *g.components_[i];
            if (c.enableDelivered_) {
                c.enableDelivered_ = false;
                syncCallLists(c);
                guardedCall(c, "onDisable", [&] { c.onDisable(); });
            }
            stopRoutines(c);
        }
    }
    for (size_t i = 0; i < g.transform_.children_.size(); ++i) {
        GameObject& child = g.transform_.children_[i]->gameObject();
        if (child.activeSelf_) deliverActivation(child, active);
    }
}

void Engine::sendApplicationFocus(bool hasFocus) {
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c->enableDelivered_ && !c->destroyed_) guardedCall(*c, "onApplicationFocus", [&] { c->onApplicationFocus(hasFocus); });
    }
}

void Engine::sendApplicationPause(bool paused) {
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c->enableDelivered_ && !c->destroyed_) guardedCall(*c, "onApplicationPause", [&] { c->onApplicationPause(paused); });
    }
}

}  // namespace rt
