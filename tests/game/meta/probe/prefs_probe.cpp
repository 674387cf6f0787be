// Loads or saves the preferences file in $ARDENTFALL_DATA_DIR, for the tests that need a fresh
// process on one side of a round trip.
//   prefs_probe load                       prints "<result> <weapon> <auto> <bits> <bits>"
//   prefs_probe save <weapon> <auto> <bits> <bits>
// Floats travel as the hex of their bits so nothing is lost in printing.

#include "game/meta/save_load.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "load") == 0) {
        const SaveLoad::LoadResult r = SaveLoad::LoadPlayerPreferences();
        const char* result = r == SaveLoad::LoadResult::Loaded   ? "loaded"
                             : r == SaveLoad::LoadResult::NoFile ? "nofile"
                                                                 : "failed";
        std::printf("%s %d %d %08x %08x\n", result, SaveLoad::WeaponIndex(), SaveLoad::IsAutoShoot() ? 1 : 0,
                    std::bit_cast<std::uint32_t>(SaveLoad::TouchpadSensitivity()),
                    std::bit_cast<std::uint32_t>(SaveLoad::TouchpadAimingSensitivity()));
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[1], "save") == 0) {
        SaveLoad::SetWeaponIndex(std::atoi(argv[2]));
        SaveLoad::SetIsAutoShoot(std::atoi(argv[3]) != 0);
        SaveLoad::SetTouchpadSensitivity(
            std::bit_cast<float>(static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 16))));
        SaveLoad::SetTouchpadAimingSensitivity(
            std::bit_cast<float>(static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16))));
        return SaveLoad::SavePlayerPreferences() ? 0 : 1;
    }
    std::fprintf(stderr, "usage: prefs_probe load | save WEAPON AUTO BITS BITS\n");
    return 2;
}
