#pragma once
// Components: the behaviours attached to scene objects, their lifecycle, and the registry that
// knows each component type by name with its authored fields and its methods callable by name.
//
// Lifecycle of a component: awake (when its object first becomes active), onEnable, start (just
// before its first per-frame update), update / fixedUpdate / lateUpdate while enabled,
// onDisable, onDestroy. See engine.h for the frame order.

#include "runtime/core/asset.h"
#include "runtime/core/object.h"
#include "runtime/core/object_arena.h"
#include "runtime/core/routine.h"
#include "runtime/reflect/type.h"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace rt {

class GameObject;
class Transform;
class Component;

// Which per-frame calls a type overrides; the engine only dispatches those.
enum ComponentCalls : unsigned { kCallsUpdate = 1, kCallsFixedUpdate = 2, kCallsLateUpdate = 4 };

namespace detail {
// Makes one per-frame call on the components in slots [i, limit) of one of the engine's lists,
// all of one type and none missing, and returns where it stopped. `limit` is read again after
// every call: the engine lowers it to stop the loop when a call changes the list.
using RunCalls = size_t (*)(Component* const* slots, size_t i, const size_t& limit);
}  // namespace detail

struct ComponentType {
    std::string name;
    reflect::TypeDesc* fields = nullptr;  // the authored fields, as a record description
    std::vector<reflect::MethodDesc> methods;
    Component* (*create)() = nullptr;
    // Pointer to the most derived object, as the field and method descriptions expect it.
    void* (*self)(Component*) = nullptr;
    unsigned calls = 0;
    // The type's own loop for each per-frame call it overrides, indexed as kCalls bits are.
    detail::RunCalls runCalls[3] = {};
    bool registered = false;
    uint32_t index = 0;  // dense, from 0 in the order the types were first used: for tables by type

    // The method with this name (and this many parameters, when arity >= 0).
    const reflect::MethodDesc* findMethod(std::string_view name, int arity = -1) const;
    const reflect::FieldDesc* findField(std::string_view n) const { return fields->findField(n); }
};

class ComponentRegistry {
public:
    static const ComponentType* find(std::string_view name);
    static const std::vector<const ComponentType*>& all();
    static void add(ComponentType* type);
};

template <class C> ComponentType& componentType();

// Something a component owns that must let go the moment the component is destroyed, not when
// its memory is freed at the end of the frame: subscriptions to process-wide events, for one.
// Made as a member with the owner's `this`; the engine calls ownerDestroyed() right after the
// owner's onDestroy.
class ComponentAttachment {
public:
    explicit ComponentAttachment(Component* owner);
    virtual ~ComponentAttachment();
    ComponentAttachment(const ComponentAttachment&) = delete;
    ComponentAttachment& operator=(const ComponentAttachment&) = delete;

protected:
    virtual void ownerDestroyed() = 0;

private:
    friend class Component;
    Component* owner_;
    ComponentAttachment* next_ = nullptr;
};

class Component : public Object {
public:
    Component() : Object(ObjectKind::Component) {}
    ~Component() override;

