/*
 * Checks that the preferences record survives a trip through its file and that a file which cannot
 * be accepted leaves the record in memory as it was. The record lives in process-wide state behind
 * SaveLoad's setters and getters, so a test sets it, saves or loads, and compares it with the
 * values it set. Steps that need untouched state run in a separate probe process, which finds the
 * same file through the data folder in the environment. The refusal cases are made by changing one
 * thing in a good record, or in its bytes, and go through one shared check of result, record and
 * log.
 */
#include "game/meta/save_load.h"

#include "runtime/core/log.h"
#include "runtime/store/data_folder.h"
#include "tests/game/meta/store_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace {

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Eight hex digits and the terminating zero fill the nine bytes exactly. The format matches what
// the probe prints and parses, so expected output can be built as plain text.
std::string Hex(float f) {
    char s[9];
    std::snprintf(s, sizeof s, "%08x", Bits(f));
    return s;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Opening the stream empties an existing file first. The stream is a temporary, so it is closed
// and flushed at the end of the statement and a load may follow at once.
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Floats are compared by their bits because == would call -0.0f equal to 0.0f and a NaN unequal to
// itself, and both values occur in the cases below.
void ExpectCurrent(const GamePreferences& p) {
    EXPECT_EQ(SaveLoad::WeaponIndex(), p.weaponIndex);
    EXPECT_EQ(SaveLoad::IsAutoShoot(), p.isAutoShoot);
    EXPECT_EQ(Bits(SaveLoad::TouchpadSensitivity()), Bits(p.touchpadSensitivity));
    EXPECT_EQ(Bits(SaveLoad::TouchpadAimingSensitivity()), Bits(p.touchpadAimingSensitivity));
}

// Values that survive only an exact round trip.
const GamePreferences kOdd{-123456, true, 0.1f, std::numeric_limits<float>::denorm_min()};

using SaveLoadTest = StoreFixture;

// The fixture has already called the setters in this process, so the built-in starting values can
// be seen only in a new one: weapon -1, auto shoot off, 30 and 14.
TEST_F(SaveLoadTest, AFreshProcessWithNoFileHasTheDefaults) {
    const RunResult r = RunProgram({PREFS_PROBE, "load"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "nofile -1 0 " + Hex(30.0f) + " " + Hex(14.0f) + "\n");
}

TEST_F(SaveLoadTest, TheFileIsInTheDataFolder) {
    EXPECT_EQ(SaveLoad::FilePath(), folder.path() + "/gamePreferences.data");
}

TEST_F(SaveLoadTest, PropertiesDoNotTouchTheFile) {
    SetPreferences(kOdd);
    ExpectCurrent(kOdd);
    EXPECT_FALSE(fs::exists(SaveLoad::FilePath()));
    // A missing file is a result of its own, neither Loaded nor Failed, and it must not put the
    // defaults back over values already set.
    EXPECT_EQ(SaveLoad::LoadPlayerPreferences(), SaveLoad::LoadResult::NoFile);
    ExpectCurrent(kOdd);
}

TEST_F(SaveLoadTest, SaveWritesTheRecordAndReplacesTheOldFile) {
    // Filler that the save has to replace as a whole: one byte of it left over would break the
    // comparison with the serialized record.
    WriteAll(SaveLoad::FilePath(), std::vector<std::uint8_t>(500, 0xEE));
    SetPreferences(kOdd);
    ASSERT_TRUE(SaveLoad::SavePlayerPreferences());
    EXPECT_EQ(ReadAll(SaveLoad::FilePath()), kOdd.Serialize());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"gamePreferences.data"}) << "no temporary file left behind";
}

