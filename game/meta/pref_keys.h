#pragma once
// The fixed keys of the stored settings, the first-run set-up of progress and coins, and the
// texts booleans are stored as.
//
// The coin balance is never cached: read and change MONEY_KEY in the store every time.

#include <optional>
#include <string_view>

class PrefKeys {
public:
    static constexpr std::string_view MY_LEVEL_KEY = "dajh33k3hd89a";
    static constexpr std::string_view WORLD_KEY = "sdasdwkj229c";
    static constexpr std::string_view LEVEL_KEY = "asdasgsdg33";
    static constexpr std::string_view LEVEL_LOCAL_KEY = "as3sf43f32";
    static constexpr std::string_view WEAPON_KEY = "currentweapon";
    static constexpr std::string_view OUTFIT_KEY = "asdasnk228c3";
    static constexpr std::string_view VOLUME_KEY = "sdaskjdlov2s";
    static constexpr std::string_view MUTE_KEY = "fafsaf33ada";
    static constexpr std::string_view MUTE_SFX_KEY = "fafsawf33asdada";
    static constexpr std::string_view QUaliTY_KEY = "SDAJK1NK3";
    static constexpr std::string_view MONEY_KEY = "jdao233c3983dc";
    static constexpr std::string_view ROOM_SIZE_KEY = "sad3d38calkca";

    // First run only (WORLD_KEY is the marker): progress at the start, no weapon or outfit
    // chosen, 1000 coins.
    static void InitKeys();
};

// Booleans in the stored settings are texts: the unlock flags are written as "true"/"false",
// the mute flags as the platform writes booleans, "True"/"False". Readers accept either.
struct StoredBool {
    static constexpr std::string_view Literal(bool value) { return value ? "true" : "false"; }
    static constexpr std::string_view Platform(bool value) { return value ? "True" : "False"; }

    // "true" or "false" in any letter case with surrounding white space; anything else is a
    // format error and gives no value.
    static std::optional<bool> Parse(std::string_view text);
};

struct StoredInt {
    // The int stored under `key`, or `fallback` when there is none. A value of another kind (a
    // text where a number belongs) also gives `fallback`, and `reader` logs that it did.
    static int Read(std::string_view key, int fallback, std::string_view reader);
};