    // From the arena of objects, so that components made together lie together (object_arena.h).
    static void* operator new(std::size_t size) { return detail::arenaAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { detail::arenaFree(p, size); }
    static void* operator new(std::size_t size, std::align_val_t a) { return ::operator new(size, a); }
    static void operator delete(void* p, std::size_t size, std::align_val_t a) noexcept {
        ::operator delete(p, size, a);
    }

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    const ComponentType& type() const { return *type_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    // ---- lifecycle, overridden by behaviours
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationFocus(bool /*hasFocus*/) {}
    virtual void onApplicationPause(bool /*paused*/) {}
    // After cloning, before awake: a chance to fix up state that fields alone do not carry.
    virtual void onCloned(const Component& /*original*/) {}

    // ---- timed routines (stopped when the object is deactivated or destroyed)
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();

    // ---- calls by name on this component, on scaled game time
    void invoke(std::string_view method, float delay);
    void invokeRepeating(std::string_view method, float delay, float rate);
    void cancelInvoke();                         // every pending call on this component
    void cancelInvoke(std::string_view method);  // pending calls of one method
    bool isInvoking(std::string_view method) const;
    // Calls a method registered for this component's type right now; false when it has none by
    // that name or the arguments do not fit.
    bool callMethod(std::string_view method, std::span<const reflect::Value> args = {},
                    reflect::Value* result = nullptr);

    // ---- shortcuts to the object's components
    template <class T> T* getComponent() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> T* getComponentInParent(bool includeInactive = false) const;
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;

private:
    friend class Engine;
    friend class GameObject;
    template <class C> friend ComponentType& componentType();
    template <class T> friend T* detail::componentAs(Component* c);
    friend class ComponentAttachment;

    void releaseAttachments();

    // The flags first and in bits: they fit in the object's last bytes, so that the base of every
    // component is 56 bytes and a small one fills no more than a cache line.
    bool enabled_ : 1 = true;
    bool awoken_ : 1 = false;
    bool enableDelivered_ : 1 = false;  // onEnable ran and no onDisable since
    bool started_ : 1 = false;
    bool startPending_ : 1 = false;
    bool destroyed_ : 1 = false;         // onDestroy ran
    bool destroyRequested_ : 1 = false;  // destruction queued for the end of the frame
    GameObject* gameObject_ = nullptr;
    ComponentAttachment* attachments_ = nullptr;
    const ComponentType* type_ = nullptr;
    uint64_t order_ = 0;  // creation order, the order of the per-frame calls
};

// ---- registration ---------------------------------------------------------------------------

template <class C> class ComponentBuilder : public reflect::RecordBuilder<C> {
public:
    ComponentBuilder(ComponentType& t) : reflect::RecordBuilder<C>(*t.fields), type_(t) {}

    template <class F> ComponentBuilder& field(std::string name, F C::*member) {
        reflect::RecordBuilder<C>::field(std::move(name), member);
        return *this;
    }
    template <class F> ComponentBuilder& stateField(std::string name, F C::*member) {
        reflect::RecordBuilder<C>::stateField(std::move(name), member);
        return *this;
    }
    template <class M> ComponentBuilder& method(std::string name, M C::*m) {
        type_.methods.push_back(reflect::makeMethod(std::move(name), m));
        return *this;
    }
    // Takes over the fields and methods registered for a base component or record B.
    template <class B> ComponentBuilder& inherit() {
        reflect::RecordBuilder<C>::template inherit<B>();
        if constexpr (std::is_base_of_v<Component, B>) {
            for (const reflect::MethodDesc& m : componentType<B>().methods) {
                reflect::MethodDesc copy = m;
                auto inner = m.invoke;
                copy.invoke = [inner](void* self, std::span<const reflect::Value> args, reflect::Value& result) {
                    return inner(static_cast<B*>(static_cast<C*>(self)), args, result);
                };
                type_.methods.push_back(std::move(copy));
            }
        }
        return *this;
    }

private:
    ComponentType& type_;
};

namespace detail {
uint32_t nextComponentTypeIndex();
// Logs the failure being handled (called from a catch block).
[[gnu::cold]] void callFailed(const Component& c, const char* what);

// The call named directly when C's version is visible here, so that a stretch of components of
// one type runs as one loop with nothing looked up per component; through the vtable otherwise.
template <unsigned Call, class C> void callOf(C& c) {
    Component& base = c;
    if constexpr (Call == kCallsUpdate) {
        if constexpr (requires(C& x) { x.C::update(); }) c.C::update();
        else base.update();
    } else if constexpr (Call == kCallsFixedUpdate) {
        if constexpr (requires(C& x) { x.C::fixedUpdate(); }) c.C::fixedUpdate();
        else base.fixedUpdate();
    } else {
        if constexpr (requires(C& x) { x.C::lateUpdate(); }) c.C::lateUpdate();
        else base.lateUpdate();
    }
}

constexpr const char* callName(unsigned call) {
    return call == kCallsUpdate ? "update" : call == kCallsFixedUpdate ? "fixedUpdate" : "lateUpdate";
}

template <class C, unsigned Call> size_t runCallsOf(Component* const* slots, size_t i, const size_t& limit) {
    for (; i < limit; ++i) {
        Component* c = slots[i];
        try {
            callOf<Call>(*static_cast<C*>(c));
        } catch (...) {
            callFailed(*c, callName(Call));
        }
    }
    return i;
}
}  // namespace detail

template <class C> ComponentType& componentType() {
    static_assert(std::is_base_of_v<Component, C>);
    static ComponentType t = [] {
        ComponentType ct;
        ct.index = detail::nextComponentTypeIndex();
        ct.name = typeid(C).name();
        ct.fields = &reflect::recordDesc<C>();
        if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
            ct.create = []() -> Component* { return new C(); };
        ct.self = [](Component* c) -> void* { return static_cast<C*>(c); };
        if constexpr (!std::is_same_v<decltype(&C::update), void (Component::*)()>) {
            ct.calls |= kCallsUpdate;
            ct.runCalls[0] = &detail::runCallsOf<C, kCallsUpdate>;
        }
        if constexpr (!std::is_same_v<decltype(&C::fixedUpdate), void (Component::*)()>) {
            ct.calls |= kCallsFixedUpdate;
            ct.runCalls[1] = &detail::runCallsOf<C, kCallsFixedUpdate>;
        }
        if constexpr (!std::is_same_v<decltype(&C::lateUpdate), void (Component::*)()>) {
            ct.calls |= kCallsLateUpdate;
            ct.runCalls[2] = &detail::runCallsOf<C, kCallsLateUpdate>;
        }
        return ct;
    }();
    return t;
}

// ---- type checks without dynamic_cast ----------------------------------------------------------
//
// Every component of a type gives the same answer to "are you a T?", so the answer is learnt once
// per type, with a dynamic_cast on its first component asked, and kept in a table by type index.
// A component made outside the engine (no type) is asked the slow way every time.

namespace detail {

enum class IsA : uint8_t { Unknown, Yes, No };

struct TypeAnswers {
    std::vector<IsA> byType;
    IsA lookup(uint32_t index) const { return index < byType.size() ? byType[index] : IsA::Unknown; }
    IsA learn(uint32_t index, bool yes);
};

// The answers for one T (a component type or an interface such as a contact listener).
template <class T> TypeAnswers& answersFor() {
    static TypeAnswers answers;
    return answers;
}

// Whether a component of this (exact) type is a T, asking `c`, one of them, when not known yet.
template <class T> bool typeIsA(const ComponentType& type, Component* c) {
    TypeAnswers& answers = answersFor<T>();
    IsA a = answers.lookup(type.index);
    if (a == IsA::Unknown) [[unlikely]]
        a = answers.learn(type.index, dynamic_cast<T*>(c) != nullptr);
    return a == IsA::Yes;
}

template <class T> T* componentAs(Component* c) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, Component>) {
        return c;
    } else if constexpr (!std::is_base_of_v<Component, U>) {
        // An interface beside Component: the table rules out the many components that are not
        // one; the few that are still take the cast across.
        if (!c->type_) return dynamic_cast<T*>(c);
        return typeIsA<U>(*c->type_, c) ? dynamic_cast<T*>(c) : nullptr;
    } else if constexpr (!requires(Component* p) { static_cast<U*>(p); }) {
        return dynamic_cast<T*>(c);  // Component is a virtual base of U
    } else {
        const ComponentType* type = c->type_;
        if (type == &componentType<U>()) return static_cast<T*>(c);
        if (!type) return dynamic_cast<T*>(c);
        if constexpr (std::is_final_v<U>) return nullptr;
        else return typeIsA<U>(*type, c) ? static_cast<T*>(c) : nullptr;
    }
}

template <class T> T* componentObjectAs(Object* o) { return detail::componentAs<T>(static_cast<Component*>(o)); }

}  // namespace detail

