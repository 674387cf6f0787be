/*
 * Turns a ClassRecord into one NRBF message and back. write() appends fields to a Writer in the
 * order the format fixes, and read() walks the same order through a Reader, whose position only
 * moves forward over bytes already checked to be there. The Reader keeps its first error, and
 * later reads then return zero or empty values, so read() can make several reads before one test
 * of failed(), but must make that test before it relies on what it got. kPrimitives ties both
 * sides to the alternatives of Value.
 */
#include "runtime/store/nrbf.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace rt::store::nrbf {

namespace {

// RecordTypeEnumeration values that appear in our messages.
constexpr std::uint8_t kSerializedStreamHeader = 0;
constexpr std::uint8_t kClassWithMembersAndTypes = 5;
constexpr std::uint8_t kMessageEnd = 11;
constexpr std::uint8_t kBinaryLibrary = 12;

// BinaryTypeEnumeration: only primitives are supported.
constexpr std::uint8_t kBinaryTypePrimitive = 0;

// The ids the .NET serializer hands out for a single object: the root object is 1 and its
// library takes the next id.
constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kLibraryId = 2;

// Indexed like the alternatives of Value.
constexpr std::array<Primitive, std::variant_size_v<Value>> kPrimitives = {
    Primitive::Boolean, Primitive::Byte,   Primitive::Double, Primitive::Int16,
    Primitive::Int32,   Primitive::Int64,  Primitive::SByte,  Primitive::Single,
    Primitive::UInt16,  Primitive::UInt32, Primitive::UInt64,
};

// The number of bytes a value takes in the stream, for the Reader; the Writer takes its sizes from
// the C++ types instead, so the two must match.
std::size_t sizeOf(Primitive p) {
    switch (p) {
        case Primitive::Boolean:
        case Primitive::Byte:
        case Primitive::SByte:
            return 1;
        case Primitive::Int16:
        case Primitive::UInt16:
            return 2;
        case Primitive::Int32:
        case Primitive::UInt32:
        case Primitive::Single:
            return 4;
        case Primitive::Int64:
        case Primitive::UInt64:
        case Primitive::Double:
            return 8;
    }
    return 0;
}

// Searches kPrimitives, so the codes read() accepts are exactly those a Value can hold. Code 5,
// for one, lies in a gap of the enum and is refused.
bool isSupported(std::uint8_t code) {
    for (Primitive p : kPrimitives) {
        if (static_cast<std::uint8_t>(p) == code) return true;
    }
    return false;
}

// ---- writing ----

class Writer {
public:
    void byte(std::uint8_t b) { out_.push_back(b); }
    // Lowest byte first, whatever the machine's own byte order: 0x0102 with n = 2 becomes 02 01.
    // Bytes above `n` are dropped, so `n` must cover the value.
    void le(std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void i32(std::int32_t v) { le(static_cast<std::uint32_t>(v), 4); }
    // LengthPrefixedString: UTF-8 bytes after a 7-bit variable-length count.
    void string(std::string_view s) {
        auto n = static_cast<std::uint32_t>(s.size());
        // Seven bits a byte, lowest first, with the top bit set while more follow. A length of 300
        // gives AC (44 plus the flag), then 300 >> 7 = 2 gives 02.
        while (n >= 0x80) {
            byte(static_cast<std::uint8_t>(n | 0x80));
            n >>= 7;
        }
        byte(static_cast<std::uint8_t>(n));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void value(const Value& v) {
        std::visit(
            [this](auto x) {
                using T = decltype(x);
                if constexpr (std::is_same_v<T, bool>) {
                    byte(x ? 1 : 0);
                } else if constexpr (std::is_same_v<T, float>) {
                    le(std::bit_cast<std::uint32_t>(x), 4);
                } else if constexpr (std::is_same_v<T, double>) {
                    le(std::bit_cast<std::uint64_t>(x), 8);
                } else {
                    // The unsigned type of the same width keeps the bits of a negative number: an
                    // Int16 of -2 becomes 0xFFFE and is written FE FF.
                    le(static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(x)), sizeof(T));
                }
            },
            v);
    }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

// ---- reading ----

// Every read checks the remaining length first; the first failure stops the whole read.
class Reader {
public:
    // Holds a view, not a copy: the input must outlive the Reader.
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

    std::size_t pos() const { return pos_; }
    std::size_t left() const { return in_.size() - pos_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Keeps the first message, since later ones would only be results of it. Returns false so a
    // caller can fail and return in one statement. The message must not be empty, because failed()
    // tests for that.
    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    bool need(std::size_t n, std::string_view what) {
        if (failed()) return false;
        if (left() >= n) return true;
        return fail("truncated at byte " + std::to_string(pos_) + ": " + std::string(what) + " needs " +
                    std::to_string(n) + " bytes, " + std::to_string(left()) + " left");
    }

    std::uint64_t le(std::size_t n, std::string_view what) {
        if (!need(n, what)) return 0;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{in_[pos_ + i]} << (8 * i);
        pos_ += n;
        return v;
    }
    std::uint8_t byte(std::string_view what) { return static_cast<std::uint8_t>(le(1, what)); }
    std::int32_t i32(std::string_view what) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(le(4, what)));
    }

    std::string string(std::string_view what) {
        const std::size_t start = pos_;
        std::uint32_t length = 0;
        // AC 02 gives 0x2C = 44, then 2 << 7 = 256, together 300. The count ends at the first byte
        // without its top bit, and refusing a fifth byte above 7 also rules out a sixth.
        for (int i = 0;; ++i) {
            const std::uint8_t b = byte(what);
            if (failed()) return {};
            // The fifth byte may only carry the top bits of a 31-bit length.
            if (i == 4 && b > 0x07) {
                fail("bad length of " + std::string(what) + " at byte " + std::to_string(start));
                return {};
            }
            length |= std::uint32_t{b & 0x7Fu} << (7 * i);
            if ((b & 0x80) == 0) break;
        }
        // Checked before the string is built, so a damaged length cannot make it read or allocate
        // beyond the input.
        if (length > left()) {
            fail("length " + std::to_string(length) + " of " + std::string(what) + " at byte " +
                 std::to_string(start) + " runs past the end (" + std::to_string(left()) + " bytes left)");
            return {};
        }
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), length);
        pos_ += length;
        return s;
    }

