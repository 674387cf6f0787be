/*
 * Checks the nrbf reader and writer against one reference message, kDotNetBytes, and the same
 * record built by hand in dotNetRecord(). Writing the record must give those bytes and reading the
 * bytes must give the record. The failure tests derive their input from the same message by
 * cutting it short or patching it at the named offsets, while a separate record with edge values
 * covers the types the reference does not hold. The offsets, the patches and the byte positions in
 * the expected errors therefore depend on each other and must change together.
 */
#include "runtime/store/nrbf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

using namespace rt::store::nrbf;

namespace {

// A preferences record (3, true, 30, 14) exactly as mono's BinaryFormatter wrote it.
const std::vector<std::uint8_t> kDotNetBytes = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0c, 0x02, 0x00, 0x00, 0x00, 0x41, 0x41, 0x72, 0x64, 0x65, 0x6e, 0x74, 0x66, 0x61, 0x6c, 0x6c, 0x2c,
    0x20, 0x56, 0x65, 0x72, 0x73, 0x69, 0x6f, 0x6e, 0x3d, 0x31, 0x2e, 0x30, 0x2e, 0x30, 0x2e, 0x30, 0x2c,
    0x20, 0x43, 0x75, 0x6c, 0x74, 0x75, 0x72, 0x65, 0x3d, 0x6e, 0x65, 0x75, 0x74, 0x72, 0x61, 0x6c, 0x2c,
    0x20, 0x50, 0x75, 0x62, 0x6c, 0x69, 0x63, 0x4b, 0x65, 0x79, 0x54, 0x6f, 0x6b, 0x65, 0x6e, 0x3d, 0x6e,
    0x75, 0x6c, 0x6c, 0x05, 0x01, 0x00, 0x00, 0x00, 0x1a, 0x41, 0x72, 0x64, 0x65, 0x6e, 0x74, 0x66, 0x61,
    0x6c, 0x6c, 0x2e, 0x47, 0x61, 0x6d, 0x65, 0x50, 0x72, 0x65, 0x66, 0x65, 0x72, 0x65, 0x6e, 0x63, 0x65,
    0x73, 0x04, 0x00, 0x00, 0x00, 0x0b, 0x77, 0x65, 0x61, 0x70, 0x6f, 0x6e, 0x49, 0x6e, 0x64, 0x65, 0x78,
    0x0b, 0x69, 0x73, 0x41, 0x75, 0x74, 0x6f, 0x53, 0x68, 0x6f, 0x6f, 0x74, 0x13, 0x74, 0x6f, 0x75, 0x63,
    0x68, 0x70, 0x61, 0x64, 0x53, 0x65, 0x6e, 0x73, 0x69, 0x74, 0x69, 0x76, 0x69, 0x74, 0x79, 0x19, 0x74,
    0x6f, 0x75, 0x63, 0x68, 0x70, 0x61, 0x64, 0x41, 0x69, 0x6d, 0x69, 0x6e, 0x67, 0x53, 0x65, 0x6e, 0x73,
    0x69, 0x74, 0x69, 0x76, 0x69, 0x74, 0x79, 0x00, 0x00, 0x00, 0x00, 0x08, 0x01, 0x0b, 0x0b, 0x02, 0x00,
    0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xf0, 0x41, 0x00, 0x00, 0x60, 0x41, 0x0b};

// Where its records and fields start.
constexpr std::size_t kLibraryAt = 17, kClassAt = 88, kMemberCountAt = 120, kBinaryTypesAt = 194,
                      kPrimitiveTypesAt = 198, kClassLibraryAt = 202, kValuesAt = 206, kBoolAt = 210,
                      kEndAt = 219;

// Order and C++ type of the members both matter: the order is the order in the file, and the type
// of each value selects the primitive type written for it. A plain 30.0 would be a double and take
// eight bytes instead of four.
ClassRecord dotNetRecord() {
    return ClassRecord{"Ardentfall, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null",
                       "Ardentfall.GamePreferences",
                       {{"weaponIndex", std::int32_t{3}},
                        {"isAutoShoot", true},
                        {"touchpadSensitivity", 30.0f},
                        {"touchpadAimingSensitivity", 14.0f}}};
}

// Compares whole messages, so a difference in an id, a type byte or a length fails as surely as
// one in a value.
TEST(Nrbf, WritesWhatTheDotNetSerializerWrites) { EXPECT_EQ(write(dotNetRecord()), kDotNetBytes); }

TEST(Nrbf, ReadsWhatTheDotNetSerializerWrites) {
    const ReadResult r = read(kDotNetBytes);
    // The record is empty when reading fails, so the test must stop here before it is
    // dereferenced.
    ASSERT_TRUE(r.record) << r.error;
    const ClassRecord expected = dotNetRecord();
    EXPECT_EQ(r.record->libraryName, expected.libraryName);
    EXPECT_EQ(r.record->className, expected.className);
    // Has to hold before the loop, which indexes both lists up to 4.
    ASSERT_EQ(r.record->members.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.record->members[i].name, expected.members[i].name);
        EXPECT_EQ(r.record->members[i].value, expected.members[i].value);
    }
    ASSERT_NE(r.record->find("isAutoShoot"), nullptr);
    // Value(true) compares the held type along with the value, so an integer 1 would not pass for
    // the boolean.
    EXPECT_EQ(r.record->find("isAutoShoot")->value, Value(true));
    EXPECT_EQ(r.record->find("missing"), nullptr);
}

