#include "runtime/store/settings.h"

#include "runtime/core/log.h"
#include "runtime/store/data_folder.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

// Sections: the connection and its statements; opening (read-write, damaged files, read-only);
// the process-wide store; the public calls.

namespace rt::store {

namespace {

// Values keep their SQLite storage class (the column has no type affinity), which is how a read
// tells an int from a float from a string.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";

// How long an open or a write waits for another process (a second game, a test) to let go of the
// file before it gives up.
constexpr std::chrono::milliseconds kBusyWait{5000};

enum Statement { Select, Upsert, Has, Delete, DeleteAll, Count };

constexpr const char* kSql[Count] = {
    "SELECT value FROM settings WHERE key = ?1",
    ("INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
     "excluded.value"),
    "SELECT 1 FROM settings WHERE key = ?1",
    "DELETE FROM settings WHERE key = ?1",
    "DELETE FROM settings",
};

bool isDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }
bool isBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// ---- the connection and its statements ----

class Connection {
public:
    Connection() = default;
    ~Connection() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open(const std::string& filename, int flags, std::string& failure) {
        if (sqlite3_open_v2(filename.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            failure = db_ ? sqlite3_errmsg(db_) : "out of memory";
            return false;
        }
        sqlite3_busy_timeout(db_, static_cast<int>(kBusyWait.count()));
        readOnly_ = (flags & SQLITE_OPEN_READWRITE) == 0;
        return true;
    }

    // The busy handler is not called where waiting could deadlock (two connections both wanting
    // to turn a new file into WAL mode), so such an answer is retried here for the same time.
    bool exec(const char* sql, std::string& failure) {
        const auto giveUp = std::chrono::steady_clock::now() + kBusyWait;
        for (;;) {
            char* err = nullptr;
            const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
            if (rc == SQLITE_OK) return true;
            const std::string message = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            if (!isBusy(rc) || std::chrono::steady_clock::now() >= giveUp) {
                failure = message;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    bool prepareAll(std::string& failure) {
        for (int i = 0; i < Count; ++i) {
            if (sqlite3_prepare_v3(db_, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr) !=
                SQLITE_OK) {
                failure = sqlite3_errmsg(db_);
                return false;
            }
        }
        return true;
    }

    // The statement reset and with `key` bound as its first parameter (when it has one).
    sqlite3_stmt* prepare(Statement which, std::string_view key) {
        sqlite3_stmt* s = statements_[which];
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        // An empty view may have a null pointer, which SQLite would bind as NULL.
        if (which != DeleteAll) {
            sqlite3_bind_text(s, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()),
                              SQLITE_TRANSIENT);
        }
        return s;
    }

    sqlite3* db() const { return db_; }
    bool readOnly() const { return readOnly_; }
    const char* message() const { return sqlite3_errmsg(db_); }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[Count] = {};
    bool readOnly_ = false;
};

// ---- opening ----

// A key and its value as stored, carried from a damaged file into a new one.
struct Row {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0.0;
    std::string bytes;  // text or blob
};

Row rowOf(sqlite3_stmt* s, int column) {
    Row r;
    r.type = sqlite3_column_type(s, column);
    if (r.type == SQLITE_INTEGER) r.integer = sqlite3_column_int64(s, column);
    if (r.type == SQLITE_FLOAT) r.real = sqlite3_column_double(s, column);
    if (r.type == SQLITE_TEXT || r.type == SQLITE_BLOB) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s, column));
        r.bytes.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
    }
    return r;
}

void bindRow(sqlite3_stmt* s, int parameter, const Row& r) {
    switch (r.type) {
        case SQLITE_INTEGER:
            sqlite3_bind_int64(s, parameter, r.integer);
            break;
        case SQLITE_FLOAT:
            sqlite3_bind_double(s, parameter, r.real);
            break;
        case SQLITE_TEXT:
            sqlite3_bind_text(s, parameter, r.bytes.data(), static_cast<int>(r.bytes.size()), SQLITE_TRANSIENT);
            break;
        case SQLITE_BLOB:
            sqlite3_bind_blob(s, parameter, r.bytes.data(), static_cast<int>(r.bytes.size()), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_bind_null(s, parameter);
    }
}

// What PRAGMA quick_check found wrong, empty when the file is sound. False when the check itself
// could not run for another reason (the file cannot be read, another process holds it).
bool findDamage(Connection& c, std::string& damage, std::string& failure) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(c.db(), "PRAGMA quick_check(4)", -1, &s, nullptr);
    std::string found;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) break;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const std::string line = text ? text : "";
        if (line != "ok") found += (found.empty() ? "" : "; ") + line;
    }
    if (rc != SQLITE_DONE) found = sqlite3_errmsg(c.db());
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE && !isDamage(rc)) {
        failure = found;
        return false;
    }
    damage = found;
    return true;
}

