/*
 * Creates, finds and switches scene objects and attaches their components. Each object stores only
 * its own active flag; activity in the hierarchy is worked out by walking the parents, and the
 * engine is told only when that result changes.
 */
#include "runtime/core/game_object.h"

#include "runtime/core/engine.h"
#include "runtime/core/log.h"

namespace rt {

GameObject::GameObject(std::string n) : Object(ObjectKind::GameObject), name(std::move(n)), transform_(*this) {
    transform_.kind_ = ObjectKind::Transform;
}

GameObject::~GameObject() = default;

GameObject* GameObject::create(std::string name) { return Engine::instance().createObject(std::move(name)); }

GameObject* GameObject::find(std::string_view name) {
    GameObject* found = nullptr;
    Engine::instance().forEachObject(
        [&](GameObject& g) {
            // The walk has no early exit, so later matches are visited but must not replace the
            // first.
            if (!found && g.name == name) found = &g;
        },
        false);
    return found;
}

bool GameObject::activeInHierarchy() const {
    if (template_) return false;
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::setActive(bool active) {
    if (active == activeSelf_) return;
    // Read before the flag changes; under an inactive parent both results are false and nothing is
    // delivered.
    bool was = activeInHierarchy();
    activeSelf_ = active;
    hierarchyActivityChanged(was);
}

void GameObject::hierarchyActivityChanged(bool wasActiveInHierarchy) {
    bool now = activeInHierarchy();
    if (now != wasActiveInHierarchy) Engine::instance().activate(*this, now);
}

Component* GameObject::addComponent(const ComponentType& type) {
    if (!type.create) {
        log::error("GameObject: component {} cannot be created by type", type.name);
        return nullptr;
    }
    Component* c = type.create();
    // Owner and type are set before the engine is told of the component.
    c->gameObject_ = this;
    c->type_ = &type;
    components_.emplace_back(c);
    Engine::instance().componentAdded(*c);
    return c;
}

}  // namespace rt
