#pragma once
// The stored settings: a process-wide store of typed ints, floats and strings by key, kept in an
// SQLite file in the persistent data folder. It opens itself on first use, waiting a few seconds
// for another process that holds the file. Failures are logged and the game carries on:
// - a file that can be read but not written (read-only folder or file, full disk) is opened for
//   reading, so saved values still read; each write tries to open it for writing again;
// - a damaged file is set aside beside it as settings.sqlite3.damaged-<UTC time>, and a new file
//   starts with every key that could still be read;
// - with no file at all, reads give the defaults and writes are dropped.
//
// Every write is its own transaction and is in the file when the call returns, so a value
// survives the process being killed right afterwards; writes made inside writeTogether() reach
// the file together or not at all. Game-thread only.

#include <functional>
#include <string>
#include <string_view>

namespace rt::store {

enum class Durability {
    // Write-ahead log, synced at checkpoints: survives the process dying at any moment; a power
    // cut may lose the last writes but never corrupts the file. The default.
    Normal,
    // Also syncs on every write, so a power cut loses nothing.
    Full,
    // No journal on disk and no syncing, for measuring the cost of the others only: a crash in
    // mid-write may corrupt the file.
    Unsafe,
};

class Settings {
public:
    // A missing key, or one holding another type, reads as `fallback`.
    static int getInt(std::string_view key, int fallback = 0);
    static float getFloat(std::string_view key, float fallback = 0.0f);
    static std::string getString(std::string_view key, std::string_view fallback = {});

    // A key holds one value: setting it with another type replaces the old value.
    static void setInt(std::string_view key, int value);
    static void setFloat(std::string_view key, float value);
    static void setString(std::string_view key, std::string_view value);

    // Runs `writes` as one transaction: after a crash at any moment the file holds either all of
    // its writes or none. A write that fails inside it undoes the others, which is logged; reads
    // inside it see its own writes. Nested calls join the outer one. False when nothing was
    // stored.
    static bool writeTogether(const std::function<void()>& writes);

    static bool hasKey(std::string_view key);
    static void deleteKey(std::string_view key);
    static void deleteAll();

    // Closes the store; the next call opens it again, in `folder` (the data folder when empty)
    // with the given durability. Tests and benchmarks use it to work on their own folders.
    static void reopen(std::string folder = {}, Durability durability = Durability::Normal);
    // Closes the store; the next call opens it again where it was.
    static void close();

    // The database file in `folder`.
    static std::string fileIn(const std::string& folder);
};

}  // namespace rt::store
