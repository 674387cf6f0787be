/*
 * Moves the game preferences between memory and one file in the data folder. Loading runs from
 * existence check to size-limited read to parsing, and saving serializes the preferences held in
 * memory and replaces the file.
 */
#include "game/meta/save_load.h"

#include "runtime/core/log.h"
#include "runtime/store/data_folder.h"

namespace {

// The file is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

}  // namespace

std::string SaveLoad::FilePath() { return rt::store::dataFolder() + std::string(FileName); }

SaveLoad::LoadResult SaveLoad::LoadPlayerPreferences() {
    const std::string path = FilePath();
    // A missing file gets its own result and no log line, so callers can tell a first run from a
    // failed load.
    if (!rt::store::fileExists(path)) return LoadResult::NoFile;
    rt::store::FileContents file = rt::store::readFile(path, kMaxFileBytes);
    if (!file.bytes) {
        rt::log::error("SaveLoad: cannot load {}: {}", path, file.error);
        return LoadResult::Failed;
    }
    std::string error;
    std::optional<GamePreferences> loaded = GamePreferences::Deserialize(*file.bytes, error);
    if (!loaded) {
        rt::log::error("SaveLoad: cannot load {}: {}", path, error);
        return LoadResult::Failed;
    }
    // Reached only after a complete parse, so a failed load leaves the preferences in memory as
    // they were.
    _gamePreferences = *loaded;
    return LoadResult::Loaded;
}

bool SaveLoad::SavePlayerPreferences() {
    const std::string path = FilePath();
    const rt::store::FileResult r = rt::store::replaceFile(path, _gamePreferences.Serialize());
    if (!r.ok) rt::log::error("SaveLoad: cannot save {}: {}", path, r.error);
    return r.ok;
}
