/*
 * Turns JSON values into writes on reflected fields, steered by the kind in each type description.
 * writeValue picks a writer by kind, and the record and list writers call back into it for their
 * members, extending the JSON pointer at each step so that a fault names the exact place. Values
 * are written as the walk goes, so a fault leaves the earlier fields already changed, and undoing
 * that is up to the caller. References are handed to the caller's resolver, which alone knows the
 * objects of the file.
 */
#include "runtime/data/field_writer.h"

#include "runtime/core/layers.h"

#include <cmath>
#include <limits>

namespace rt::data::detail {

using reflect::Kind;
using reflect::TypeDesc;
using reflect::Value;

namespace {

// Being noreturn, this can end a branch in callers that would otherwise have to produce a value,
// as at the end of layerFrom.
[[noreturn]] void expected(const std::string& pointer, const std::string& what, const Json& j) {
    throw Fault(pointer, "expected " + what + ", got " + got(j));
}

// The largest float itself passes. Infinity and NaN both fail the comparison, so they are refused
// too.
bool fitsFloat(double d) { return std::fabs(d) <= double(std::numeric_limits<float>::max()); }

double number(const Json& j, const std::string& pointer) {
    if (!j.is_number()) expected(pointer, "a number", j);
    return j.get<double>();
}

// Integers must arrive whole and fit the field: the value is written, read back and compared.
void writeInt(const Json& j, const TypeDesc& t, void* p, const std::string& pointer) {
    int64_t v = 0;
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        // The parser stores non-negative literals as unsigned, so this is the usual branch. The
        // check comes before the cast, which would turn 9223372036854775808 into a negative
        // number.
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) throw Fault(pointer, j.dump() + " is out of range");
        v = int64_t(u);
    } else if (j.is_number_integer()) {
        v = j.get<int64_t>();
    } else if (j.is_number_float()) {
        double d = j.get<double>();
        // 3.0 is accepted as 3 and 3.5 is refused. The bound lies just under 2^63 (about
        // 9.223e18), so the cast below cannot overflow.
        if (!(std::nearbyint(d) == d && std::fabs(d) < 9.2e18)) expected(pointer, "an integer", j);
        v = int64_t(d);
    } else if (j.is_object() && j.contains("layers")) {
        // A layer mask by names: {"layers": ["Default", "Player"]}.
        checkKeys(j, pointer, {"layers"});
        const Json& names = j["layers"];
        std::string at = child(pointer, "layers");
        if (!names.is_array()) expected(at, "an array of layer names", names);
        // Each layer sets one bit: layers 0 and 3 give 1 | 8 = 9. A layer given twice changes
        // nothing and an empty array gives 0. Shifting in 64 bits keeps layer 31 positive, at
        // 2147483648.
        for (size_t i = 0; i < names.size(); ++i) v |= int64_t(1) << layerFrom(names[i], child(at, i));
    } else {
        expected(pointer, "an integer", j);
    }
    // The description does not tell this function how wide the field is, so the range is tested by
    // what comes back. By the time the fault is thrown the field has already been overwritten.
    t.write(p, Value(v));
    int64_t back = 0;
    if (!t.read(p).toInt(back) || back != v) throw Fault(pointer, std::to_string(v) + " is out of range for this field");
}

void writeFloat(const Json& j, const TypeDesc& t, void* p, const std::string& pointer) {
    double d = number(j, pointer);
    // Only float fields are checked for range; a double field takes the parsed number as it is.
    if (t.kind == Kind::Float && !fitsFloat(d)) throw Fault(pointer, j.dump() + " is out of range for float");
    t.write(p, Value(d));
}

// Converts the elements of an array whose length the caller has already checked. An element of the
// wrong kind is reported against the whole array with the caller's wording, while one too large is
// reported at its own index.
Value::List numbers(const Json& j, const std::string& pointer, const std::string& what) {
    Value::List l;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) expected(pointer, what, j);
        double d = j[i].get<double>();
        if (!fitsFloat(d)) throw Fault(child(pointer, i), j[i].dump() + " is out of range for float");
        l.push_back(Value(d));
    }
    return l;
}

void writeVector(const Json& j, const TypeDesc& t, void* p, const std::string& pointer) {
    size_t n = t.kind == Kind::Vector2 ? 2 : t.kind == Kind::Vector3 ? 3 : 4;
    std::string what = "an array of " + std::to_string(n) + " numbers";
    if (!j.is_array() || j.size() != n) expected(pointer, what, j);
    t.write(p, Value(numbers(j, pointer, what)));
}

void writeQuaternion(const Json& j, const TypeDesc& t, void* p, const std::string& pointer) {
    const std::string what = "Euler angles [x, y, z] in degrees or a quaternion [x, y, z, w]";
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) expected(pointer, what, j);
    // The list keeps its three or four entries, and that length is all that tells Euler angles
    // from a quaternion. A quaternion of zeros is not refused here; readTransform in the loader
    // checks for it.
    t.write(p, Value(numbers(j, pointer, what)));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void writeColor(const Json& j, const TypeDesc& t, void* p, const std::string& pointer) {
    const std::string what = "a colour [r, g, b], [r, g, b, a] or \"#rrggbb\" / \"#rrggbbaa\"";
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') expected(pointer, what, j);
        float c[4] = {1, 1, 1, 1};
        // Reads two digits per channel, starting after the '#'. "#ff8000" runs with i = 0, 2, 4
        // and gives 255/255 = 1, 128/255 = about 0.502 and 0, while alpha keeps its initial 1.
        // With nine characters a fourth round at i = 6 sets alpha.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) expected(pointer, what, j);
            c[i / 2] = float(hi * 16 + lo) / 255.0f;
        }
        t.write(p, Value(Color{c[0], c[1], c[2], c[3]}));
        return;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) expected(pointer, what, j);
    // Components given as an array are taken as written and are not held to 0..1.
    t.write(p, Value(numbers(j, pointer, what)));
}

