/*
 * Keeps the coin balance between 0 and the largest int: writes are clamped, and a negative stored
 * value reads as 0.
 */
#include "game/meta/coins.h"

#include "game/meta/pref_keys.h"
#include "runtime/core/log.h"
#include "runtime/store/settings.h"

#include <algorithm>
#include <limits>

using rt::store::Settings;

int StoredCoins::Read(std::string_view reader) {
    const int stored = StoredInt::Read(PrefKeys::MONEY_KEY, 0, reader);
    if (stored >= 0) return stored;
    rt::log::error("{}: the stored coin balance {} is below zero; 0 is used", reader, stored);
    return 0;
}

void StoredCoins::Write(std::int64_t value) {
    const std::int64_t clamped = std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max());
    Settings::setInt(PrefKeys::MONEY_KEY, int(clamped));
}

int StoredCoins::Add(std::int64_t delta, std::string_view reader) {
    // The sum is formed in 64 bits, so a result outside the int range is clamped instead of
    // wrapping: 50 with -80 stores 0, and 2147483647 with 1 stays 2147483647.
    const std::int64_t next = std::clamp<std::int64_t>(std::int64_t(Read(reader)) + delta, 0,
                                                       std::numeric_limits<int>::max());
    Settings::setInt(PrefKeys::MONEY_KEY, int(next));
    return int(next);
}
