#pragma once
// The holder of the current preferences record and its file "/gamePreferences.data" in the
// persistent data folder. The properties change the record in memory only; the file is read and
// written only by LoadPlayerPreferences and SavePlayerPreferences.

#include "game/meta/game_preferences.h"

#include <string>
#include <string_view>

class SaveLoad {
public:
    static int WeaponIndex() { return _gamePreferences.weaponIndex; }
    static void SetWeaponIndex(int value) { _gamePreferences.weaponIndex = value; }
    static float TouchpadSensitivity() { return _gamePreferences.touchpadSensitivity; }
    static void SetTouchpadSensitivity(float value) { _gamePreferences.touchpadSensitivity = value; }
    static float TouchpadAimingSensitivity() { return _gamePreferences.touchpadAimingSensitivity; }
    static void SetTouchpadAimingSensitivity(float value) {
        _gamePreferences.touchpadAimingSensitivity = value;
    }
    static bool IsAutoShoot() { return _gamePreferences.isAutoShoot; }
    static void SetIsAutoShoot(bool value) { _gamePreferences.isAutoShoot = value; }

    enum class LoadResult { Loaded, NoFile, Failed };
    // Replaces the current record with the file's. With no file nothing changes; a file that
    // cannot be read or holds something else is logged and the current record stays.
    static LoadResult LoadPlayerPreferences();
    // Writes the current record, replacing the old file only once the new one is complete on
    // disk. A failure is logged and leaves the old file as it was.
    static bool SavePlayerPreferences();

    static constexpr std::string_view FileName = "/gamePreferences.data";
    static std::string FilePath();

private:
    static inline GamePreferences _gamePreferences{};
};