void writeEnum(const Json& j, const TypeDesc& t, void* p, const std::string& pointer) {
    std::string names;
    for (const auto& e : t.enumNames) names += (names.empty() ? "" : ", ") + e.name;
    std::string what = "one of " + t.name + " (" + names + ") by name or number";
    const reflect::EnumName* e = nullptr;
    // is_number_integer is also true for unsigned numbers, hence the two numeric branches. A
    // number too large for int64_t matches neither and falls to the same fault as an unknown name.
    if (j.is_string()) e = t.findEnum(j.get_ref<const std::string&>());
    else if (j.is_number_integer() && !j.is_number_unsigned()) e = t.findEnum(j.get<int64_t>());
    else if (j.is_number_unsigned() && j.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
        e = t.findEnum(int64_t(j.get<uint64_t>()));
    if (!e) expected(pointer, what, j);
    t.write(p, Value(e->value));
}

void writeRecord(const Json& j, const TypeDesc& t, void* p, const std::string& pointer, ReferenceResolver& refs) {
    if (!j.is_object()) expected(pointer, "an object with the fields of " + t.name, j);
    // The JSON library keeps object keys sorted, so fields are written in key order and not in the
    // order of the file. With several faults, the one under the first key in that order is
    // reported.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const reflect::FieldDesc* f = t.findField(it.key());
        std::string at = child(pointer, it.key());
        if (!f) throw Fault(at, t.name + " has no field \"" + it.key() + "\"");
        if (f->state) throw Fault(at, t.name + "." + it.key() + " is run-time state, not an authored field");
        writeValue(*it, *f->type, f->access(p), at, refs);
    }
}

void writeList(const Json& j, const TypeDesc& t, void* p, const std::string& pointer, ReferenceResolver& refs) {
    if (!j.is_array()) {
        if (t.fixedSize) expected(pointer, "an array of " + std::to_string(t.fixedSize) + " elements", j);
        expected(pointer, "an array", j);
    }
    if (t.fixedSize && j.size() != t.fixedSize)
        throw Fault(pointer, "expected an array of " + std::to_string(t.fixedSize) + " elements, got " +
                                 std::to_string(j.size()));
    // The size is set before the loop because each element is then written in place at the address
    // t.at gives.
    t.resize(p, j.size());
    for (size_t i = 0; i < j.size(); ++i) writeValue(j[i], *t.element, t.at(p, i), child(pointer, i), refs);
}

}  // namespace

int layerFrom(const Json& j, const std::string& pointer) {
    if (j.is_string()) {
        int layer = Layers::nameToLayer(j.get_ref<const std::string&>());
        if (layer < 0) throw Fault(pointer, "no layer is named " + got(j));
        return layer;
    }
    if (j.is_number_integer()) {
        // Large unsigned numbers are capped at 1000, which is still outside the layer range, so
        // the conversion to signed cannot change their sign. Unlike integer fields, a layer
        // written as 5.0 is refused.
        int64_t n = j.is_number_unsigned() ? int64_t(std::min<uint64_t>(j.get<uint64_t>(), 1000)) : j.get<int64_t>();
        if (n >= 0 && n < Layers::kCount) return int(n);
    }
    expected(pointer, "a layer name or a layer number from 0 to 31", j);
}

void writeValue(const Json& j, const TypeDesc& t, void* p, const std::string& pointer, ReferenceResolver& refs) {
    switch (t.kind) {
        case Kind::Bool:
            if (!j.is_boolean()) expected(pointer, "true or false", j);
            t.write(p, Value(j.get<bool>()));
            return;
        case Kind::Int: writeInt(j, t, p, pointer); return;
        case Kind::Float:
        case Kind::Double: writeFloat(j, t, p, pointer); return;
        case Kind::String:
            if (!j.is_string()) expected(pointer, "a string", j);
            t.write(p, Value(j.get<std::string>()));
            return;
        case Kind::Vector2:
        case Kind::Vector3:
        case Kind::Vector4: writeVector(j, t, p, pointer); return;
        case Kind::Quaternion: writeQuaternion(j, t, p, pointer); return;
        case Kind::Color: writeColor(j, t, p, pointer); return;
        case Kind::Enum: writeEnum(j, t, p, pointer); return;
        case Kind::Record: writeRecord(j, t, p, pointer, refs); return;
        case Kind::List: writeList(j, t, p, pointer, refs); return;
        // The resolver throws before setId is reached, so a reference that does not fit leaves the
        // field's old id in place.
        case Kind::Ref: t.setId(p, refs.resolve(j, t, pointer)); return;
    }
    // Reached by a kind without a case above. The switch has no default, so that compilers can
    // warn when a new kind is not handled.
    throw Fault(pointer, "fields of type " + t.name + " cannot be authored");
}

}  // namespace rt::data::detail