TEST(Nrbf, EveryPrimitiveRoundTripsBitForBit) {
    // A NaN is unequal to itself, so this member can be checked only through its bits. The low
    // bits are set to show that the payload survives as well.
    const float nanWithPayload = std::bit_cast<float>(0x7fc12345u);
    // The members take edge values of their types, and the last one has an empty name. The checks
    // below rely on the order: "f", the NaN, is at index 7.
    ClassRecord rec{std::string(20000, 'L'),  // a three-byte length prefix
                    std::string(200, 'C'),    // a two-byte one
                    {{"b", false},
                     {"u8", std::uint8_t{255}},
                     {"d", -0.0},
                     {"i16", std::int16_t{-32768}},
                     {"i32", std::int32_t{-1}},
                     {"i64", std::numeric_limits<std::int64_t>::min()},
                     {"i8", std::int8_t{-128}},
                     {"f", nanWithPayload},
                     {"u16", std::uint16_t{65535}},
                     {"u32", std::uint32_t{0xdeadbeef}},
                     {"u64", std::numeric_limits<std::uint64_t>::max()},
                     {"", std::numeric_limits<float>::denorm_min()}}};
    const std::vector<std::uint8_t> bytes = write(rec);
    // The prefix follows the record type byte and a four-byte id, hence + 5. Low groups come
    // first, with the top bit set while more follow: 20000 = 156 * 128 + 32 gives 0x20 | 0x80 =
    // A0, then 156 = 1 * 128 + 28 gives 0x1C | 0x80 = 9C, then 01.
    EXPECT_EQ(bytes[kLibraryAt + 5], 0xA0);  // 20000 = 0x4E20 in 7-bit groups: A0 9C 01
    EXPECT_EQ(bytes[kLibraryAt + 6], 0x9C);
    EXPECT_EQ(bytes[kLibraryAt + 7], 0x01);

    const ReadResult r = read(bytes);
    ASSERT_TRUE(r.record) << r.error;
    EXPECT_EQ(r.record->libraryName, rec.libraryName);
    EXPECT_EQ(r.record->className, rec.className);
    ASSERT_EQ(r.record->members.size(), rec.members.size());
    for (std::size_t i = 0; i < rec.members.size(); ++i) {
        EXPECT_EQ(r.record->members[i].name, rec.members[i].name);
        // Compares only the types, because comparing the values would fail on the NaN and would
        // not tell -0.0 from 0.0.
        EXPECT_EQ(primitiveOf(r.record->members[i].value), primitiveOf(rec.members[i].value));
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<float>(r.record->members[7].value)), 0x7fc12345u);
    // Writing the result again covers every value bit for bit, the sign of -0.0 included.
    EXPECT_EQ(write(*r.record), bytes);
}

TEST(Nrbf, EveryTruncationFails) {
    // Stops one short of the full size, which is the length that succeeds. The longest part, 219
    // bytes, lacks only the message end, so that byte is required too.
    for (std::size_t n = 0; n < kDotNetBytes.size(); ++n) {
        // A copy of exactly n bytes, so a read past it is caught by the sanitizers.
        const std::vector<std::uint8_t> part(kDotNetBytes.begin(), kDotNetBytes.begin() + n);
        const ReadResult r = read(part);
        EXPECT_FALSE(r.record) << n;
        EXPECT_FALSE(r.error.empty()) << n;
    }
    // A cut at kClassAt leaves the library record whole, so the first thing missing is the type
    // byte of the class record.
    EXPECT_EQ(read(std::vector<std::uint8_t>(kDotNetBytes.begin(), kDotNetBytes.begin() + kClassAt)).error,
              "truncated at byte 88: the class record needs 1 bytes, 0 left");
}

// .NET's reader stops at the message end and leaves the rest of the stream unread.
TEST(Nrbf, BytesAfterTheMessageEndAreIgnored) {
    // The last tail is a second complete message: it must be neither read as more members nor
    // replace the first one.
    const std::vector<std::vector<std::uint8_t>> tails = {{0}, {0xff, 0xff, 0xff}, kDotNetBytes};
    for (const auto& tail : tails) {
        std::vector<std::uint8_t> bytes = kDotNetBytes;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        const ReadResult r = read(bytes);
        ASSERT_TRUE(r.record) << tail.size() << " bytes after the end: " << r.error;
        // Only the first message comes back, with nothing of the tail in it.
        EXPECT_EQ(write(*r.record), kDotNetBytes);
    }
}

