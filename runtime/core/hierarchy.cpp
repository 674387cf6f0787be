// Scenes and the hierarchy: which scene an object belongs to, its roots, kept objects, and the
// visit of every object in hierarchy order.

#include "runtime/core/engine.h"

#include "runtime/core/engine_internal.h"
#include "runtime/core/log.h"

#include <algorithm>
#include <functional>

namespace rt {

// ---- scenes and hierarchy ---------------------------------------------------------------------

GameObject* Engine::createObject(std::string name, bool asTemplate) {
    // The object is held by objects_ from the next line on; callers get a plain pointer that they
    // do not own.
    auto* g = new GameObject(std::move(name));
    objects_.emplace_back(g);
    g->template_ = asTemplate;
    g->scene_ = asTemplate ? templateScene_ : newObjectScene_;
    // A handle that matches no scene, such as one just unloaded, is replaced by the active
    // scene's, so that scene_ and the roots list chosen below agree.
    if (!asTemplate && !sceneByHandle(g->scene_)) g->scene_ = activeScene().handle;
    rootsOf(*g).push_back(&g->transform_);
    return g;
}

// The kept and template scenes live outside scenes_, so they are matched first. Other results
// point into scenes_ and hold only until a scene is added or erased.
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
    // An unknown handle falls back to the last scene, so scenes_ must not be empty here.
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
    // Looked up while scene_ still names the old scene; after the loop below, rootsOf would give
    // the kept list instead.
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
        // Has to happen before scene_ is rewritten below, or the lookup could search the new
        // parent's scene and leave a stale root behind, which forEachObject would then visit
        // twice.
        auto& roots = rootsOf(object);
        roots.erase(std::remove(roots.begin(), roots.end(), &t), roots.end());
    }
    // Under a parent, the subtree takes over the parent's scene and template mark; without one it
    // keeps the object's own.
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
        // Returns before the children are reached, so an inactive object hides its whole subtree.
        if (!includeInactive && !g.activeInHierarchy()) return;
        fn(g);
        // Indexed, with the size read again on each turn, so that fn may append children during
        // the visit.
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
    // From here on, createObject puts objects that are not templates into the new scene.
    newObjectScene_ = scenes_.back().info.handle;
    return newObjectScene_;
}

void Engine::endSceneLoad(int handle) {
    newObjectScene_ = handle;
    ++scenesLoaded_;
    for (auto& s : subsystems_) s->sceneLoaded(handle);
}

void Engine::unloadScene(int handle) {
    // Subsystems hear of it first, while the scene's objects still exist.
    for (auto& s : subsystems_) s->sceneUnloading(handle);
    Scene* s = sceneByHandle(handle);
    if (!s || handle == keptScene_ || handle == templateScene_) return;
    // Walks a copy, so the loop holds even if destroying an object changes the roots.
    for (Transform* t : std::vector<Transform*>(s->roots)) destroyNow(t->gameObject());
    compactLists();
    std::erase_if(scenes_, [&](const Scene& x) { return x.info.handle == handle; });
}

}  // namespace rt
