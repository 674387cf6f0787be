#pragma once
// Every runtime object (scene object, component, asset) has a slot in one process-wide table.
// A Ref<T> remembers the slot and its generation, so a reference to a destroyed object reads as
// none instead of dangling.

#include "runtime/core/log.h"
#include "runtime/reflect/type.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace rt {

using reflect::ObjectId;

class Object;
class GameObject;
class Transform;
class Component;

// What an object is, kept in the object so that a reference can check its target's type with a
// compare instead of a dynamic_cast.
enum class ObjectKind : uint8_t { Other, GameObject, Transform, Component, Asset };

namespace detail {
// The process-wide slot table, in the open so that a liveness check is a couple of loads.
struct ObjectSlot {
    Object* object = nullptr;
    uint32_t generation = 0;
};
struct ObjectTable {
    std::vector<ObjectSlot> slots{ObjectSlot{}};  // slot 0 is never used, so ObjectId{} is "none"
    std::vector<uint32_t> free;
};
// Never destroyed: caches of assets are static objects too, and may be torn down after this
// table would be at exit.
inline ObjectTable& objectTable() {
    static ObjectTable* t = new ObjectTable;
    return *t;
}
}  // namespace detail

class Object {
public:
    Object() : Object(ObjectKind::Other) {}
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId id() const { return id_; }
    ObjectKind kind() const { return kind_; }

    // The object stored in a slot, or null when it is gone.
    static Object* find(ObjectId id) {
        const detail::ObjectTable& t = detail::objectTable();
        if (!id.valid() || id.index >= t.slots.size()) return nullptr;
        const detail::ObjectSlot& s = t.slots[id.index];
        return s.generation == id.generation ? s.object : nullptr;
    }

protected:
    explicit Object(ObjectKind kind);

private:
    friend class DestroySchedule;
    friend class GameObject;  // marks its transform
    ObjectId id_;
    uint32_t destroyTicket_ = 0;  // its entry in the engine's schedule of delayed destruction
    ObjectKind kind_;
    // A component's first fields fill the bytes after this one (see Component).
};

namespace detail {
// The component's T part, or null: the same answer as dynamic_cast, from its type (component.h).
template <class T> T* componentAs(Component* c);
// The same for an object known to be a component.
template <class T> T* componentObjectAs(Object* o);
}  // namespace detail

// The object as a T, or null: the same answer as dynamic_cast<T*>, found without one for scene
// objects, transforms, components and assets, and for the components that an interface is asked
// of (componentAs in component.h is the same for a component pointer).
template <class T> T* objectAs(Object* o) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, Object>) {
        return o;
    } else if constexpr (std::is_same_v<U, GameObject>) {
        return o && o->kind() == ObjectKind::GameObject ? static_cast<T*>(o) : nullptr;
    } else if constexpr (std::is_same_v<U, Transform>) {
        return o && o->kind() == ObjectKind::Transform ? static_cast<T*>(o) : nullptr;
    } else if constexpr (std::is_base_of_v<Component, U>) {
        return o && o->kind() == ObjectKind::Component ? detail::componentObjectAs<T>(o) : nullptr;
    } else if constexpr (std::is_final_v<U> && requires(Object* p) { static_cast<U*>(p); }) {
        // Assets are final: only an object of exactly that type is one.
        return o && typeid(*o) == typeid(U) ? static_cast<T*>(o) : nullptr;
    } else if constexpr (!std::is_base_of_v<Object, U>) {
        // An interface beside Object: the components that have it are known by type.
        if (o && o->kind() == ObjectKind::Component) return detail::componentObjectAs<T>(o);
        return dynamic_cast<T*>(o);
    } else {
        return dynamic_cast<T*>(o);
    }
}
template <class T> const T* objectAs(const Object* o) { return objectAs<T>(const_cast<Object*>(o)); }

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : id_(object ? static_cast<const Object*>(object)->id() : ObjectId{}) {}
    explicit Ref(ObjectId id) : id_(id) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : id_(other.id()) {}

    T* get() const { return objectAs<T>(Object::find(id_)); }
    T* operator->() const {
        T* p = get();
        RT_ASSERT(p, "A reference to an object that is gone was dereferenced; check it first.");
        return p;
    }
    T& operator*() const {
        T* p = get();
        RT_ASSERT(p, "A reference to an object that is gone was dereferenced; check it first.");
        return *p;
    }
    explicit operator bool() const { return get() != nullptr; }

    ObjectId id() const { return id_; }
    void reset() { id_ = {}; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    ObjectId id_;
};

namespace detail {
// Name of the reflected type of T for reference descriptions ("GameObject", a component name ...).
template <class T> struct RefTargetInfo;
}  // namespace detail

}  // namespace rt

namespace rt::reflect {

// References to runtime objects. The target kind and type name come from RefTargetInfo, which
// GameObject, components and assets provide.
template <class T> struct TypeOf<Ref<T>> {
    static const TypeDesc* get() {
        static const TypeDesc d = [] {
            TypeDesc t;
            t.kind = Kind::Ref;
            t.registered = true;
            t.refTarget = rt::detail::RefTargetInfo<T>::target;
            t.refTypeOf = &rt::detail::RefTargetInfo<T>::name;
            t.name = "reference";
            t.copy = [](void* dst, const void* src) { *static_cast<Ref<T>*>(dst) = *static_cast<const Ref<T>*>(src); };
            t.getId = [](const void* p) { return static_cast<const Ref<T>*>(p)->id(); };
            t.setId = [](void* p, ObjectId id) { *static_cast<Ref<T>*>(p) = Ref<T>(id); };
            t.accepts = [](ObjectId id) { return Ref<T>(id).get() != nullptr; };
            t.read = [](const void* p) { return Value(static_cast<const Ref<T>*>(p)->id()); };
            t.write = [](void* p, const Value& v) {
                if (v.isNone()) return *static_cast<Ref<T>*>(p) = Ref<T>(), true;
                auto id = v.get<ObjectId>();
                if (!id) return false;
                Ref<T> r(*id);
                if (id->valid() && !r.get()) return false;
                *static_cast<Ref<T>*>(p) = r;
                return true;
            };
            return t;
        }();
        return &d;
    }
};

}  // namespace rt::reflect
