#pragma once
// Type descriptions for reflection. Every authored field and every method callable by name is
// described once, beside the type that owns it; loading, cloning, calls by name and the scenario
// runner all go through these descriptions.
//
//   rt::reflect::describe<T>()   the description of T (scalars, strings, vectors, colours,
//                                 enums, records, std::vector, std::array, references)
//   RT_RECORD(T) { r.field(...); }   registers the fields of a plain record type; stateField(...)
//                                    registers one that holds run-time state, never authored
//   RT_ENUM(T, {"A", T::A}, ...)     registers the names of an enum

#include "runtime/reflect/value.h"

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace rt::reflect {

enum class Kind { Bool, Int, Float, Double, String, Vector2, Vector3, Vector4, Quaternion, Color, Enum, Record, List, Ref };

// What a reference field points at.
enum class RefTarget {
    GameObject,  // a scene object (or a template's root)
    Component,   // a component of the type named by TypeDesc::refType()
    Asset,       // an asset (clip, mesh, controller ...) of the type named by TypeDesc::refType()
};

struct TypeDesc;

struct FieldDesc {
    std::string name;
    const TypeDesc* type = nullptr;
    // Address of the field inside its owner.
    std::function<void*(void* owner)> access;
    // Run-time state rather than an authored field: cloned, and read and written by name (the
    // scenario runner, tests), but refused by the loader and left out by the saver.
    bool state = false;
};

struct EnumName {
    std::string name;
    int64_t value;
};

struct TypeDesc {
    Kind kind = Kind::Record;
    std::string name;  // for messages: "float", "PlayerMovementSettings", "list of float" ...
    bool registered = false;  // records and enums: their registration has run

    // Scalars, strings, vectors, enums and references: read and write through a Value.
    Value (*read)(const void* p) = nullptr;
    bool (*write)(void* p, const Value& v) = nullptr;
    // Copies a whole value of this type (used by cloning).
    std::function<void(void* dst, const void* src)> copy;

    // Records.
    std::vector<FieldDesc> fields;
    const FieldDesc* findField(std::string_view n) const;

    // Enums.
    std::vector<EnumName> enumNames;
    const EnumName* findEnum(std::string_view n) const;
    const EnumName* findEnum(int64_t v) const;

    // Lists (std::vector) and arrays (std::array, fixedSize > 0).
    const TypeDesc* element = nullptr;
    size_t fixedSize = 0;
    size_t (*size)(const void* p) = nullptr;
    void (*resize)(void* p, size_t n) = nullptr;
    void* (*at)(void* p, size_t i) = nullptr;

    // References.
    RefTarget refTarget = RefTarget::GameObject;
    // The component or asset type name. Asked for when needed rather than kept, since a field may
    // be described before the type it points at has registered its name.
    std::string (*refTypeOf)() = nullptr;
    std::string refType() const { return refTypeOf ? refTypeOf() : std::string(); }
    ObjectId (*getId)(const void* p) = nullptr;
    void (*setId)(void* p, ObjectId id) = nullptr;
    // Whether the object with this id can be stored in the reference (right type).
    bool (*accepts)(ObjectId id) = nullptr;
};

template <class T, class Enable = void> struct TypeOf;

template <class T> const TypeDesc* describe() { return TypeOf<std::remove_cv_t<T>>::get(); }

// Visits every reference inside a value of type `t` at `p` (through records, lists, arrays).
void forEachRef(const TypeDesc& t, void* p, const std::function<void(const TypeDesc&, void*)>& fn);

// ---- scalars -------------------------------------------------------------------------------

namespace detail {

template <class T> TypeDesc makeScalar(Kind kind, const char* name) {
    TypeDesc d;
    d.kind = kind;
    d.name = name;
    d.registered = true;
    d.copy = [](void* dst, const void* src) { *static_cast<T*>(dst) = *static_cast<const T*>(src); };
    return d;
}

template <class T> struct DefaultCopy {
    static void run(void* dst, const void* src) { *static_cast<T*>(dst) = *static_cast<const T*>(src); }
};

}  // namespace detail

template <> struct TypeOf<bool> {
    static const TypeDesc* get();
};
template <class T> struct TypeOf<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static const TypeDesc* get() {
        static const TypeDesc d = [] {
            TypeDesc t = detail::makeScalar<T>(Kind::Int, "int");
            t.read = [](const void* p) { return Value(int64_t(*static_cast<const T*>(p))); };
            t.write = [](void* p, const Value& v) {
                int64_t i;
                if (!v.toInt(i)) return false;
                *static_cast<T*>(p) = static_cast<T>(i);
                return true;
            };
            return t;
        }();
        return &d;
    }
};
template <> struct TypeOf<float> {
    static const TypeDesc* get();
};
template <> struct TypeOf<double> {
    static const TypeDesc* get();
};
template <> struct TypeOf<std::string> {
    static const TypeDesc* get();
};
template <> struct TypeOf<Vector2> {
    static const TypeDesc* get();
};
template <> struct TypeOf<Vector3> {
    static const TypeDesc* get();
};
template <> struct TypeOf<Vector4> {
    static const TypeDesc* get();
};
template <> struct TypeOf<Quaternion> {
    static const TypeDesc* get();
};
template <> struct TypeOf<Color> {
    static const TypeDesc* get();
};

