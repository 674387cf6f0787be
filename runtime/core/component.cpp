/*
 * Holds the table of component types and the parts of a component that lean on the engine. Types
 * are added under their name and looked up by it, and callMethod and the invoke calls reach
 * methods by name as well. Enabling, routines and delayed calls are passed to the engine with the
 * component as their owner. Attachments form a linked list threaded through the component, joined
 * on construction and left on destruction.
 */
#include "runtime/core/component.h"

#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/core/game_object.h"

#include <algorithm>
#include <map>

namespace rt {

namespace {
// Both containers hold the same types: byName for lookup, all in order of registration. The
// transparent comparison lets find search by string_view without building a string.
struct Registry {
    std::map<std::string, const ComponentType*, std::less<>> byName;
    std::vector<const ComponentType*> all;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

// A negative arity accepts any number of parameters; otherwise the count must match exactly.
const reflect::MethodDesc* ComponentType::findMethod(std::string_view n, int arity) const {
    // Later registrations win, so a derived type's method hides the inherited one.
    for (auto it = methods.rbegin(); it != methods.rend(); ++it)
        if (it->name == n && (arity < 0 || int(it->params.size()) == arity)) return &*it;
    return nullptr;
}

const ComponentType* ComponentRegistry::find(std::string_view name) {
    auto& r = registry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

const std::vector<const ComponentType*>& ComponentRegistry::all() { return registry().all; }

void ComponentRegistry::add(ComponentType* type) {
    auto& r = registry();
    // The first type registered under a name stays; a second is ignored, which also keeps it out
    // of the list.
    if (r.byName.count(type->name)) return;
    r.byName[type->name] = type;
    r.all.push_back(type);
}

namespace detail {

uint32_t nextComponentTypeIndex() {
    static uint32_t next = 0;
    return next++;
}

IsA TypeAnswers::learn(uint32_t index, bool yes) {
    // Grows on demand: learning index 5 in a vector of 2 makes it 6 long, with 2 to 4 still
    // Unknown.
    if (index >= byType.size()) byType.resize(index + 1, IsA::Unknown);
    return byType[index] = yes ? IsA::Yes : IsA::No;
}

// Must be called from inside a catch block: the bare throw rethrows the exception in flight to
// find its type, and with none in flight the program would terminate.
void callFailed(const Component& c, const char* what) {
    try {
        throw;
    } catch (const std::exception& e) {
        log::exception("{} in {}.{}: {}", e.what(), c.type().name, what, c.gameObject().name);
    } catch (...) {
        log::exception("unknown failure in {}.{}", c.type().name, what);
    }
}

}  // namespace detail

Component::~Component() = default;

// Joins at the front of the owner's list, so the newest attachment comes first. Without an owner
// it is never linked.
ComponentAttachment::ComponentAttachment(Component* owner) : owner_(owner) {
    if (!owner_) return;
    next_ = owner_->attachments_;
    owner_->attachments_ = this;
}

// Members go before their component's base, so the owner is still there to unlink from.
ComponentAttachment::~ComponentAttachment() {
    if (!owner_) return;
    // Walks the links rather than the nodes, so removing the first attachment needs no special
    // case.
    for (ComponentAttachment** p = &owner_->attachments_; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
}

void Component::releaseAttachments() {
    // next_ is read after the call, so ownerDestroyed must not destroy the attachment it is called
    // on.
    for (ComponentAttachment* a = attachments_; a; a = a->next_) a->ownerDestroyed();
}

Transform& Component::transform() const { return gameObject_->transform(); }

void Component::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    // Stored before the engine is told, so it sees the new value.
    enabled_ = enabled;
    Engine::instance().componentEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const { return enableDelivered_; }

RoutineHandle Component::startRoutine(Routine routine) {
    return Engine::instance().startRoutine(*this, std::move(routine));
}

void Component::stopRoutine(RoutineHandle handle) { Engine::instance().stopRoutine(handle); }

void Component::stopAllRoutines() { Engine::instance().stopRoutines(*this); }

void Component::invoke(std::string_view method, float delay) {
    // A repeat rate of 0 marks a single call, which is why invokeRepeating turns away rates that
    // are not above 0.
    Engine::instance().addInvoke(*this, method, delay, 0.0f);
}

void Component::invokeRepeating(std::string_view method, float delay, float rate) {
    if (rate <= 0) {
        log::error("invokeRepeating: the repeat rate of {}.{} must be above 0", type_->name, method);
        return;
    }
    Engine::instance().addInvoke(*this, method, delay, rate);
}

void Component::cancelInvoke() { Engine::instance().cancelInvokes(*this, {}); }

void Component::cancelInvoke(std::string_view method) {
    // An empty name is how the overload above asks for everything to be cancelled, so it must not
    // get through here.
    if (method.empty()) return;
    Engine::instance().cancelInvokes(*this, method);
}

bool Component::isInvoking(std::string_view method) const { return Engine::instance().isInvoking(*this, method); }

// Returns false both when no method has this name and argument count and when the call itself
// fails. The result is written only on success, and may be null if it is not wanted.
bool Component::callMethod(std::string_view method, std::span<const reflect::Value> args, reflect::Value* result) {
    const reflect::MethodDesc* m = type_->findMethod(method, int(args.size()));
    if (!m) return false;
    reflect::Value r;
    bool ok = m->invoke(type_->self(this), args, r);
    if (ok && result) *result = std::move(r);
    return ok;
}

}  // namespace rt
