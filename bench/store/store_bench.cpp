// Cost of the stored settings' durability and of saving the preferences file.
//   Settings/Write and /Read with the chosen durability (Normal: WAL, synced at checkpoints),
//   with Full (synced on every write) and with SQLite's fastest unsafe setting (journal in
//   memory, no syncing) as the baseline.
//   Preferences/Save (temporary file, fsync, rename) against a plain overwrite of the file.
// Runs in a fresh folder under the current one, so it measures the disk the build is on; set
// ARDENTFALL_BENCH_DIR to measure another.

#include "game/meta/save_load.h"
#include "runtime/store/settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using rt::store::Durability;
using rt::store::Settings;

namespace {

class BenchFolder {
public:
    BenchFolder() {
        const char* base = std::getenv("ARDENTFALL_BENCH_DIR");
        std::string pattern = std::string(base ? base : ".") + "/store-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void SettingsWrite(benchmark::State& state, Durability durability) {
    BenchFolder folder;
    Settings::reopen(folder.path(), durability);
    int i = 0;
    for (auto _ : state) Settings::setInt("jdao233c3983dc", ++i);
    Settings::close();
}

void SettingsRead(benchmark::State& state, Durability durability) {
    BenchFolder folder;
    Settings::reopen(folder.path(), durability);
    for (int k = 0; k < 50; ++k) Settings::setInt("key" + std::to_string(k), k);
    Settings::setInt("jdao233c3983dc", 1000);
    for (auto _ : state) benchmark::DoNotOptimize(Settings::getInt("jdao233c3983dc"));
    Settings::close();
}

BENCHMARK_CAPTURE(SettingsWrite, Normal, Durability::Normal);
BENCHMARK_CAPTURE(SettingsWrite, Full, Durability::Full);
BENCHMARK_CAPTURE(SettingsWrite, Unsafe, Durability::Unsafe);
BENCHMARK_CAPTURE(SettingsRead, Normal, Durability::Normal);
BENCHMARK_CAPTURE(SettingsRead, Full, Durability::Full);
BENCHMARK_CAPTURE(SettingsRead, Unsafe, Durability::Unsafe);

void PreferencesSave(benchmark::State& state) {
    BenchFolder folder;
    setenv("ARDENTFALL_DATA_DIR", folder.path().c_str(), 1);
    for (auto _ : state) {
        SaveLoad::SetWeaponIndex(SaveLoad::WeaponIndex() + 1);
        if (!SaveLoad::SavePlayerPreferences()) state.SkipWithError("save failed");
    }
    unsetenv("ARDENTFALL_DATA_DIR");
}
BENCHMARK(PreferencesSave);

// The baseline: truncate and write the file in place, with no syncing.
void PreferencesOverwriteInPlace(benchmark::State& state) {
    BenchFolder folder;
    const std::string path = folder.path() + "/gamePreferences.data";
    GamePreferences p;
    for (auto _ : state) {
        ++p.weaponIndex;
        const std::vector<std::uint8_t> bytes = p.Serialize();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}
BENCHMARK(PreferencesOverwriteInPlace);

}  // namespace
