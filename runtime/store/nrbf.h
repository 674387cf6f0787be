#pragma once
// MS-NRBF (the .NET binary serializer's format) for the one shape the game stores: a single
// object of a class whose members are all primitives. write() produces the same bytes as the
// .NET BinaryFormatter; read() accepts only that shape, never reads past its input and, as .NET
// does, ignores whatever follows the message end.
//
// Depends on the standard library only, so the fuzz target can build it on its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rt::store::nrbf {

// PrimitiveTypeEnumeration values for the primitives we support.
enum class Primitive : std::uint8_t {
    Boolean = 1,
    Byte = 2,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
};

// One alternative per Primitive, in the same order as primitiveOf() lists them.
using Value = std::variant<bool, std::uint8_t, double, std::int16_t, std::int32_t, std::int64_t, std::int8_t,
                           float, std::uint16_t, std::uint32_t, std::uint64_t>;

Primitive primitiveOf(const Value& v);
std::string_view primitiveName(Primitive p);

struct Member {
    std::string name;
    Value value;
};

struct ClassRecord {
    std::string libraryName;  // e.g. "Ardentfall, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"
    std::string className;    // full name with namespace, e.g. "Ardentfall.GamePreferences"
    std::vector<Member> members;

    // The member with this name, or null.
    const Member* find(std::string_view name) const;
};

// The whole message: header, library, class with members and types, values, message end.
std::vector<std::uint8_t> write(const ClassRecord& record);

struct ReadResult {
    std::optional<ClassRecord> record;  // set on success
    std::string error;                  // on failure: what was wrong and at which byte offset
};

ReadResult read(std::span<const std::uint8_t> bytes);

}  // namespace rt::store::nrbf