// ---- enums ---------------------------------------------------------------------------------

template <class E> TypeDesc& enumDesc() {
    static TypeDesc d = [] {
        TypeDesc t = detail::makeScalar<E>(Kind::Enum, typeid(E).name());
        t.read = [](const void* p) {
            return Value(int64_t(static_cast<std::underlying_type_t<E>>(*static_cast<const E*>(p))));
        };
        t.write = [](void* p, const Value& v) {
            int64_t i;
            if (auto s = v.get<std::string>()) {
                const EnumName* n = enumDesc<E>().findEnum(*s);
                if (!n) return false;
                i = n->value;
            } else if (!v.toInt(i)) {
                return false;
            }
            *static_cast<E*>(p) = static_cast<E>(i);
            return true;
        };
        return t;
    }();
    return d;
}
template <class E> struct TypeOf<E, std::enable_if_t<std::is_enum_v<E>>> {
    static const TypeDesc* get() { return &enumDesc<E>(); }
};

template <class E> struct EnumRegistrar {
    EnumRegistrar(const char* name, std::initializer_list<std::pair<const char*, E>> names) {
        TypeDesc& d = enumDesc<E>();
        d.name = name;
        d.registered = true;
        for (auto& [n, v] : names) d.enumNames.push_back({n, int64_t(v)});
    }
};

// ---- records -------------------------------------------------------------------------------

template <class T> TypeDesc& recordDesc() {
    static TypeDesc d = [] {
        TypeDesc t;
        t.kind = Kind::Record;
        t.name = typeid(T).name();
        if constexpr (std::is_copy_assignable_v<T>) t.copy = detail::DefaultCopy<T>::run;
        return t;
    }();
    return d;
}

template <class T, class Enable> struct TypeOf {
    static_assert(std::is_class_v<T>, "no reflection description for this type");
    static const TypeDesc* get() { return &recordDesc<T>(); }
};

// Builder for the fields of a record or component type C.
template <class C> class RecordBuilder {
public:
    explicit RecordBuilder(TypeDesc& d) : d_(d) {}

    template <class F> RecordBuilder& field(std::string name, F C::*member) {
        d_.fields.push_back(FieldDesc{std::move(name), describe<F>(),
                                      [member](void* o) -> void* { return &(static_cast<C*>(o)->*member); }});
        return *this;
    }
    // A field that holds run-time state (see FieldDesc::state): no file may set it.
    template <class F> RecordBuilder& stateField(std::string name, F C::*member) {
        field(std::move(name), member);
        d_.fields.back().state = true;
        return *this;
    }
    // Takes over the fields registered for a base record B.
    template <class B> RecordBuilder& inherit() {
        static_assert(std::is_base_of_v<B, C>);
        for (const FieldDesc& f : recordDesc<B>().fields) {
            auto inner = f.access;
            d_.fields.push_back(FieldDesc{f.name, f.type,
                                          [inner](void* o) -> void* {
                                              return inner(static_cast<B*>(static_cast<C*>(o)));
                                          },
                                          f.state});
        }
        return *this;
    }
    TypeDesc& desc() { return d_; }

private:
    TypeDesc& d_;
};

template <class T> struct RecordRegistrar {
    template <class Fn> RecordRegistrar(const char* name, Fn&& fn) {
        TypeDesc& d = recordDesc<T>();
        d.name = name;
        d.registered = true;
        RecordBuilder<T> b(d);
        fn(b);
    }
};

// ---- lists and arrays ----------------------------------------------------------------------

template <class E> struct TypeOf<std::vector<E>> {
    static const TypeDesc* get() {
        static const TypeDesc d = [] {
            TypeDesc t;
            t.kind = Kind::List;
            t.registered = true;
            t.element = describe<E>();
            t.name = "list of " + t.element->name;
            t.copy = [](void* dst, const void* src) {
                *static_cast<std::vector<E>*>(dst) = *static_cast<const std::vector<E>*>(src);
            };
            t.size = [](const void* p) { return static_cast<const std::vector<E>*>(p)->size(); };
            t.resize = [](void* p, size_t n) { static_cast<std::vector<E>*>(p)->resize(n); };
            t.at = [](void* p, size_t i) -> void* { return &(*static_cast<std::vector<E>*>(p))[i]; };
            return t;
        }();
        return &d;
    }
};
// std::vector<bool> has no addressable elements: use std::vector<char> or a record instead.
template <> struct TypeOf<std::vector<bool>>;

