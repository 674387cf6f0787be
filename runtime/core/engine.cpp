// The engine's frame loop and object lifetime.
//
// Sections: construction and reset · frame loop · lifecycle delivery · routines · delayed calls ·
// destruction · cloning · scenes and hierarchy.

#include "runtime/core/engine.h"

#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"

#include <algorithm>
#include <unordered_map>

namespace rt {

struct Engine::RoutineEntry {
    uint64_t id = 0;
    Component* owner = nullptr;
    Routine::Handle handle;
    int64_t waitFrame = 0;  // frame in which the current wait began
    bool running = false;
    bool cancelled = false;
    bool finished = false;
};

struct Engine::InvokeEntry {
    Component* target = nullptr;
    std::string method;
    double due = 0;
    float rate = 0;
    bool repeating = false;
    int64_t frame = 0;
    bool cancelled = false;
};

namespace {

// Game time adds up float frame times; a wait of 0.1 s must end after five frames of 0.02 s.
constexpr double kTimeTolerance = 1e-6;
bool reached(double now, double at) { return now + kTimeTolerance >= at; }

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
    invokes_.clear();
    pendingDestroy_.clear();
    delayedDestroy_.clear();
    components_.clear();
    updateList_.clear();
    fixedList_.clear();
    lateList_.clear();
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
        dispatch(kCallsFixedUpdate);
        for (auto& s : subsystems_) s->fixedStep(t.fixedDeltaTime);
        t.inFixedStep = false;
    }

    runPendingStarts();
    dispatch(kCallsUpdate);
    resumeRoutines(false);
    runInvokes();
    for (auto& s : subsystems_) s->update(t.deltaTime);
    for (auto& s : subsystems_) s->animate(t.deltaTime);
    for (auto& s : subsystems_) s->inverseKinematics();
    dispatch(kCallsLateUpdate);
    for (auto& s : subsystems_) s->render();
    resumeRoutines(true);
    for (auto& s : subsystems_) s->endOfFrame();
    processDestruction();
    if (sceneLoadHook_) sceneLoadHook_();
}

void Engine::runPendingStarts() {
    while (!pendingStart_.empty()) {
        std::vector<Component*> batch;
        batch.swap(pendingStart_);
        for (Component* c : batch) {
            c->startPending_ = false;
            if (c->started_ || c->destroyed_ || !c->enableDelivered_) continue;
            c->started_ = true;
            guardedCall(*c, "start", [&] { c->start(); });
        }
    }
}

void Engine::addToCallLists(Component& c) {
    if (c.type_->calls & kCallsUpdate) updateList_.push_back(&c);
    if (c.type_->calls & kCallsFixedUpdate) fixedList_.push_back(&c);
    if (c.type_->calls & kCallsLateUpdate) lateList_.push_back(&c);
}

void Engine::dispatch(unsigned call) {
    std::vector<Component*>& list =
        call == kCallsUpdate ? updateList_ : (call == kCallsFixedUpdate ? fixedList_ : lateList_);
    // Components added during the loop are appended; they have not started, so they wait.
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c->started_ || !c->enableDelivered_ || c->destroyed_) continue;
        switch (call) {
            case kCallsUpdate: guardedCall(*c, "update", [&] { c->update(); }); break;
            case kCallsFixedUpdate: guardedCall(*c, "fixedUpdate", [&] { c->fixedUpdate(); }); break;
            case kCallsLateUpdate: guardedCall(*c, "lateUpdate", [&] { c->lateUpdate(); }); break;
            default: break;
        }
    }
}

// ---- lifecycle delivery -----------------------------------------------------------------------

void Engine::componentAdded(Component& c) {
    components_.push_back(&c);
    addToCallLists(c);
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
    } else if (!c.enabled_ && c.enableDelivered_) {
        c.enableDelivered_ = false;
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

// ---- routines ---------------------------------------------------------------------------------

RoutineHandle Engine::startRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    if (!owner.gameObject().activeInHierarchy() || owner.destroyed_) {
        log::error("Routine could not be started because the object {} is inactive", owner.gameObject().name);
        h.destroy();
        return {};
    }
    auto entry = std::make_unique<RoutineEntry>();
    entry->id = nextRoutineId_++;
    entry->owner = &owner;
    entry->handle = h;
    RoutineHandle result{entry->id};
    routines_.push_back(std::move(entry));
    resumeRoutine(routines_.size() - 1);
    return result;
}