// Reads every key it can: forwards until the first unreadable page, then backwards from the end
// to the same place. One damaged page then costs only the keys on it. Returns what was lost.
std::string readWhatCanBeRead(Connection& c, std::map<std::string, Row>& rows) {
    std::string stoppedAfter, stoppedBefore;
    bool forwardsStopped = false, backwardsStopped = false, anyForwards = false, anyBackwards = false;
    for (const bool forwards : {true, false}) {
        if (!forwards && !forwardsStopped) break;
        sqlite3_stmt* s = nullptr;
        const char* sql = forwards ? "SELECT key, value FROM settings ORDER BY key"
                                   : "SELECT key, value FROM settings ORDER BY key DESC";
        int rc = sqlite3_prepare_v2(c.db(), sql, -1, &s, nullptr);
        std::string last;
        bool any = false;
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) break;
            const auto* k = static_cast<const char*>(sqlite3_column_blob(s, 0));
            last.assign(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
            rows[last] = rowOf(s, 1);
            any = true;
        }
        sqlite3_finalize(s);
        (forwards ? forwardsStopped : backwardsStopped) = rc != SQLITE_DONE;
        (forwards ? anyForwards : anyBackwards) = any;
        (forwards ? stoppedAfter : stoppedBefore) = last;
    }
    if (!forwardsStopped) return "no key was lost";
    if (!anyForwards && !anyBackwards) return "no key could be read";
    if (!anyForwards) return "the keys before \"" + stoppedBefore + "\" were lost";
    if (!anyBackwards) return "the keys after \"" + stoppedAfter + "\" were lost";
    return "the keys after \"" + stoppedAfter + "\" and before \"" + stoppedBefore + "\" were lost";
}

// A name beside `path` that is not taken yet, saying when the file was set aside.
std::string asideName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string name = path + ".damaged-" + stamp;
    for (int n = 2; fileExists(name); ++n) name = path + ".damaged-" + stamp + "-" + std::to_string(n);
    return name;
}

std::string errnoText() { return std::error_code(errno, std::generic_category()).message(); }

// Moves the damaged file out of the way with its write-ahead log, which belongs to it alone and
// would otherwise be played into the new file.
bool setAside(const std::string& path, const std::string& aside, std::string& failure) {
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        failure = "cannot set it aside as " + aside + ": " + errnoText();
        return false;
    }
    if (fileExists(path + "-wal")) std::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
    std::remove((path + "-shm").c_str());
    return true;
}

std::unique_ptr<Connection> openFile(const std::string& path, std::string& failure) {
    auto c = std::make_unique<Connection>();
    if (!c->open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, failure)) return nullptr;
    // SQLite quietly opens a file it may not write for reading only.
    if (sqlite3_db_readonly(c->db(), "main") == 1) {
        failure = "the file is read-only";
        return nullptr;
    }
    return c;
}