struct Damage {
    const char* name;
    std::size_t at;
    std::vector<std::uint8_t> bytes;  // written over the file from `at` on
    std::size_t remove;               // bytes removed at `at` before writing
    const char* error;                // the error, or a part of it
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class NrbfDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(NrbfDamageTest, IsRefusedWithAClearError) {
    const Damage& d = GetParam();
    std::vector<std::uint8_t> bytes = kDotNetBytes;
    // Removal comes first, so the patch lands on bytes already moved up. For LibraryNameTooLong
    // the one-byte length at 22 goes, then five bytes cover 22 to 26: the patch overwrites what
    // follows and is not inserted, leaving the message one byte shorter.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(d.at),
                bytes.begin() + static_cast<std::ptrdiff_t>(d.at + d.remove));
    // std::copy does not grow the vector, so room is made first. A one-byte patch at kEndAt needs
    // 219 + 1 = 220 bytes, exactly the undamaged size.
    if (d.at + d.bytes.size() > bytes.size()) bytes.resize(d.at + d.bytes.size());
    std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(d.at));
    // Asks for the spare capacity left by erase to be given up, so that a read past the end leaves
    // the allocation and the sanitizers can see it.
    bytes.shrink_to_fit();

    const ReadResult r = read(bytes);
    EXPECT_FALSE(r.record);
    // Matches a part of the message, so a row may quote just the piece that identifies its damage.
    EXPECT_NE(r.error.find(d.error), std::string::npos) << r.error;
}

// The two five-byte lengths differ only in the last group. Four groups of ff give 28 bits; 07 adds
// three more for 2147483647, the largest valid length, which then runs past the end, while 7f
// would need 35 bits and is refused as a length. In MemberWiderThanItsValue the last member
// becomes an eight-byte type, but from its value at 215 only five bytes are left, the message end
// included.
INSTANTIATE_TEST_SUITE_P(
    Nrbf, NrbfDamageTest,
    ::testing::Values(
        Damage{"NoHeader",
               0,
               {kClassAt},
               0,
               "record type 88 at byte 0 where the serialization header was expected"},
        Damage{"VersionTwo", 9, {2}, 0, "format version 2.0 at byte 9 is not 1.0"},
        Damage{"ClassWhereLibraryBelongs",
               kLibraryAt,
               {5},
               0,
               "record type 5 at byte 17 where the library record was expected"},
        Damage{"SystemClassRecord",
               kClassAt,
               {4},
               0,
               "record type 4 at byte 88 where the class record was expected"},
        Damage{
            "ClassWithId", kClassAt, {1}, 0, "record type 1 at byte 88 where the class record was expected"},
        Damage{"ObjectRecordAfterValues",
               kEndAt,
               {9},
               0,
               "record type 9 at byte 219 where the message end was expected"},
        Damage{"LibraryNameTooLong",
               kLibraryAt + 5,
               {0xff, 0xff, 0xff, 0xff, 0x07},
               1,
               "length 2147483647 of the library name at byte 22 runs past the end"},
        Damage{"LengthOfMoreThan31Bits",
               kLibraryAt + 5,
               {0xff, 0xff, 0xff, 0xff, 0x7f},
               1,
               "bad length of the library name at byte 22"},
        Damage{"ClassNameTooLong",
               kClassAt + 5,
               {0xff, 0x7f},
               1,
               "of the class name at byte 93 runs past the end"},
        Damage{"HugeMemberCount",
               kMemberCountAt,
               {0xff, 0xff, 0xff, 0x7f},
               0,
               "member count 2147483647 at byte 120 does not fit"},
        Damage{"NegativeMemberCount",
               kMemberCountAt,
               {0xff, 0xff, 0xff, 0xff},
               0,
               "member count -1 at byte 120"},
        Damage{"ObjectMember",
               kBinaryTypesAt + 1,
               {2},
               0,
               "member isAutoShoot at byte 195 is not a primitive (binary type 2)"},
        Damage{"StringMember",
               kPrimitiveTypesAt + 2,
               {18},
               0,
               "member touchpadSensitivity at byte 200 has unsupported primitive type 18"},
        Damage{"DecimalMember", kPrimitiveTypesAt, {5}, 0, "has unsupported primitive type 5"},
        Damage{"ObjectIdNotRoot", kClassAt + 1, {2}, 0, "object id 2 at byte 89 is not the root id 1"},
        Damage{"UnknownLibrary",
               kClassLibraryAt,
               {3},
               0,
               "library id 3 at byte 202 does not name the library record 2"},
        Damage{"BooleanNotZeroOrOne", kBoolAt, {2}, 0, "boolean isAutoShoot at byte 210 is 2"},
        Damage{"MemberWiderThanItsValue",
               kPrimitiveTypesAt + 3,
               {6},
               0,
               "the value of touchpadAimingSensitivity needs 8 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong offset would damage some other field, and the rows would then fail with errors that say
// nothing about the cause.
TEST(Nrbf, ValuesStartAfterTheClassRecord) {
    // Guards the offsets the damage table relies on.
    EXPECT_EQ(kDotNetBytes[kValuesAt], 3);
    // The values take 4 + 1 + 4 + 4 = 13 bytes, which leads from kValuesAt, 206, to 219.
    EXPECT_EQ(kDotNetBytes[kEndAt], 11);
    // The message end is the last byte, so nothing follows it in the reference.
    EXPECT_EQ(kDotNetBytes.size(), kEndAt + 1);
}

}  // namespace