void Engine::resumeRoutine(size_t index) {
    RoutineEntry* e = routines_[index].get();
    e->running = true;
    e->handle.resume();
    // The vector may have grown while the routine ran; the entry itself has not moved.
    e->running = false;
    e->waitFrame = Time::frameCount();
    if (e->cancelled || e->handle.done()) {
        e->handle.destroy();
        e->handle = {};
        e->finished = true;
    }
}

void Engine::resumeRoutines(bool endOfFramePhase) {
    size_t n = routines_.size();
    int64_t frame = Time::frameCount();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry* e = routines_[i].get();
        if (e->finished || e->running) continue;
        RoutineWait& w = e->handle.promise().wait;
        bool due = false;
        using K = RoutineWait::Kind;
        if (endOfFramePhase) {
            due = w.kind == K::EndOfFrame;
        } else if (e->waitFrame < frame) {
            switch (w.kind) {
                case K::None:
                case K::NextFrame: due = true; break;
                case K::ScaledTime: due = reached(Time::time(), w.until); break;
                case K::RealTime: due = reached(Time::realtimeSinceStartup(), w.until); break;
                case K::Until: due = !w.condition || w.condition(); break;
                case K::EndOfFrame: break;
            }
        }
        if (due) {
            w = RoutineWait{};
            resumeRoutine(i);
        }
    }
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) { return e->finished; });
}

void Engine::stopRoutine(RoutineHandle h) {
    for (auto& e : routines_) {
        if (e->id != h.id || e->finished) continue;
        if (e->running) {
            e->cancelled = true;
        } else {
            e->handle.destroy();
            e->handle = {};
            e->finished = true;
        }
    }
}

void Engine::stopRoutines(const Component& owner) {
    for (auto& e : routines_) {
        if (e->owner != &owner || e->finished) continue;
        if (e->running) {
            e->cancelled = true;
        } else {
            e->handle.destroy();
            e->handle = {};
            e->finished = true;
        }
    }
}

// ---- delayed calls ----------------------------------------------------------------------------

void Engine::addInvoke(Component& target, std::string method, float delay, float rate) {
    auto e = std::make_unique<InvokeEntry>();
    e->target = &target;
    e->method = std::move(method);
    e->due = Time::time() + std::max(0.0f, delay);
    e->rate = rate;
    e->repeating = rate > 0;
    e->frame = Time::frameCount();
    invokes_.push_back(std::move(e));
}

void Engine::cancelInvokes(const Component& target, std::string_view method) {
    for (auto& e : invokes_)
        if (e->target == &target && (method.empty() || e->method == method)) e->cancelled = true;
}

bool Engine::isInvoking(const Component& target, std::string_view method) const {
    for (auto& e : invokes_)
        if (!e->cancelled && e->target == &target && (method.empty() || e->method == method)) return true;
    return false;
}

void Engine::runInvokes() {
    size_t n = invokes_.size();
    double now = Time::time();
    for (size_t i = 0; i < n; ++i) {
        InvokeEntry* e = invokes_[i].get();
        if (e->cancelled || e->frame >= Time::frameCount() || !reached(now, e->due)) continue;
        if (e->repeating) e->due += e->rate;
        else e->cancelled = true;
        Component* c = e->target;
        if (!c->type_->findMethod(e->method, 0)) {
            log::error("Trying to call method {}.{} by name, but it does not exist.", c->type_->name, e->method);
            e->cancelled = true;
            continue;
        }
        std::string method = e->method;  // the call may add invokes and move the list
        guardedCall(*c, method.c_str(), [&] { c->callMethod(method); });
    }
    std::erase_if(invokes_, [](const std::unique_ptr<InvokeEntry>& e) { return e->cancelled; });
}