// Opens the file for reading and writing, creating it when missing. A damaged file is set aside
// and replaced by a new one holding every key that could still be read. Logs nothing: the
// caller decides what a failure means.
std::unique_ptr<Connection> openWritable(const std::string& path, Durability durability, std::string& failure) {
    std::unique_ptr<Connection> c = openFile(path, failure);
    if (!c) return nullptr;
    std::string damage;
    if (!findDamage(*c, damage, failure)) return nullptr;

    std::map<std::string, Row> carried;
    std::string lost, aside;
    if (!damage.empty()) {
        lost = readWhatCanBeRead(*c, carried);
        c.reset();  // closed first, so its write-ahead log is folded in
        aside = asideName(path);
        if (!setAside(path, aside, failure)) {
            failure = "the file is damaged (" + damage + ") and " + failure;
            return nullptr;
        }
        c = openFile(path, failure);
        if (!c) return nullptr;
    }

    const char* pragmas = durability == Durability::Unsafe ? "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;"
                          : durability == Durability::Full ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                                           : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
    if (!c->exec(pragmas, failure) || !c->exec(kSchema, failure) || !c->prepareAll(failure)) return nullptr;

    if (!damage.empty()) {
        bool copied = c->exec("BEGIN", failure);
        for (const auto& [key, row] : carried) {
            if (!copied) break;
            sqlite3_stmt* s = c->prepare(Upsert, key);
            bindRow(s, 2, row);
            copied = sqlite3_step(s) == SQLITE_DONE;
            if (!copied) failure = c->message();
            sqlite3_reset(s);
        }
        if (copied) copied = c->exec("COMMIT", failure);
        if (!copied) {
            std::string ignored;
            c->exec("ROLLBACK", ignored);
            log::error("Settings: {} was damaged ({}) and is kept as {}; its keys could not be carried into the "
                       "new file: {}",
                       path, damage, aside, failure);
        } else {
            log::error("Settings: {} was damaged ({}) and is kept as {}; {} keys were carried into a new file "
                       "and {}",
                       path, damage, aside, carried.size(), lost);
        }
    }
    return c;
}

// Percent-encodes a path for a file: URI.
std::string uriOf(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char ch : path) {
        if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            uri += static_cast<char>(ch);
        } else {
            uri += '%';
            uri += kHex[ch >> 4];
            uri += kHex[ch & 15];
        }
    }
    return uri;
}

// Opens an existing file for reading only. In WAL mode a reader needs the shared-memory file
// beside it; where that cannot be made (a read-only folder, a full disk) the file is read as
// immutable, which ignores a write-ahead log left by a crash.
std::unique_ptr<Connection> openReadOnly(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const std::pair<std::string, int> ways[] = {
        {path, SQLITE_OPEN_READONLY},
        {uriOf(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI},
    };
    for (const auto& [name, flags] : ways) {
        auto c = std::make_unique<Connection>();
        std::string ignored;
        // Preparing reads the schema, so it fails when the file cannot be read this way.
        if (c->open(name, flags, ignored) && c->prepareAll(ignored)) return c;
    }
    return nullptr;
}

// ---- the process-wide store ----

class Store {
public:
    void reopen(std::string folder, Durability durability) {
        close();
        folder_ = std::move(folder);
        durability_ = durability;
    }

    void close() {
        connection_.reset();
        batchDepth_ = 0;
        batchFailed_ = false;
        attempted_ = false;
        firstFailure_.clear();
    }

    // A connection to read from, or null. Opens on first use.
    Connection* reader() {
        if (!attempted_) openFirst();
        return connection_.get();
    }

    // A connection that can write, or null with the reason. When the store could only be read or
    // not opened at all, each write tries the open again: the disk may have room by now.
    Connection* writer(std::string& failure) {
        const bool first = !attempted_;
        if (first) openFirst();
        if (connection_ && !connection_->readOnly()) return connection_.get();
        if (first) {
            failure = firstFailure_;
            return nullptr;
        }
        std::unique_ptr<Connection> c = openWritable(path_, durability_, failure);
        if (!c) return nullptr;
        log::info("Settings: {} can be written again", path_);
        connection_ = std::move(c);
        return connection_.get();
    }

    // ---- writeTogether
    int batchDepth_ = 0;
    bool batchFailed_ = false;

private:
    void openFirst() {
        attempted_ = true;
        const std::string folder = folder_.empty() ? dataFolder() : folder_;
        // A failure here shows as the open's failure below.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        path_ = Settings::fileIn(folder);
        connection_ = openWritable(path_, durability_, firstFailure_);
        if (connection_) return;
        connection_ = openReadOnly(path_);
        if (connection_) {
            log::error("Settings: cannot open {} for writing: {}; its values can be read until a write succeeds",
                       path_, firstFailure_);
        } else {
            log::error("Settings: cannot open {}: {}", path_, firstFailure_);
        }
    }

    std::unique_ptr<Connection> connection_;
    std::string folder_;
    std::string path_;
    std::string firstFailure_;
    Durability durability_ = Durability::Normal;
    bool attempted_ = false;
};

Store& store() {
    static Store s;
    return s;
}

// Looks the key up and hands its row, if any, to `onRow`; logs a failure.
template <class OnRow>
void selectValue(std::string_view key, OnRow onRow) {
    Connection* c = store().reader();
    if (!c) return;
    sqlite3_stmt* s = c->prepare(Select, key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        onRow(s);
    } else if (rc != SQLITE_DONE) {
        log::error("Settings: cannot read {}: {}", key, c->message());
    }
    sqlite3_reset(s);
}

template <class Bind>
void writeKey(Statement which, std::string_view key, Bind bind) {
    std::string failure;
    if (Connection* c = store().writer(failure)) {
        sqlite3_stmt* s = c->prepare(which, key);
        bind(s);
        if (sqlite3_step(s) != SQLITE_DONE) failure = c->message();
        sqlite3_reset(s);
    }
    if (failure.empty()) return;
    if (store().batchDepth_ > 0) store().batchFailed_ = true;
    if (which == DeleteAll) {
        log::error("Settings: cannot delete all keys: {}", failure);
    } else {
        log::error("Settings: cannot store {}: {}", key, failure);
    }
}

}  // namespace