    // Reads a record type byte and checks it is the one expected here.
    bool record(std::uint8_t expected, std::string_view what) {
        const std::size_t at = pos_;
        const std::uint8_t type = byte(what);
        if (failed()) return false;
        if (type == expected) return true;
        return fail("record type " + std::to_string(type) + " at byte " + std::to_string(at) + " where " +
                    std::string(what) + " was expected");
    }

    Value value(Primitive p, const std::string& member) {
        const std::string what = "the value of " + member;
        const std::size_t at = pos_;
        // Reads the raw bits once; each case then casts to the exact alternative of Value, because
        // the type returned decides what primitiveOf() later reports. Signed types pass through
        // the unsigned type of their width: an SByte stored as FE is 254, then -2.
        const std::uint64_t raw = le(sizeOf(p), what);
        switch (p) {
            case Primitive::Boolean:
                // After this failure a value is still returned; read() tests failed() before it
                // stores it.
                if (raw > 1)
                    fail("boolean " + member + " at byte " + std::to_string(at) + " is " +
                         std::to_string(raw));
                return raw != 0;
            case Primitive::Byte:
                return static_cast<std::uint8_t>(raw);
            case Primitive::SByte:
                return static_cast<std::int8_t>(static_cast<std::uint8_t>(raw));
            case Primitive::Int16:
                return static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
            case Primitive::UInt16:
                return static_cast<std::uint16_t>(raw);
            case Primitive::Int32:
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
            case Primitive::UInt32:
                return static_cast<std::uint32_t>(raw);
            case Primitive::Int64:
                return static_cast<std::int64_t>(raw);
            case Primitive::UInt64:
                return raw;
            case Primitive::Single:
                return std::bit_cast<float>(static_cast<std::uint32_t>(raw));
            case Primitive::Double:
                return std::bit_cast<double>(raw);
        }
        return false;
    }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// The variant's index picks the entry: a double is alternative 2, so it gives Primitive::Double.
// The array's size follows Value but its order does not, so a reordering of one must be made in
// the other.
Primitive primitiveOf(const Value& v) { return kPrimitives[v.index()]; }

std::string_view primitiveName(Primitive p) {
    switch (p) {
        case Primitive::Boolean:
            return "Boolean";
        case Primitive::Byte:
            return "Byte";
        case Primitive::Double:
            return "Double";
        case Primitive::Int16:
            return "Int16";
        case Primitive::Int32:
            return "Int32";
        case Primitive::Int64:
            return "Int64";
        case Primitive::SByte:
            return "SByte";
        case Primitive::Single:
            return "Single";
        case Primitive::UInt16:
            return "UInt16";
        case Primitive::UInt32:
            return "UInt32";
        case Primitive::UInt64:
            return "UInt64";
    }
    return "?";
}

// With duplicate names, which read() does not refuse, the first wins. The pointer lasts only until
// `members` changes.
const Member* ClassRecord::find(std::string_view name) const {
    for (const Member& m : members) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

std::vector<std::uint8_t> write(const ClassRecord& record) {
    Writer w;
    w.byte(kSerializedStreamHeader);
    w.i32(kRootId);
    w.i32(-1);  // header id: unused outside remoting calls
    w.i32(1);   // major version
    w.i32(0);   // minor version

    w.byte(kBinaryLibrary);
    w.i32(kLibraryId);
    w.string(record.libraryName);

    w.byte(kClassWithMembersAndTypes);
    w.i32(kRootId);
    w.string(record.className);
    w.i32(static_cast<std::int32_t>(record.members.size()));
    // The format groups by kind, not by member, hence a loop for each. Int32 A = 5 and Boolean B =
    // true give the names 01 41 01 42, binary types 00 00, primitive types 08 01, the library id,
    // then the values 05 00 00 00 01.
    for (const Member& m : record.members) w.string(m.name);
    for (std::size_t i = 0; i < record.members.size(); ++i) w.byte(kBinaryTypePrimitive);
    for (const Member& m : record.members) w.byte(static_cast<std::uint8_t>(primitiveOf(m.value)));
    w.i32(kLibraryId);
    for (const Member& m : record.members) w.value(m.value);

    w.byte(kMessageEnd);
    return w.take();
}

ReadResult read(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    ClassRecord out;

    if (!r.record(kSerializedStreamHeader, "the serialization header")) return {std::nullopt, r.error()};
    // Not required to be kRootId; what counts is that the class record below carries the same id.
    const std::int32_t rootId = r.i32("the root id");
    r.i32("the header id");
    const std::size_t versionAt = r.pos();
    const std::int32_t major = r.i32("the major version");
    const std::int32_t minor = r.i32("the minor version");
    // Tested before the version, or a truncated header would be reported as a wrong version made
    // of zeros.
    if (r.failed()) return {std::nullopt, r.error()};
    if (major != 1 || minor != 0) {
        return {std::nullopt, "format version " + std::to_string(major) + "." + std::to_string(minor) +
                                  " at byte " + std::to_string(versionAt) + " is not 1.0"};
    }

    if (!r.record(kBinaryLibrary, "the library record")) return {std::nullopt, r.error()};
    const std::int32_t libraryId = r.i32("the library id");
    out.libraryName = r.string("the library name");
    if (r.failed()) return {std::nullopt, r.error()};

    if (!r.record(kClassWithMembersAndTypes, "the class record")) return {std::nullopt, r.error()};
    const std::size_t objectAt = r.pos();
    const std::int32_t objectId = r.i32("the object id");
    if (r.failed()) return {std::nullopt, r.error()};
    if (objectId != rootId) {
        return {std::nullopt, "object id " + std::to_string(objectId) + " at byte " +
                                  std::to_string(objectAt) + " is not the root id " + std::to_string(rootId)};
    }
    out.className = r.string("the class name");
    const std::size_t countAt = r.pos();
    const std::int32_t count = r.i32("the member count");
    if (r.failed()) return {std::nullopt, r.error()};
    // Each member takes at least a name length, a binary type, a primitive type and one value byte.
    if (count < 0 || static_cast<std::size_t>(count) > r.left() / 4) {
        return {std::nullopt, "member count " + std::to_string(count) + " at byte " +
                                  std::to_string(countAt) + " does not fit in the " +
                                  std::to_string(r.left()) + " bytes left"};
    }
    // The test above bounds this allocation: with 20 bytes left, a count of 5 passes and 6 is
    // refused.
    std::vector<std::string> names(static_cast<std::size_t>(count));
    // No test is needed in this loop: after a failure the remaining names come back empty, and the
    // first failed() below returns the original error.
    for (auto& name : names) name = r.string("a member name");
    for (const auto& name : names) {
        const std::size_t at = r.pos();
        const std::uint8_t type = r.byte("the binary type of " + name);
        if (r.failed()) return {std::nullopt, r.error()};
        // Refused here because what follows assumes a primitive type byte and a plain value for
        // each member.
        if (type != kBinaryTypePrimitive) {
            return {std::nullopt, "member " + name + " at byte " + std::to_string(at) +
                                      " is not a primitive (binary type " + std::to_string(type) + ")"};
        }
    }
    std::vector<Primitive> types;
    for (const auto& name : names) {
        const std::size_t at = r.pos();
        const std::uint8_t type = r.byte("the primitive type of " + name);
        if (r.failed()) return {std::nullopt, r.error()};
        // Checked before the cast, so that sizeOf() and value() meet only the enum's own numbers.
        if (!isSupported(type)) {
            return {std::nullopt, "member " + name + " at byte " + std::to_string(at) +
                                      " has unsupported primitive type " + std::to_string(type)};
        }
        types.push_back(static_cast<Primitive>(type));
    }
    const std::size_t refAt = r.pos();
    const std::int32_t classLibrary = r.i32("the class's library id");
    if (r.failed()) return {std::nullopt, r.error()};
    if (classLibrary != libraryId) {
        return {std::nullopt, "library id " + std::to_string(classLibrary) + " at byte " +
                                  std::to_string(refAt) + " does not name the library record " +
                                  std::to_string(libraryId)};
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Values carry no tag or length of their own, so a wrong type here would shift the values
        // after it.
        Value v = r.value(types[i], names[i]);
        if (r.failed()) return {std::nullopt, r.error()};
        out.members.push_back(Member{std::move(names[i]), v});
    }

    // Like .NET's reader, stop at the message end: whatever follows it is not read.
    if (!r.record(kMessageEnd, "the message end")) return {std::nullopt, r.error()};
    return {std::move(out), {}};
}

}  // namespace rt::store::nrbf
