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
#include <bit>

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
    updateList_ = {};
    fixedList_ = {};
    lateList_ = {};
    callListHoles_ = false;
    pendingStart_.clear();
    fixedAccumulator_ = 0;
    Time::state() = TimeState{};
    subsystemSet_ = 0;
    for (auto& users : hookUsers_) users.clear();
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
    for (auto& users : hookUsers_)
        for (auto& s : subsystems_) users.push_back(s.get());
    subsystemSet_ = ++subsystemSets_;
}

// Calls one hook on the subsystems that use it; those that turn out not to (their base version
// ran) leave its list.
template <unsigned Hook, class Call> void Engine::runHook(Call call) {
    std::vector<Subsystem*>& users = hookUsers_[std::countr_zero(Hook)];
    unsigned unused = 0;
    for (Subsystem* s : users) {
        call(*s);
        unused |= s->unusedHooks_;
    }
    if (unused & Hook) [[unlikely]]
        std::erase_if(users, [](const Subsystem* s) { return (s->unusedHooks_ & Hook) != 0; });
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

    runHook<Subsystem::kPollInput>([](Subsystem& s) { s.pollInput(); });
    if (!pendingStart_.empty()) runPendingStarts();

    fixedAccumulator_ += t.deltaTime;
    const double epsilon = 1e-7;
    while (fixedAccumulator_ + epsilon >= t.fixedDeltaTime && t.fixedDeltaTime > 0) {
        fixedAccumulator_ -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        dispatch<kCallsFixedUpdate>();
        runHook<Subsystem::kFixedStep>([&](Subsystem& s) { s.fixedStep(t.fixedDeltaTime); });
        t.inFixedStep = false;
    }

    if (!pendingStart_.empty()) runPendingStarts();
    dispatch<kCallsUpdate>();
    // An idle frame costs a look at each schedule, not a call into it.
    if (!routines_.empty()) resumeRoutines(false);
    if (!invokes_.empty()) runInvokes();
    runHook<Subsystem::kUpdate>([&](Subsystem& s) { s.update(t.deltaTime); });
    runHook<Subsystem::kAnimate>([&](Subsystem& s) { s.animate(t.deltaTime); });
    runHook<Subsystem::kInverseKinematics>([](Subsystem& s) { s.inverseKinematics(); });
    dispatch<kCallsLateUpdate>();
    runHook<Subsystem::kRender>([](Subsystem& s) { s.render(); });
    if (!routines_.empty()) resumeRoutines(true);
    runHook<Subsystem::kEndOfFrame>([](Subsystem& s) { s.endOfFrame(); });
    if (delayedDestroy_.size() || !pendingDestroy_.empty() || listsDirty_ || callListHoles_) processDestruction();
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

Engine::CallList& Engine::callList(unsigned call) {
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
// The slot of a creation order, or where it would go.
size_t slotFor(const std::vector<uint64_t>& orders, uint64_t order) {
    return size_t(std::lower_bound(orders.begin(), orders.end(), order) - orders.begin());
}
}  // namespace

// A call that changes the list being run stops the stretch under way once it is back: a slot
// that goes in moves the others, and one emptied or filled again no longer fits its stretch.
void Engine::listChanging(CallList& list) {
    list.stretchesStale = true;
    if (&list != dispatching_) return;
    dispatchLimit_ = 0;
    dispatchListChanged_ = true;
}

void Engine::insertCall(CallList& list, Component& c) {
    listChanging(list);
    const size_t at = slotFor(list.orders, c.order_);
    if (at < list.orders.size() && list.orders[at] == c.order_) {
        list.slots[at] = &c;  // back into the slot it left this frame
        return;
    }
    list.slots.insert(list.slots.begin() + ptrdiff_t(at), &c);
    list.orders.insert(list.orders.begin() + ptrdiff_t(at), c.order_);
    if (&list == dispatching_) dispatchInserts_.push_back(at);
}

// Keeps the running loop on its component after slots went in during its call. One that comes
// back before the loop's end runs this frame, as it would have in its place; components created
// during the loop have not started, so they never get here.
void Engine::followInserts(size_t& index, size_t& end) {
    for (size_t at : dispatchInserts_) {
        if (at <= index) ++index;
        if (at <= end) ++end;
    }
    dispatchInserts_.clear();
    dispatchListChanged_ = false;
}

void Engine::removeCall(CallList& list, Component& c) {
    const size_t at = slotFor(list.orders, c.order_);
    if (at == list.slots.size() || list.slots[at] != &c) return;
    listChanging(list);
    list.slots[at] = nullptr;
    callListHoles_ = true;
}

void Engine::compactCallLists() {
    if (!callListHoles_ || dispatching_) return;
    callListHoles_ = false;
    for (CallList* list : {&updateList_, &fixedList_, &lateList_}) {
        size_t kept = 0;
        for (size_t i = 0; i < list->slots.size(); ++i) {
            if (!list->slots[i]) continue;
            list->slots[kept] = list->slots[i];
            list->orders[kept] = list->orders[i];
            ++kept;
        }
        if (kept == list->slots.size()) continue;
        list->slots.resize(kept);
        list->orders.resize(kept);
        list->stretchesStale = true;
    }
}

void Engine::findStretches(CallList& list, unsigned call) {
    list.stretches.clear();
    list.stretchesStale = false;
    const int which = std::countr_zero(call);
    const ComponentType* type = nullptr;  // of the stretch that the next slot may extend
    for (size_t i = 0; i < list.slots.size(); ++i) {
        const Component* c = list.slots[i];
        if (!c) {
            type = nullptr;
        } else if (c->type_ == type) {
            list.stretches.back().end = i + 1;
        } else {
            type = c->type_;
            list.stretches.push_back({i, i + 1, type->runCalls[which]});
        }
    }
}

template <unsigned Call> void Engine::dispatch() {
    CallList& list = callList(Call);
    if (list.stretchesStale) findStretches(list, Call);
    dispatching_ = &list;
    const size_t end = list.slots.size();
    for (const CallList::Stretch& s : list.stretches) {
        dispatchLimit_ = s.end;
        const size_t next = s.run(list.slots.data(), s.begin, dispatchLimit_);
        if (dispatchListChanged_) [[unlikely]] {
            dispatchAfterChange<Call>(list, next, end);
            break;
        }
    }
    dispatching_ = nullptr;
}

// The rest of a loop whose list changed under it: one component at a time, following the
// slots that go in, until the end of the frame's list.
template <unsigned Call> void Engine::dispatchAfterChange(CallList& list, size_t next, size_t end) {
    size_t i = next - 1;  // the component whose call changed the list
    followInserts(i, end);
    for (++i; i < end; ++i) {
        Component* c = list.slots[i];
        if (!c) continue;
        try {
            if constexpr (Call == kCallsUpdate) c->update();
            else if constexpr (Call == kCallsFixedUpdate) c->fixedUpdate();
            else c->lateUpdate();
        } catch (...) {
            detail::callFailed(*c, detail::callName(Call));
        }
        if (dispatchListChanged_) followInserts(i, end);
    }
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