// ---- destruction ------------------------------------------------------------------------------

void Engine::destroy(Object* object, float delay) {
    if (!object) return;
    if (delay > 0) {
        delayedDestroy_.push_back({object->id(), Time::time() + delay});
        return;
    }
    if (auto* g = dynamic_cast<GameObject*>(object)) {
        if (g->destroyRequested_) return;
        g->destroyRequested_ = true;
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (c->destroyRequested_) return;
        c->destroyRequested_ = true;
    } else {
        log::error("Engine: only scene objects and components can be destroyed");
        return;
    }
    pendingDestroy_.push_back(object->id());
}

void Engine::destroyImmediate(Object* object) {
    if (!object) return;
    if (auto* g = dynamic_cast<GameObject*>(object)) destroyNow(*g);
    else if (auto* c = dynamic_cast<Component*>(object)) destroyComponentNow(*c);
    compactLists();
}

void Engine::processDestruction() {
    double now = Time::time();
    for (size_t i = 0; i < delayedDestroy_.size();) {
        if (reached(now, delayedDestroy_[i].at)) {
            ObjectId id = delayedDestroy_[i].id;
            delayedDestroy_.erase(delayedDestroy_.begin() + long(i));
            destroy(Object::find(id));
        } else {
            ++i;
        }
    }
    // onDestroy may ask for more destruction: keep going until the queue is empty.
    while (!pendingDestroy_.empty()) {
        std::vector<ObjectId> batch;
        batch.swap(pendingDestroy_);
        for (ObjectId id : batch) {
            Object* o = Object::find(id);
            if (!o) continue;
            if (auto* g = dynamic_cast<GameObject*>(o)) destroyNow(*g);
            else if (auto* c = dynamic_cast<Component*>(o)) destroyComponentNow(*c);
        }
    }
    compactLists();
}

void Engine::collectSubtree(GameObject& root, std::vector<GameObject*>& out) {
    out.push_back(&root);
    for (Transform* c : root.transform_.children_) collectSubtree(c->gameObject(), out);
}

void Engine::destroyNow(GameObject& object) {
    if (object.activeInHierarchy()) deliverActivation(object, false);
    std::vector<GameObject*> subtree;
    collectSubtree(object, subtree);
    for (GameObject* g : subtree) {
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component& c = *g->components_[i];
            if (c.destroyed_) continue;
            stopRoutines(c);
            cancelInvokes(c, {});
            c.destroyed_ = true;
            if (c.awoken_) guardedCall(c, "onDestroy", [&] { c.onDestroy(); });
            stopRoutines(c);  // onDestroy may have started one
        }
    }
    // Unlink from the hierarchy, then free children before parents.
    bool wasRoot = object.transform_.parent_ == nullptr;
    if (wasRoot) {
        auto& roots = rootsOf(object);
        roots.erase(std::remove(roots.begin(), roots.end(), &object.transform_), roots.end());
    } else {
        object.transform_.detachFromParent();
    }
    listsDirty_ = true;
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) (*it)->destroyRequested_ = true;
    // Actual deletion in compactLists(), once no list points at the components.
    for (GameObject* g : subtree) g->scene_ = 0x7fffffff;
}

void Engine::destroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    if (c.enableDelivered_) {
        c.enableDelivered_ = false;
        guardedCall(c, "onDisable", [&] { c.onDisable(); });
    }
    stopRoutines(c);
    cancelInvokes(c, {});
    c.destroyed_ = true;
    if (c.awoken_) guardedCall(c, "onDestroy", [&] { c.onDestroy(); });
    stopRoutines(c);
    listsDirty_ = true;
}

