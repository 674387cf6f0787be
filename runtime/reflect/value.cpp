/*
 * Turns a Value into a number or into text. The two numeric conversions try the alternatives they
 * accept in turn, and return false with out untouched when none fits. format() dispatches on the
 * held alternative and calls itself for nested lists.
 */
#include "runtime/reflect/value.h"

#include <fmt/format.h>

#include <cmath>

namespace rt::reflect {

bool Value::toInt(int64_t& out) const {
    if (auto p = get<int64_t>()) return out = *p, true;
    if (auto p = get<bool>()) return out = *p ? 1 : 0, true;
    if (auto p = get<float>()) {
        // A fraction is refused rather than rounded: 3.0 gives 3, but 2.5 rounds to 2, differs
        // from itself and fails. NaN fails too, as it never equals itself.
        if (std::nearbyint(*p) != *p) return false;
        return out = int64_t(*p), true;
    }
    if (auto p = get<double>()) {
        if (std::nearbyint(*p) != *p) return false;
        return out = int64_t(*p), true;
    }
    return false;
}

// Unlike toInt this refuses bool, so true can be written to an int field but not to a float one.
// Integers beyond 2^53 may lose their low digits.
bool Value::toDouble(double& out) const {
    if (auto p = get<double>()) return out = *p, true;
    if (auto p = get<float>()) return out = *p, true;
    if (auto p = get<int64_t>()) return out = double(*p), true;
    return false;
}

namespace {
// Formats as float, without widening: 0.1f gives 0.1, where the same number as a double would give
// 0.10000000149011612.
std::string num(float f) { return fmt::format("{}", f); }
}  // namespace

std::string format(const Value& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int64_t i) const { return fmt::format("{}", i); }
        std::string operator()(float f) const { return num(f); }
        std::string operator()(double d) const { return fmt::format("{}", d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Vector2& p) const { return fmt::format("({}, {})", num(p.x), num(p.y)); }
        std::string operator()(const Vector3& p) const {
            return fmt::format("({}, {}, {})", num(p.x), num(p.y), num(p.z));
        }
        std::string operator()(const Vector4& p) const {
            return fmt::format("({}, {}, {}, {})", num(p.x), num(p.y), num(p.z), num(p.w));
        }
        std::string operator()(const Quaternion& q) const {
            return fmt::format("({}, {}, {}, {})", num(q.x), num(q.y), num(q.z), num(q.w));
        }
        std::string operator()(const Color& c) const {
            return fmt::format("({}, {}, {}, {})", num(c.r), num(c.g), num(c.b), num(c.a));
        }
        std::string operator()(const ObjectId& id) const {
            // For example, index 7 with generation 2 prints as #7:2.
            return id.valid() ? fmt::format("#{}:{}", id.index, id.generation) : "null";
        }
        std::string operator()(const Value::List& l) const {
            std::string s = "[";
            // The separator goes before each element but the first, so [1, [2, 3]] prints in just
            // that form and an empty list as [].
            for (size_t i = 0; i < l.size(); ++i) s += (i ? ", " : "") + format(l[i]);
            return s + "]";
        }
    };
    return std::visit(Visitor{}, v.data);
}

}  // namespace rt::reflect
