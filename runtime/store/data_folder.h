#pragma once
// The persistent data folder: where the stored settings and the game's own files live.
// It is $ARDENTFALL_DATA_DIR when set, else $XDG_DATA_HOME/Ardentfall, else
// ~/.local/share/Ardentfall.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rt::store {

// The folder's path without a trailing slash (so callers can append "/name"). Created, with its
// parents, when missing; a failure to create it is logged and the path is still returned, so the
// file operations below then fail and log in their turn.
std::string dataFolder();

struct FileResult {
    bool ok = false;
    std::string error;  // set when !ok
};

bool fileExists(const std::string& path);

// Opens an existing regular file and reads it whole. Fails (without reading) when it is larger
// than `maxBytes` or is not a regular file (a FIFO, a folder, a device), without blocking.
struct FileContents {
    std::optional<std::vector<std::uint8_t>> bytes;  // set on success
    std::string error;
};
FileContents readFile(const std::string& path, std::size_t maxBytes);

// Creates the file or replaces the old one so that at every moment the path holds either the
// whole old content or the whole new one: the bytes go to a temporary file beside it, are flushed
// to the disk, and the temporary file is renamed over the old one.
FileResult replaceFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace rt::store