void Engine::compactLists() {
    if (!listsDirty_) return;
    listsDirty_ = false;
    auto dead = [](Component* c) { return c->destroyed_; };
    std::erase_if(components_, dead);
    std::erase_if(updateList_, dead);
    std::erase_if(fixedList_, dead);
    std::erase_if(lateList_, dead);
    std::erase_if(pendingStart_, dead);
    std::erase_if(invokes_, [](const std::unique_ptr<InvokeEntry>& e) { return e->target->destroyed_; });
    for (auto& r : routines_)
        if (r->owner->destroyed_ && !r->finished && !r->running) {
            r->handle.destroy();
            r->handle = {};
            r->finished = true;
        }
    std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) { return e->finished; });
    for (auto& g : objects_) {
        if (g->scene_ == 0x7fffffff) continue;
        std::erase_if(g->components_, [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
    }
    // Children before parents: unlinking a child touches its parent's list.
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& g) {
        if (g->scene_ != 0x7fffffff) return false;
        g->transform_.parent_ = nullptr;
        g->transform_.children_.clear();
        return true;
    });
}

// ---- cloning ----------------------------------------------------------------------------------

GameObject* Engine::instantiate(const GameObject& original, Transform* parent) {
    GameObject* root = cloneInactive(original);
    if (parent) root->transform_.setParent(parent, false);
    root->setActive(original.activeSelf_);
    return root;
}

GameObject* Engine::instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                                Transform* parent) {
    // Placed before its components wake, as they may read their position in awake.
    GameObject* root = cloneInactive(original);
    if (parent) root->transform_.setParent(parent, false);
    root->transform_.setPosition(position);
    root->transform_.setRotation(rotation);
    root->setActive(original.activeSelf_);
    return root;
}

GameObject* Engine::cloneInactive(const GameObject& original) {
    std::unordered_map<uint64_t, ObjectId> remap;
    auto key = [](ObjectId id) { return (uint64_t(id.index) << 32) | id.generation; };
    std::vector<std::pair<const Component*, Component*>> comps;

    // Built without lifecycle calls, so nothing runs before the fields are in place.
    std::function<GameObject*(const GameObject&, Transform*)> build = [&](const GameObject& src, Transform* into) {
        GameObject* g = createObject(src.name);
        g->tag = src.tag;
        g->layer = src.layer;
        g->activeSelf_ = src.activeSelf_;
        remap[key(src.id())] = g->id();
        remap[key(src.transform_.id())] = g->transform_.id();
        g->transform_.localPosition_ = src.transform_.localPosition_;
        g->transform_.localRotation_ = src.transform_.localRotation_;
        g->transform_.localScale_ = src.transform_.localScale_;
        if (into) {
            auto& roots = rootsOf(*g);
            roots.erase(std::remove(roots.begin(), roots.end(), &g->transform_), roots.end());
            g->transform_.parent_ = into;
            into->children_.push_back(&g->transform_);
        }
        for (const auto& c : src.components_) {
            if (c->destroyed_) continue;
            if (!c->type_->create) {
                log::error("Engine: component {} cannot be cloned (no default constructor)", c->type_->name);
                continue;
            }
            Component* copy = c->type_->create();
            copy->gameObject_ = g;
            copy->type_ = c->type_;
            copy->enabled_ = c->enabled_;
            g->components_.emplace_back(copy);
            remap[key(c->id())] = copy->id();
            comps.push_back({c.get(), copy});
        }
        for (Transform* child : src.transform_.children_) build(child->gameObject(), &g->transform_);
        return g;
    };

    GameObject* root = build(original, nullptr);
    root->activeSelf_ = false;
    root->name = original.name + "(Clone)";

    for (auto& [from, to] : comps) {
        const reflect::TypeDesc& t = *from->type_->fields;
        void* dst = to->type_->self(to);
        void* src = from->type_->self(const_cast<Component*>(from));
        for (const reflect::FieldDesc& f : t.fields)
            if (f.type->copy) f.type->copy(f.access(dst), f.access(src));
        reflect::forEachRef(t, dst, [&](const reflect::TypeDesc& rt, void* p) {
            auto it = remap.find(key(rt.getId(p)));
            if (it != remap.end()) rt.setId(p, it->second);
        });
        to->onCloned(*from);
    }
    for (auto& [from, to] : comps) {
        components_.push_back(to);
        addToCallLists(*to);
    }
    return root;
}

// ---- scenes and hierarchy ---------------------------------------------------------------------