int Settings::getInt(std::string_view key, int fallback) {
    int out = fallback;
    selectValue(key, [&](sqlite3_stmt* s) {
        if (sqlite3_column_type(s, 0) != SQLITE_INTEGER) return;
        const sqlite3_int64 v = sqlite3_column_int64(s, 0);
        // Only values that fit were written by setInt.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            out = static_cast<int>(v);
    });
    return out;
}

float Settings::getFloat(std::string_view key, float fallback) {
    float out = fallback;
    selectValue(key, [&](sqlite3_stmt* s) {
        if (sqlite3_column_type(s, 0) == SQLITE_FLOAT) out = static_cast<float>(sqlite3_column_double(s, 0));
    });
    return out;
}

std::string Settings::getString(std::string_view key, std::string_view fallback) {
    std::string out(fallback);
    selectValue(key, [&](sqlite3_stmt* s) {
        if (sqlite3_column_type(s, 0) != SQLITE_TEXT) return;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        out.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    });
    return out;
}

void Settings::setInt(std::string_view key, int value) {
    writeKey(Upsert, key, [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 2, value); });
}

void Settings::setFloat(std::string_view key, float value) {
    // A float widens to a double exactly, so it reads back bit for bit.
    writeKey(Upsert, key,
             [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 2, static_cast<double>(value)); });
}

void Settings::setString(std::string_view key, std::string_view value) {
    writeKey(Upsert, key, [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 2, value.empty() ? "" : value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    });
}

bool Settings::writeTogether(const std::function<void()>& writes) {
    Store& st = store();
    if (st.batchDepth_ > 0) {
        writes();
        return !st.batchFailed_;
    }
    std::string failure;
    Connection* c = st.writer(failure);
    // IMMEDIATE takes the write lock now, so no other process can slip in between the writes.
    if (!c || !c->exec("BEGIN IMMEDIATE", failure)) {
        log::error("Settings: cannot store several keys together: {}", failure);
        return false;
    }
    st.batchDepth_ = 1;
    st.batchFailed_ = false;
    writes();
    st.batchDepth_ = 0;
    if (!st.batchFailed_ && c->exec("COMMIT", failure)) return true;
    std::string ignored;
    c->exec("ROLLBACK", ignored);
    if (st.batchFailed_) {
        log::error("Settings: a write failed, so none of the keys written together were stored");
    } else {
        log::error("Settings: cannot store several keys together: {}", failure);
    }
    st.batchFailed_ = false;
    return false;
}

bool Settings::hasKey(std::string_view key) {
    Connection* c = store().reader();
    if (!c) return false;
    sqlite3_stmt* s = c->prepare(Has, key);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) log::error("Settings: cannot read {}: {}", key, c->message());
    sqlite3_reset(s);
    return rc == SQLITE_ROW;
}

void Settings::deleteKey(std::string_view key) {
    writeKey(Delete, key, [](sqlite3_stmt*) {});
}

void Settings::deleteAll() {
    writeKey(DeleteAll, {}, [](sqlite3_stmt*) {});
}

void Settings::reopen(std::string folder, Durability durability) {
    store().reopen(std::move(folder), durability);
}

void Settings::close() { store().close(); }

std::string Settings::fileIn(const std::string& folder) { return folder + "/settings.sqlite3"; }

}  // namespace rt::store
