/*
 * Writes the starting progress and converts stored settings into typed values. Both readers cope
 * with malformed content: Parse returns no value, and Read logs the key and gives the fallback.
 */
#include "game/meta/pref_keys.h"

#include "runtime/core/log.h"
#include "runtime/store/settings.h"

#include <cctype>
#include <limits>

using rt::store::Settings;

void PrefKeys::InitKeys() {
    if (Settings::hasKey(WORLD_KEY)) return;
    Settings::setInt(MY_LEVEL_KEY, 1);
    Settings::setInt(WORLD_KEY, 0);
    Settings::setInt(LEVEL_KEY, 0);
    Settings::setInt(LEVEL_LOCAL_KEY, 0);
    Settings::setInt(WEAPON_KEY, 0);
    Settings::setInt(OUTFIT_KEY, 0);
    Settings::setInt(MONEY_KEY, 1000);
}

std::optional<bool> StoredBool::Parse(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    const auto equalsIgnoringCase = [text](std::string_view word) {
        // Equal lengths are required first, which also keeps text[i] within bounds below.
        if (text.size() != word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            // Only the stored text is lowered, so the word passed in must already be lower case.
            if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
        }
        return true;
    };
    if (equalsIgnoringCase("true")) return true;
    if (equalsIgnoringCase("false")) return false;
    return std::nullopt;
}

int StoredInt::Read(std::string_view key, int fallback, std::string_view reader) {
    if (!Settings::hasKey(key)) return fallback;
    // Two different fallbacks both coming back means the stored value is not an int.
    constexpr int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    const int value = Settings::getInt(key, low);
    // A stored 7 returns at once. A stored int minimum equals the first fallback, but the second
    // read gives the minimum again and not the maximum, so it is accepted as real. A text yields
    // minimum, then maximum, and falls through to the log.
    if (value != low || Settings::getInt(key, high) != high) return value;
    rt::log::error("{}: the stored setting {} is not a number; {} is used", reader, key, fallback);
    return fallback;
}