template <class E, size_t N> struct TypeOf<std::array<E, N>> {
    static const TypeDesc* get() {
        static const TypeDesc d = [] {
            TypeDesc t;
            t.kind = Kind::List;
            t.registered = true;
            t.element = describe<E>();
            t.fixedSize = N;
            t.name = "array of " + t.element->name;
            t.copy = [](void* dst, const void* src) {
                *static_cast<std::array<E, N>*>(dst) = *static_cast<const std::array<E, N>*>(src);
            };
            t.size = [](const void*) { return N; };
            t.resize = [](void*, size_t) {};
            t.at = [](void* p, size_t i) -> void* { return &(*static_cast<std::array<E, N>*>(p))[i]; };
            return t;
        }();
        return &d;
    }
};

// ---- reading and writing through descriptions ---------------------------------------------

// Reads the value at `p`. Records read as none (walk their fields instead); lists as lists.
Value read(const TypeDesc& t, const void* p);
// Writes `v` into `p`; false when the value does not fit the type.
bool write(const TypeDesc& t, void* p, const Value& v);

// ---- methods -------------------------------------------------------------------------------

struct MethodDesc {
    std::string name;
    std::vector<const TypeDesc*> params;
    const TypeDesc* result = nullptr;  // null: returns nothing
    // Calls the method on `self` (a pointer to the owning type). The arguments have already been
    // checked for count; a false return from convert means an argument did not fit.
    std::function<bool(void* self, std::span<const Value> args, Value& result)> invoke;
};

namespace detail {

template <class A> bool argFromValue(const Value& v, std::remove_cvref_t<A>& out) {
    return write(*describe<std::remove_cvref_t<A>>(), &out, v);
}

template <class R, class... A, class Call, size_t... I>
bool invokeWith(Call&& call, [[maybe_unused]] std::span<const Value> args, Value& result, std::index_sequence<I...>) {
    std::tuple<std::remove_cvref_t<A>...> converted;
    bool ok = (true && ... && argFromValue<A>(args[I], std::get<I>(converted)));
    if (!ok) return false;
    if constexpr (std::is_void_v<R>) {
        call(std::get<I>(converted)...);
        result = Value();
    } else {
        auto r = call(std::get<I>(converted)...);
        result = read(*describe<std::remove_cvref_t<R>>(), &r);
    }
    return true;
}

template <class C, class R, class... A, class M> MethodDesc makeMethodDesc(std::string name, M m) {
    MethodDesc d;
    d.name = std::move(name);
    d.params = {describe<std::remove_cvref_t<A>>()...};
    if constexpr (!std::is_void_v<R>) d.result = describe<std::remove_cvref_t<R>>();
    d.invoke = [m](void* self, std::span<const Value> args, Value& result) {
        if (args.size() != sizeof...(A)) return false;
        C* c = static_cast<C*>(self);
        auto call = [&](auto&&... a) -> decltype(auto) { return (c->*m)(std::forward<decltype(a)>(a)...); };
        return invokeWith<R, A...>(call, args, result, std::index_sequence_for<A...>{});
    };
    return d;
}

}  // namespace detail

template <class C, class R, class... A> MethodDesc makeMethod(std::string name, R (C::*m)(A...)) {
    return detail::makeMethodDesc<C, R, A...>(std::move(name), m);
}
template <class C, class R, class... A> MethodDesc makeMethod(std::string name, R (C::*m)(A...) const) {
    return detail::makeMethodDesc<C, R, A...>(std::move(name), m);
}

}  // namespace rt::reflect

#define RT_REFLECT_CAT2(a, b) a##b
#define RT_REFLECT_CAT(a, b) RT_REFLECT_CAT2(a, b)

// RT_RECORD(T) { r.field("Name", &T::Name); ... }  — beside the record's definition, in a .cpp.
#define RT_RECORD(T)                                                                              \
    static void RT_REFLECT_CAT(rtRecordFields_, __LINE__)(::rt::reflect::RecordBuilder<T> & r);   \
    static ::rt::reflect::RecordRegistrar<T> RT_REFLECT_CAT(rtRecordRegistrar_, __LINE__){         \
        #T, [](::rt::reflect::RecordBuilder<T>& b) { RT_REFLECT_CAT(rtRecordFields_, __LINE__)(b); }}; \
    static void RT_REFLECT_CAT(rtRecordFields_, __LINE__)([[maybe_unused]] ::rt::reflect::RecordBuilder<T> & r)

// RT_ENUM(T, {"A", T::A}, {"B", T::B});
#define RT_ENUM(T, ...) static ::rt::reflect::EnumRegistrar<T> RT_REFLECT_CAT(rtEnumRegistrar_, __LINE__){#T, {__VA_ARGS__}}
