#pragma once
// Scene objects: a name, a tag, a layer, an active flag, a transform and components.

#include "runtime/core/component.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class GameObject final : public Object {
public:
    ~GameObject() override;

    // From the arena of objects, beside the objects made just before (object_arena.h).
    static void* operator new(std::size_t size) { return detail::arenaAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { detail::arenaFree(p, size); }

    // A new, active object at the root of the active scene.
    static GameObject* create(std::string name = "GameObject");
    // The first active object with this name, searched in hierarchy order, or null.
    static GameObject* find(std::string_view name);

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool active);
    bool compareTag(std::string_view t) const { return tag == t; }

    // Templates are loaded objects that only serve as originals for cloning: they are never
    // active and their components never run.
    bool isTemplate() const { return template_; }
    // The handle of the scene this object belongs to (see Engine).
    int sceneHandle() const { return scene_; }

    template <class T> T* addComponent() { return static_cast<T*>(addComponent(componentType<T>())); }
    Component* addComponent(const ComponentType& type);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // T is a component type or an interface some components have (detail::componentAs).
    template <class T> T* getComponent() const {
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (T* t = detail::componentAs<T>(c.get())) return t;
        return nullptr;
    }
    // The first of each of several final component types, as getComponent would find each, in
    // one walk over the components: for per-frame walks that ask every object for a few types
    // (the UI pass). Final types are known by their type alone, so each component costs a few
    // compares against types looked up once.
    template <class... T> void findComponents(T*&... out) const {
        static_assert((std::is_final_v<T> && ...), "only final component types are found by their type alone");
        ((out = nullptr), ...);
        static const ComponentType* const types[] = {&componentType<T>()...};
        for (const auto& c : components_) {
            if (c->destroyed_) continue;
            const ComponentType* type = c->type_;
            size_t i = 0;
            // Made outside the engine, a component has no type to compare: ask it.
            ((type ? (type == types[i] && !out ? void(out = static_cast<T*>(c.get())) : void())
                   : (!out ? void(out = dynamic_cast<T*>(c.get())) : void()),
              ++i),
             ...);
        }
    }
    template <class T> std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->destroyed_)
                if (T* t = detail::componentAs<T>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this object first; inactive objects are skipped unless asked for.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (Transform* c : transform_.children())
            if (T* t = c->gameObject().getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (T* t : getComponents<T>()) out.push_back(t);
        for (Transform* c : transform_.children()) c->gameObject().getComponentsInChildren<T>(out, includeInactive);
    }
    // This object first, then its parents.
    template <class T> T* getComponentInParent(bool includeInactive = false) const {
        for (const Transform* t = &transform_; t; t = t->parent()) {
            const GameObject& g = t->gameObject();
            if (!includeInactive && !g.activeInHierarchy()) continue;
            if (T* c = g.getComponent<T>()) return c;
        }
        return nullptr;
    }

private:
    friend class Engine;
    friend class Transform;
    explicit GameObject(std::string name);

    // Delivers awake/onEnable or onDisable after the object's activity in the hierarchy may
    // have changed.
    void hierarchyActivityChanged(bool wasActiveInHierarchy);

    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool template_ = false;
    bool destroyRequested_ = false;
    int scene_ = 0;
};

namespace detail {
template <> struct RefTargetInfo<GameObject> {
    static constexpr reflect::RefTarget target = reflect::RefTarget::GameObject;
    static std::string name() { return "GameObject"; }
};
}  // namespace detail

// Runs one of a behaviour's calls; a failure is logged with the component, the call and the
// object, and the frame goes on.
template <class Fn> void guardedCall(const Component& c, const char* what, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        detail::callFailed(c, what);
    }
}

template <class T> T* Component::getComponent() const { return gameObject_->getComponent<T>(); }
template <class T> T* Component::getComponentInChildren(bool includeInactive) const {
    return gameObject_->getComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::getComponentInParent(bool includeInactive) const {
    return gameObject_->getComponentInParent<T>(includeInactive);
}
template <class T> std::vector<T*> Component::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    gameObject_->getComponentsInChildren<T>(out, includeInactive);
    return out;
}

}  // namespace rt
