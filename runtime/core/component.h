#pragma once
// Components: the behaviours attached to scene objects, their lifecycle, and the registry that
// knows each component type by name with its authored fields and its methods callable by name.
//
// Lifecycle of a component: awake (when its object first becomes active), onEnable, start (just
// before its first per-frame update), update / fixedUpdate / lateUpdate while enabled,
// onDisable, onDestroy. See engine.h for the frame order.

#include "runtime/core/asset.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"
#include "runtime/reflect/type.h"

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

struct ComponentType {
    std::string name;
    reflect::TypeDesc* fields = nullptr;  // the authored fields, as a record description
    std::vector<reflect::MethodDesc> methods;
    Component* (*create)() = nullptr;
    // Pointer to the most derived object, as the field and method descriptions expect it.
    void* (*self)(Component*) = nullptr;
    unsigned calls = 0;
    bool registered = false;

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
    Component() = default;
    ~Component() override;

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
    friend class ComponentAttachment;

    void releaseAttachments();

    GameObject* gameObject_ = nullptr;
    ComponentAttachment* attachments_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableDelivered_ = false;  // onEnable ran and no onDisable since
    bool started_ = false;
    bool startPending_ = false;
    bool destroyed_ = false;         // onDestroy ran
    bool destroyRequested_ = false;  // destruction queued for the end of the frame
    uint64_t order_ = 0;             // creation order, the order of the per-frame calls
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

template <class C> ComponentType& componentType() {
    static_assert(std::is_base_of_v<Component, C>);
    static ComponentType t = [] {
        ComponentType ct;
        ct.name = typeid(C).name();
        ct.fields = &reflect::recordDesc<C>();
        if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
            ct.create = []() -> Component* { return new C(); };
        ct.self = [](Component* c) -> void* { return static_cast<C*>(c); };
        if constexpr (!std::is_same_v<decltype(&C::update), void (Component::*)()>) ct.calls |= kCallsUpdate;
        if constexpr (!std::is_same_v<decltype(&C::fixedUpdate), void (Component::*)()>)
            ct.calls |= kCallsFixedUpdate;
        if constexpr (!std::is_same_v<decltype(&C::lateUpdate), void (Component::*)()>)
            ct.calls |= kCallsLateUpdate;
        return ct;
    }();
    return t;
}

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
