// Feeds arbitrary bytes to the MS-NRBF reader and the preferences decoder. Whatever the reader
// accepts must survive a write and a second read unchanged.

#include "game/meta/game_preferences.h"
#include "runtime/store/nrbf.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {
volatile std::size_t sink;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace nrbf = rt::store::nrbf;
    const std::span<const std::uint8_t> bytes(data, size);

    const nrbf::ReadResult r = nrbf::read(bytes);
    if (r.record) {
        const std::vector<std::uint8_t> once = nrbf::write(*r.record);
        const nrbf::ReadResult again = nrbf::read(once);
        if (!again.record || nrbf::write(*again.record) != once) __builtin_trap();
        sink = r.record->members.size();
    } else {
        sink = r.error.size();
    }

    std::string error;
    if (const auto prefs = GamePreferences::Deserialize(bytes, error)) {
        sink = static_cast<std::size_t>(prefs->weaponIndex);
        if (prefs->Serialize().size() != GamePreferences{}.Serialize().size()) __builtin_trap();
    } else {
        sink = error.size();
    }
    return 0;
}