// The component as a T (a component type, or an interface that some components have), or null:
// the answer of dynamic_cast<T*>(c), found with a compare or a look-up in a table by type.
template <class T> T* componentAs(Component* c) { return c ? detail::componentAs<T>(c) : nullptr; }
template <class T> const T* componentAs(const Component* c) { return componentAs<T>(const_cast<Component*>(c)); }

template <class C> struct ComponentRegistrar {
    template <class Fn> ComponentRegistrar(const char* name, Fn&& fn) {
        ComponentType& t = componentType<C>();
        t.name = name;
        t.fields->name = name;
        t.fields->registered = true;
        t.registered = true;
        ComponentBuilder<C> b(t);
        fn(b);
        ComponentRegistry::add(&t);
    }
};

namespace detail {
// Components by their registered name; assets by the name their type gives (`kAssetType`).
template <class T> struct RefTargetInfo {
    static_assert(std::is_base_of_v<Component, T> || std::is_base_of_v<Asset, T>,
                  "references are to scene objects, components or assets");
    static constexpr reflect::RefTarget target =
        std::is_base_of_v<Asset, T> ? reflect::RefTarget::Asset : reflect::RefTarget::Component;
    static std::string name() {
        if constexpr (std::is_base_of_v<Asset, T>) return T::kAssetType;
        else return componentType<T>().name;
    }
};
}  // namespace detail

}  // namespace rt

// RT_COMPONENT(Type) { t.field("Speed", &Type::Speed).method("Fire", &Type::Fire); }
// Put it in the component's .cpp file, beside its definition. Types in a namespace use
// RT_COMPONENT_NAMED(ns::Type, "Type") so that scenes name them plainly.
#define RT_COMPONENT_NAMED(T, NAME)                                                                     \
    static void RT_REFLECT_CAT(rtComponentFields_, __LINE__)(::rt::ComponentBuilder<T> & t);             \
    static ::rt::ComponentRegistrar<T> RT_REFLECT_CAT(rtComponentRegistrar_, __LINE__){                   \
        NAME, [](::rt::ComponentBuilder<T>& b) { RT_REFLECT_CAT(rtComponentFields_, __LINE__)(b); }};      \
    static void RT_REFLECT_CAT(rtComponentFields_, __LINE__)([[maybe_unused]] ::rt::ComponentBuilder<T> & t)
#define RT_COMPONENT(T) RT_COMPONENT_NAMED(T, #T)
