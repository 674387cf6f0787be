#pragma once
// A dynamically typed value: what reflection reads from a field, passes to a method called by
// name, and what the scenario runner prints.

#include "runtime/math/math.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace rt::reflect {

// Identity of a runtime object (scene object, component or asset) that survives its
// destruction: a slot and the generation the slot had when the object lived there.
struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0: no object
    bool valid() const { return generation != 0; }
    friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

struct Value {
    using List = std::vector<Value>;
    using Data = std::variant<std::monostate, bool, int64_t, float, double, std::string, Vector2, Vector3,
                              Vector4, Quaternion, Color, ObjectId, List>;
    Data data;

    Value() = default;
    Value(bool v) : data(v) {}
    Value(int v) : data(int64_t(v)) {}
    Value(int64_t v) : data(v) {}
    Value(float v) : data(v) {}
    Value(double v) : data(v) {}
    Value(std::string v) : data(std::move(v)) {}
    Value(const char* v) : data(std::string(v)) {}
    Value(Vector2 v) : data(v) {}
    Value(Vector3 v) : data(v) {}
    Value(Vector4 v) : data(v) {}
    Value(Quaternion v) : data(v) {}
    Value(Color v) : data(v) {}
    Value(ObjectId v) : data(v) {}
    Value(List v) : data(std::move(v)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(data); }
    template <class T> bool is() const { return std::holds_alternative<T>(data); }
    template <class T> const T* get() const { return std::get_if<T>(&data); }

    // Numeric reads accept any numeric alternative (and bool for ints).
    bool toInt(int64_t& out) const;
    bool toDouble(double& out) const;
};

// Text form used by the scenario runner: numbers in the shortest form that reads back exactly,
// vectors as "(x, y, z)", booleans as true/false, none as "null", lists as "[a, b]".
std::string format(const Value& v);

}  // namespace rt::reflect
