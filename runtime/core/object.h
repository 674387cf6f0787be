#pragma once
// Every runtime object (scene object, component, asset) has a slot in one process-wide table.
// A Ref<T> remembers the slot and its generation, so a reference to a destroyed object reads as
// none instead of dangling.

#include "runtime/core/log.h"
#include "runtime/reflect/type.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace rt {

using reflect::ObjectId;

class Object;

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
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId id() const { return id_; }

    // The object stored in a slot, or null when it is gone.
    static Object* find(ObjectId id) {
        const detail::ObjectTable& t = detail::objectTable();
        if (!id.valid() || id.index >= t.slots.size()) return nullptr;
        const detail::ObjectSlot& s = t.slots[id.index];
        return s.generation == id.generation ? s.object : nullptr;
    }

private:
    friend class DestroySchedule;
    ObjectId id_;
    uint32_t destroyTicket_ = 0;  // its entry in the engine's schedule of delayed destruction
};

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : id_(object ? static_cast<const Object*>(object)->id() : ObjectId{}) {}
    explicit Ref(ObjectId id) : id_(id) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : id_(other.id()) {}

    T* get() const {
        Object* o = Object::find(id_);
        if constexpr (std::is_same_v<T, Object>) return o;
        else return dynamic_cast<T*>(o);
    }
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
