// Destruction: at the end of the frame, after a delay, or at once; and the compaction that
// frees what was destroyed once no list points at it.

#include "runtime/core/engine.h"

#include "runtime/core/engine_internal.h"
#include "runtime/core/log.h"

#include <algorithm>

namespace rt {

// ---- destruction ------------------------------------------------------------------------------

void Engine::destroy(Object* object, float delay) {
    if (!object) return;
    if (delay > 0) {
        delayedDestroy_.add(*object, Time::time() + delay);
        return;
    }
    if (auto* g = objectAs<GameObject>(object)) {
        if (g->destroyRequested_) return;
        g->destroyRequested_ = true;
    } else if (auto* c = objectAs<Component>(object)) {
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
    if (auto* g = objectAs<GameObject>(object)) destroyNow(*g);
    else if (auto* c = objectAs<Component>(object)) destroyComponentNow(*c);
    compactLists();
}

void Engine::processDestruction() {
    delayedDestroy_.takeDue(Time::time() + kTimeTolerance, dueDestroy_);
    for (ObjectId id : dueDestroy_) destroy(Object::find(id));
    // onDestroy may ask for more destruction: keep going until the queue is empty.
    while (!pendingDestroy_.empty()) {
        destroyBatch_.clear();
        destroyBatch_.swap(pendingDestroy_);
        for (ObjectId id : destroyBatch_) {
            Object* o = Object::find(id);
            if (!o) continue;
            if (auto* g = objectAs<GameObject>(o)) destroyNow(*g);
            else if (auto* c = objectAs<Component>(o)) destroyComponentNow(*c);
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
        delayedDestroy_.cancel(*g);
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component& c = *g->components_[i];
            if (c.destroyed_) continue;
            stopRoutines(c);
            cancelInvokes(c, {});
            c.destroyed_ = true;
            syncCallLists(c);
            delayedDestroy_.cancel(c);
            if (c.awoken_) guardedCall(c, "onDestroy", [&] { c.onDestroy(); });
            c.releaseAttachments();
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
        syncCallLists(c);
        guardedCall(c, "onDisable", [&] { c.onDisable(); });
    }
    stopRoutines(c);
    cancelInvokes(c, {});
    c.destroyed_ = true;
    syncCallLists(c);
    delayedDestroy_.cancel(c);
    if (c.awoken_) guardedCall(c, "onDestroy", [&] { c.onDestroy(); });
    c.releaseAttachments();
    stopRoutines(c);
    listsDirty_ = true;
}

void Engine::compactLists() {
    compactCallLists();
    if (!listsDirty_) return;
    listsDirty_ = false;
    auto dead = [](Component* c) { return c->destroyed_; };
    std::erase_if(components_, dead);
    std::erase_if(pendingStart_, dead);
    // Calls on destroyed components were cancelled when they died; they go with the next run.
    for (auto& r : routines_)
        if (r->owner->destroyed_ && !r->finished && !r->running) {
            r->handle.destroy();
            r->handle = {};
            r->finished = true;
        }
    sweepFinishedRoutines();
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

}  // namespace rt
