// The preferences file against the real .NET binary serializer (mono's): a small C# program
// compiled at test time writes and reads the same class in a library of the same name.

#include "game/meta/save_load.h"
#include "tests/game/meta/store_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// BinaryFormatter records the library's full name, the class name and the field names in its
// output, so the assembly version, namespace and members here must match what GamePreferences
// writes. Floats travel as eight hex digits of their bits, so no decimal rounding can alter them
// on the command line.
constexpr const char* kProgram = R"cs(
using System;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization.Formatters.Binary;

[assembly: AssemblyVersion("1.0.0.0")]

namespace Ardentfall {

[Serializable]
public class GamePreferences {
    public int weaponIndex = -1;
    public bool isAutoShoot = false;
    public float touchpadSensitivity = 30f;
    public float touchpadAimingSensitivity = 14f;
}

public static class Probe {
    static float FromBits(string hex) {
        return BitConverter.ToSingle(BitConverter.GetBytes(uint.Parse(hex, NumberStyles.HexNumber)), 0);
    }
    static string Bits(float f) { return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0).ToString("x8"); }

    // write PATH WEAPON AUTO BITS BITS: prints the library name; read PATH: prints the values.
    public static int Main(string[] args) {
        var formatter = new BinaryFormatter();
        if (args[0] == "write") {
            var p = new GamePreferences();
            p.weaponIndex = int.Parse(args[2]);
            p.isAutoShoot = args[3] == "1";
            p.touchpadSensitivity = FromBits(args[4]);
            p.touchpadAimingSensitivity = FromBits(args[5]);
            using (var f = File.Create(args[1])) formatter.Serialize(f, p);
            Console.WriteLine(typeof(GamePreferences).Assembly.FullName);
            return 0;
        }
        using (var f = File.OpenRead(args[1])) {
            var p = (GamePreferences)formatter.Deserialize(f);
            Console.WriteLine("{0} {1} {2} {3}", p.weaponIndex, p.isAutoShoot ? 1 : 0,
                              Bits(p.touchpadSensitivity), Bits(p.touchpadAimingSensitivity));
        }
        return 0;
    }
}

}
)cs";

// Looks through PATH as a shell does, with an empty entry meaning the current directory:
// "/usr/bin::/bin" tries /usr/bin, then ".", then /bin. An unset PATH or a program that is not
// found gives an empty string, which SetUp takes as not installed.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Gives the same text as Bits in the C# program: 1.0f becomes 3f800000. The buffer holds eight
// digits and the closing zero.
std::string Hex(float f) {
    char s[9];
    std::snprintf(s, sizeof s, "%08x", std::bit_cast<std::uint32_t>(f));
    return s;
}

// A file that cannot be opened gives an empty vector, so the byte comparison fails instead of
// throwing.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The values are ones that a decimal or careless round trip would lose: 0.1 and a third have no
// exact binary form, -0.0 differs from 0.0 in its sign bit alone, and the smallest denormal has
// the bits 00000001.
const GamePreferences kCases[] = {
    {},
    {7, true, 0.1f, 1.0f / 3.0f},
    {-1000000, false, -0.0f, std::numeric_limits<float>::denorm_min()},
    {std::numeric_limits<int>::min(), true, std::numeric_limits<float>::infinity(),
     std::numeric_limits<float>::max()},
};

class MonoInterop : public StoreFixture {
protected:
    // Runs before each test, so the program is compiled anew each time. A skip or a failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        StoreFixture::SetUp();
        mono = FindInPath("mono");
        const std::string mcs = FindInPath("mcs");
        if (mono.empty() || mcs.empty()) {
            GTEST_SKIP()
                << "mono is not installed, so the preferences file was not checked against the .NET "
                   "serializer: install the Debian packages mono-mcs and mono-runtime (scripts/setup)";
        }
        // The stream is a temporary, closed at the end of this statement, so the source is fully
        // on disk before the compiler opens it.
        std::ofstream(build / "prefs.cs") << kProgram;
        // The assembly is named after its file, which makes the library "Ardentfall, Version=1.0.0.0, ...".
        const RunResult r =
            RunProgram({mcs, "-nologo", "-out:" + (build / "Ardentfall.exe"), build / "prefs.cs"});
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // Puts the runtime and the program in front, so that the first argument given here arrives in
    // Main as args[0], the mode.
    RunResult Mono(std::vector<std::string> args) {
        args.insert(args.begin(), {mono, build / "Ardentfall.exe"});
        return RunProgram(args);
    }

    TempFolder build;
    std::string mono;
};

TEST_F(MonoInterop, WeLoadWhatDotNetWritesAndWriteTheSameBytes) {
    for (const GamePreferences& p : kCases) {
        SCOPED_TRACE(std::to_string(p.weaponIndex));
        // The C# side writes straight to the path the game loads from, so the same file serves the
        // byte comparison and the load below.
        const RunResult r =
            Mono({"write", SaveLoad::FilePath(), std::to_string(p.weaponIndex), p.isAutoShoot ? "1" : "0",
                  Hex(p.touchpadSensitivity), Hex(p.touchpadAimingSensitivity)});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, std::string(GamePreferences::LibraryName) + "\n");
        EXPECT_EQ(ReadAll(SaveLoad::FilePath()), p.Serialize());

        // Overwrites the values in memory first, so a load that reports success without setting
        // the fields is caught.
        SetPreferences(GamePreferences{1, false, 2.0f, 3.0f});
        ASSERT_EQ(SaveLoad::LoadPlayerPreferences(), SaveLoad::LoadResult::Loaded);
        EXPECT_EQ(SaveLoad::WeaponIndex(), p.weaponIndex);
        EXPECT_EQ(SaveLoad::IsAutoShoot(), p.isAutoShoot);
        // Compared as bits because -0.0f == 0.0f holds, and a lost sign would pass unnoticed.
        EXPECT_EQ(Hex(SaveLoad::TouchpadSensitivity()), Hex(p.touchpadSensitivity));
        EXPECT_EQ(Hex(SaveLoad::TouchpadAimingSensitivity()), Hex(p.touchpadAimingSensitivity));
    }
}

TEST_F(MonoInterop, DotNetLoadsWhatWeWrite) {
    for (const GamePreferences& p : kCases) {
        SetPreferences(p);
        ASSERT_TRUE(SaveLoad::SavePlayerPreferences());
        const RunResult r = Mono({"read", SaveLoad::FilePath()});
        ASSERT_EQ(r.status, 0) << r.output;
        // For the second case the line reads "7 1 3dcccccd 3eaaaaab".
        EXPECT_EQ(r.output, std::to_string(p.weaponIndex) + (p.isAutoShoot ? " 1 " : " 0 ") +
                                Hex(p.touchpadSensitivity) + " " + Hex(p.touchpadAimingSensitivity) + "\n");
    }
}

}  // namespace