TEST_F(SaveLoadTest, SavedInOneProcessLoadedInAnother) {
    // Besides the odd values, these cover negative zero, the largest float and int, infinity, and
    // a NaN whose lowest bit is set, which shows that the bits themselves are carried.
    const GamePreferences cases[] = {
        kOdd,
        {0, false, -0.0f, std::numeric_limits<float>::max()},
        {std::numeric_limits<int>::max(), true, std::numeric_limits<float>::infinity(),
         std::bit_cast<float>(0x7fc00001u)},
    };
    for (const GamePreferences& p : cases) {
        SetPreferences(p);
        ASSERT_TRUE(SaveLoad::SavePlayerPreferences());
        const RunResult r = RunProgram({PREFS_PROBE, "load"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "loaded " + std::to_string(p.weaponIndex) + " " + (p.isAutoShoot ? "1 " : "0 ") +
                                Hex(p.touchpadSensitivity) + " " + Hex(p.touchpadAimingSensitivity) + "\n");

        // And the other way round.
        SetPreferences(GamePreferences{});
        // With the record back at its defaults and the file gone, the load further down can get
        // these values from nowhere but the file the probe writes.
        fs::remove(SaveLoad::FilePath());
        const RunResult saved =
            RunProgram({PREFS_PROBE, "save", std::to_string(p.weaponIndex), p.isAutoShoot ? "1" : "0",
                        Hex(p.touchpadSensitivity), Hex(p.touchpadAimingSensitivity)});
        ASSERT_EQ(saved.status, 0) << saved.output;
        ASSERT_EQ(SaveLoad::LoadPlayerPreferences(), SaveLoad::LoadResult::Loaded);
        ExpectCurrent(p);
    }
}

TEST_F(SaveLoadTest, AFailedSaveIsLoggedAndKeepsTheRecord) {
    // A folder with something in it stands at the file's path. A file cannot be renamed over it,
    // so the save has to fail, and the last check shows that its content was not cleared away.
    fs::create_directories(SaveLoad::FilePath() + "/in the way");
    SetPreferences(kOdd);
    rt::LogCapture cap;
    EXPECT_FALSE(SaveLoad::SavePlayerPreferences());
    EXPECT_EQ(cap.countContaining("SaveLoad: cannot save " + SaveLoad::FilePath() + ": "), 1);
    ExpectCurrent(kOdd);
    EXPECT_TRUE(fs::is_directory(SaveLoad::FilePath() + "/in the way"));
}

// ---- files that must be refused, leaving the current record as it was ----

struct BadFile {
    // Becomes the end of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string error;  // a part of the logged reason
};

// GoogleTest finds this by its name and uses it to print the parameter; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const BadFile& f, std::ostream* os) { *os << f.name; }

std::vector<std::uint8_t> WithRecord(const rt::store::nrbf::ClassRecord& r) {
    return rt::store::nrbf::write(r);
}

std::vector<BadFile> BadFiles() {
    namespace nrbf = rt::store::nrbf;
    const std::vector<std::uint8_t> good = GamePreferences{}.Serialize();
    std::vector<BadFile> files;

    // Hands out a new default record for each case, so that a case differs from a good file in one
    // respect and its refusal can have no other cause.
    auto record = [] { return GamePreferences{}.ToRecord(); };
    nrbf::ClassRecord other = record();
    other.className = "Ardentfall.OtherPreferences";
    files.push_back({"AnotherClass", WithRecord(other),
                     "it holds a Ardentfall.OtherPreferences, not a Ardentfall.GamePreferences"});
    nrbf::ClassRecord noNamespace = record();
    noNamespace.className = "GamePreferences";
    files.push_back({"ClassWithoutNamespace", WithRecord(noNamespace), "it holds a GamePreferences"});

    nrbf::ClassRecord fewer = record();
    fewer.members.pop_back();
    files.push_back({"ThreeMembers", WithRecord(fewer), "has 3 members, not 4"});
    nrbf::ClassRecord more = record();
    more.members.push_back({"extra", std::int32_t{1}});
    files.push_back({"FiveMembers", WithRecord(more), "has 5 members, not 4"});
    nrbf::ClassRecord wider = record();
    // The value is still the default -1; the wider type alone must cause the refusal.
    wider.members[0].value = std::int64_t{-1};
    files.push_back({"WeaponIndexAsInt64", WithRecord(wider),
                     "member 0 is weaponIndex (Int64), not weaponIndex (Int32)"});
    nrbf::ClassRecord doubled = record();
    doubled.members[2].value = 30.0;
    files.push_back({"SensitivityAsDouble", WithRecord(doubled), "member 2 is touchpadSensitivity (Double)"});
    nrbf::ClassRecord swapped = record();
    // Both members are Single, so a check of types alone would accept the swap and exchange the
    // two sensitivities. The names have to be compared in order too.
    std::swap(swapped.members[2], swapped.members[3]);
    files.push_back({"MembersSwapped", WithRecord(swapped),
                     "member 2 is touchpadAimingSensitivity (Single), not touchpadSensitivity"});
    nrbf::ClassRecord renamed = record();
    renamed.members[1].name = "IsAutoShoot";
    files.push_back({"MemberRenamed", WithRecord(renamed), "member 1 is IsAutoShoot (Boolean)"});

    std::vector<std::uint8_t> badType = good;
    // The header record before it takes 17 bytes, 0 to 16.
    badType[17] = 0x07;  // the library record's type byte
    files.push_back(
        {"WrongRecordType", badType, "record type 7 at byte 17 where the library record was expected"});
    std::vector<std::uint8_t> absurd = good;
    // The type byte at 17 and a four-byte id come before the length, which puts it at 22. The high
    // bit of 0xF0 says that the length goes on in the next byte, so the reader gets a number far
    // beyond the file.
    absurd[22] = 0xF0;  // library name length
    files.push_back({"AbsurdLength", absurd, "of the library name at byte 22 runs past the end"});
    // 65537 bytes, one more than the limit, so the size must be what the log names and not the
    // zeros inside.
    files.push_back({"TooLarge", std::vector<std::uint8_t>(64 * 1024 + 1, 0), "is larger than 65536"});
    return files;
}

// The record is set to values unlike those in the bad files, so a load that copied some members
// before refusing would show. The capture starts after that and must hold exactly one record, an
// error that names the path and the reason.
void ExpectRefused(const BadFile& file) {
    WriteAll(SaveLoad::FilePath(), file.bytes);
    SetPreferences(kOdd);
    rt::LogCapture cap;
    EXPECT_EQ(SaveLoad::LoadPlayerPreferences(), SaveLoad::LoadResult::Failed);
    ExpectCurrent(kOdd);
    ASSERT_EQ(cap.records().size(), 1u);
    const std::string& text = cap.records()[0].text;
    EXPECT_EQ(cap.records()[0].level, rt::LogLevel::Error);
    EXPECT_EQ(text.rfind("SaveLoad: cannot load " + SaveLoad::FilePath() + ": ", 0), 0u) << text;
    EXPECT_NE(text.find(file.error), std::string::npos) << text;
}

class SaveLoadBadFileTest : public StoreFixture, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SaveLoadBadFileTest, IsRefusedAndTheRecordStays) { ExpectRefused(GetParam()); }

// Cut at every byte, and so at every record boundary. The reason varies with the place (a missing
// field, a length running past the end, a member count that cannot fit).
TEST_F(SaveLoadTest, EveryTruncatedFileIsRefusedAndTheRecordStays) {
    const std::vector<std::uint8_t> good = GamePreferences{}.Serialize();
    // Starts with an empty file and ends with one that lacks just its last byte; the complete file
    // is left out because it would load.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
        ExpectRefused({"", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)}, ""});
    }
}

INSTANTIATE_TEST_SUITE_P(SaveLoad, SaveLoadBadFileTest, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return info.param.name; });

TEST_F(SaveLoadTest, AFolderInPlaceOfTheFileIsRefused) {
    // Something does exist at the path here, so the result must be Failed and not NoFile.
    fs::create_directories(SaveLoad::FilePath());
    SetPreferences(kOdd);
    rt::LogCapture cap;
    EXPECT_EQ(SaveLoad::LoadPlayerPreferences(), SaveLoad::LoadResult::Failed);
    ExpectCurrent(kOdd);
    EXPECT_EQ(cap.count("SaveLoad: cannot load " + SaveLoad::FilePath() + ": not a regular file"), 1);
}

}  // namespace
