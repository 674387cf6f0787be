/*
 * Converts between typed memory and Value for the built-in types, and carries that conversion
 * through lists. The get() functions hand out static descriptions whose read and write lambdas
 * handle a single value. The free read() and write() take such a description, go through lists
 * element by element, and otherwise call the lambda; a value that does not fit makes write()
 * return false. forEachRef() follows the same descriptions through records and lists, but stops at
 * references and converts nothing.
 */
#include "runtime/reflect/type.h"

namespace rt::reflect {

// Linear scan, so with duplicate names the field registered first wins. The result points into the
// fields vector and holds only until more fields are added; null means no match.
const FieldDesc* TypeDesc::findField(std::string_view n) const {
    for (const FieldDesc& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const EnumName* TypeDesc::findEnum(std::string_view n) const {
    for (const EnumName& e : enumNames)
        if (e.name == n) return &e;
    return nullptr;
}

const EnumName* TypeDesc::findEnum(int64_t v) const {
    for (const EnumName& e : enumNames)
        if (e.value == v) return &e;
    return nullptr;
}

namespace {

template <class T> bool readFloats(const Value& v, float* out, int n) {
    if (auto p = v.get<T>()) {
        for (int i = 0; i < n; ++i) out[i] = (*p)[i];
        return true;
    }
    return false;
}

// Accepts a vector of the right size or a list of n numbers.
bool floatsFrom(const Value& v, float* out, int n) {
    // Testing n first keeps out vectors of another size: a Vector3 offered where n is 4 falls
    // through to the list check and fails.
    if (n == 2 && readFloats<Vector2>(v, out, 2)) return true;
    if (n == 3 && readFloats<Vector3>(v, out, 3)) return true;
    if (n == 4 && readFloats<Vector4>(v, out, 4)) return true;
    if (auto l = v.get<Value::List>()) {
        if (int(l->size()) != n) return false;
        for (int i = 0; i < n; ++i) {
            double d;
            // Stops at the first element that is not a number. By then earlier elements are
            // already in out, so callers may use it only after a true result.
            if (!(*l)[i].toDouble(d)) return false;
            out[i] = float(d);
        }
        return true;
    }
    return false;
}

}  // namespace

const TypeDesc* TypeOf<bool>::get() {
    // Built on the first call, so registrars running during static initialisation can ask for it
    // in any order. Later calls return the same address, so the pointer can be kept.
    static const TypeDesc d = [] {
        TypeDesc t = detail::makeScalar<bool>(Kind::Bool, "bool");
        t.read = [](const void* p) { return Value(*static_cast<const bool*>(p)); };
        t.write = [](void* p, const Value& v) {
            auto b = v.get<bool>();
            if (!b) return false;
            *static_cast<bool*>(p) = *b;
            return true;
        };
        return t;
    }();
    return &d;
}

namespace {
template <class T> TypeDesc numberDesc(Kind kind, const char* name) {
    TypeDesc t = detail::makeScalar<T>(kind, name);
    t.read = [](const void* p) { return Value(*static_cast<const T*>(p)); };
    t.write = [](void* p, const Value& v) {
        double x;
        if (!v.toDouble(x)) return false;
        *static_cast<T*>(p) = T(x);
        return true;
    };
    return t;
}
}  // namespace

const TypeDesc* TypeOf<float>::get() {
    static const TypeDesc d = numberDesc<float>(Kind::Float, "float");
    return &d;
}

const TypeDesc* TypeOf<double>::get() {
    static const TypeDesc d = numberDesc<double>(Kind::Double, "double");
    return &d;
}

const TypeDesc* TypeOf<std::string>::get() {
    static const TypeDesc d = [] {
        TypeDesc t = detail::makeScalar<std::string>(Kind::String, "string");
        t.read = [](const void* p) { return Value(*static_cast<const std::string*>(p)); };
        t.write = [](void* p, const Value& v) {
            auto s = v.get<std::string>();
            if (!s) return false;
            *static_cast<std::string*>(p) = *s;
            return true;
        };
        return t;
    }();
    return &d;
}

// The numbers are gathered in f first and the target is written once floatsFrom has accepted the
// whole value, so a refused write leaves the old vector intact.
#define RT_FLOAT_VECTOR(TYPE, KIND, NAME, N)                                              \
    const TypeDesc* TypeOf<TYPE>::get() {                                                 \
        static const TypeDesc d = [] {                                                    \
            TypeDesc t = detail::makeScalar<TYPE>(KIND, NAME);                            \
            t.read = [](const void* p) { return Value(*static_cast<const TYPE*>(p)); };   \
            t.write = [](void* p, const Value& v) {                                       \
                float f[N];                                                               \
                if (!floatsFrom(v, f, N)) return false;                                   \
                TYPE& out = *static_cast<TYPE*>(p);                                       \
                for (int i = 0; i < N; ++i) out[i] = f[i];                                \
                return true;                                                              \
            };                                                                            \
            return t;                                                                     \
        }();                                                                              \
        return &d;                                                                        \
    }

RT_FLOAT_VECTOR(Vector2, Kind::Vector2, "Vector2", 2)
RT_FLOAT_VECTOR(Vector3, Kind::Vector3, "Vector3", 3)
RT_FLOAT_VECTOR(Vector4, Kind::Vector4, "Vector4", 4)
#undef RT_FLOAT_VECTOR

const TypeDesc* TypeOf<Quaternion>::get() {
    static const TypeDesc d = [] {
        TypeDesc t = detail::makeScalar<Quaternion>(Kind::Quaternion, "Quaternion");
        t.read = [](const void* p) { return Value(*static_cast<const Quaternion*>(p)); };
        t.write = [](void* p, const Value& v) {
            if (auto q = v.get<Quaternion>()) return *static_cast<Quaternion*>(p) = *q, true;
            float f[4];
            // The list order is x, y, z, w but the constructor is given w first: [0, 0, 0, 1]
            // becomes Quaternion(1, 0, 0, 0). The size check in floatsFrom keeps this form apart
            // from the three-number one below.
            if (floatsFrom(v, f, 4)) {
                *static_cast<Quaternion*>(p) = Quaternion(f[3], f[0], f[1], f[2]);  // x, y, z, w
                return true;
            }
            if (floatsFrom(v, f, 3)) {  // Euler angles in degrees
                *static_cast<Quaternion*>(p) = math::euler(f[0], f[1], f[2]);
                return true;
            }
            return false;
        };
        return t;
    }();
    return &d;
}

const TypeDesc* TypeOf<Color>::get() {
    static const TypeDesc d = [] {
        TypeDesc t = detail::makeScalar<Color>(Kind::Color, "Color");
        t.read = [](const void* p) { return Value(*static_cast<const Color*>(p)); };
        t.write = [](void* p, const Value& v) {
            if (auto c = v.get<Color>()) return *static_cast<Color*>(p) = *c, true;
            // Alpha keeps its 1 when three numbers are given: [0.5, 0, 0] fails the first attempt
            // on its size, before f is touched, and the second fills f[0] to f[2].
            float f[4] = {1, 1, 1, 1};
            if (!floatsFrom(v, f, 4) && !floatsFrom(v, f, 3)) return false;
            *static_cast<Color*>(p) = Color{f[0], f[1], f[2], f[3]};
            return true;
        };
        return t;
    }();
    return &d;
}

Value read(const TypeDesc& t, const void* p) {
    if (t.kind == Kind::List) {
        Value::List l;
        void* mp = const_cast<void*>(p);
        size_t n = t.size(p);
        l.reserve(n);
        for (size_t i = 0; i < n; ++i) l.push_back(read(*t.element, t.at(mp, i)));
        return Value(std::move(l));
    }
    // recordDesc sets no read, so a list of two records comes back as a list of two none values.
    if (t.read) return t.read(p);
    return Value();
}

bool write(const TypeDesc& t, void* p, const Value& v) {
    if (t.kind == Kind::List) {
        auto l = v.get<Value::List>();
        if (!l) return false;
        // fixedSize is 0 for std::vector, which takes any length; a std::array of 3 refuses a list
        // of 2 before anything is changed.
        if (t.fixedSize && l->size() != t.fixedSize) return false;
        // A bad element leaves the list partly written: loaders write into fresh objects.
        size_t n = l->size();
        // Must come before at(), which needs the element to exist. For std::array it does nothing.
        t.resize(p, n);
        for (size_t i = 0; i < n; ++i)
            if (!write(*t.element, t.at(p, i), (*l)[i])) return false;
        return true;
    }
    if (t.write) return t.write(p, v);
    return false;
}

void forEachRef(const TypeDesc& t, void* p, const std::function<void(const TypeDesc&, void*)>& fn) {
    switch (t.kind) {
        case Kind::Ref: fn(t, p); break;
        case Kind::Record:
            for (const FieldDesc& f : t.fields) forEachRef(*f.type, f.access(p), fn);
            break;
        case Kind::List: {
            const TypeDesc& e = *t.element;
            if (e.kind != Kind::Ref && e.kind != Kind::Record && e.kind != Kind::List) break;
            // The count is taken once, so fn must not resize the list being walked.
            size_t n = t.size(p);
            for (size_t i = 0; i < n; ++i) forEachRef(e, t.at(p, i), fn);
            break;
        }
        default: break;
    }
}

}  // namespace rt::reflect