GameObject* Engine::createObject(std::string name, bool asTemplate) {
    auto* g = new GameObject(std::move(name));
    objects_.emplace_back(g);
    g->template_ = asTemplate;
    g->scene_ = asTemplate ? templateScene_ : newObjectScene_;
    if (!asTemplate && !sceneByHandle(g->scene_)) g->scene_ = activeScene().handle;
    rootsOf(*g).push_back(&g->transform_);
    return g;
}

Engine::Scene* Engine::sceneByHandle(int handle) {
    if (handle == keptScene_) return &kept_;
    if (handle == templateScene_) return &templates_;
    for (auto& s : scenes_)
        if (s.info.handle == handle) return &s;
    return nullptr;
}

bool Engine::hasScene(int handle) const { return const_cast<Engine*>(this)->sceneByHandle(handle) != nullptr; }

std::vector<Transform*>& Engine::rootsOf(const GameObject& object) {
    Scene* s = sceneByHandle(object.scene_);
    if (!s) s = &scenes_.back();
    return s->roots;
}

const SceneInfo& Engine::activeScene() const {
    for (const auto& s : scenes_)
        if (s.info.handle == newObjectScene_) return s.info;
    return scenes_.back().info;
}

void Engine::dontDestroyOnLoad(GameObject& object) {
    if (object.transform_.parent_) {
        log::warning("DontDestroyOnLoad only works for root objects: {}", object.name);
        return;
    }
    auto& roots = rootsOf(object);
    roots.erase(std::remove(roots.begin(), roots.end(), &object.transform_), roots.end());
    std::vector<GameObject*> subtree;
    collectSubtree(object, subtree);
    for (GameObject* g : subtree) g->scene_ = keptScene_;
    kept_.roots.push_back(&object.transform_);
}

void Engine::onParentChanged(GameObject& object, bool wasRoot) {
    Transform& t = object.transform_;
    if (wasRoot && t.parent_) {
        auto& roots = rootsOf(object);
        roots.erase(std::remove(roots.begin(), roots.end(), &t), roots.end());
    }
    int scene = t.parent_ ? t.parent_->gameObject().scene_ : object.scene_;
    bool tmpl = t.parent_ ? t.parent_->gameObject().template_ : object.template_;
    std::vector<GameObject*> subtree;
    collectSubtree(object, subtree);
    for (GameObject* g : subtree) {
        g->scene_ = scene;
        g->template_ = tmpl;
    }
    if (!t.parent_ && !wasRoot) rootsOf(object).push_back(&t);
}

void Engine::forEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive) const {
    std::function<void(Transform*)> visit = [&](Transform* t) {
        GameObject& g = t->gameObject();
        if (g.destroyRequested_ && g.scene_ == 0x7fffffff) return;
        if (!includeInactive && !g.activeInHierarchy()) return;
        fn(g);
        for (size_t i = 0; i < t->children_.size(); ++i) visit(t->children_[i]);
    };
    for (const auto& s : scenes_)
        for (size_t i = 0; i < s.roots.size(); ++i) visit(s.roots[i]);
    for (size_t i = 0; i < kept_.roots.size(); ++i) visit(kept_.roots[i]);
}

int Engine::beginSceneLoad(const std::string& name, const std::string& path, int buildIndex) {
    Scene s;
    s.info = SceneInfo{nextSceneHandle_++, name, path, buildIndex};
    scenes_.push_back(std::move(s));
    newObjectScene_ = scenes_.back().info.handle;
    return newObjectScene_;
}

void Engine::endSceneLoad(int handle) {
    newObjectScene_ = handle;
    ++scenesLoaded_;
    for (auto& s : subsystems_) s->sceneLoaded(handle);
}

void Engine::unloadScene(int handle) {
    for (auto& s : subsystems_) s->sceneUnloading(handle);
    Scene* s = sceneByHandle(handle);
    if (!s || handle == keptScene_ || handle == templateScene_) return;
    for (Transform* t : std::vector<Transform*>(s->roots)) destroyNow(t->gameObject());
    compactLists();
    std::erase_if(scenes_, [&](const Scene& x) { return x.info.handle == handle; });
}

}  // namespace rt
