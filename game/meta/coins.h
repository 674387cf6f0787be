#pragma once
// The coin balance, read and written straight in the stored settings under MONEY_KEY every
// time: nothing here caches it. A stored value that is not a balance (a text, a negative number)
// is logged by the reader and reads as 0 coins, and the next change writes a good value over it.

#include <cstdint>
#include <string_view>

struct StoredCoins {
    // The balance now; `reader` names who asks, for the log.
    static int Read(std::string_view reader);
    // Stores `value` (clamped to 0 .. the largest int).
    static void Write(std::int64_t value);
    // Reads, adds `delta` and writes back; the new balance.
    static int Add(std::int64_t delta, std::string_view reader);
};
