#include "runtime/store/settings.h"

#include "runtime/core/log.h"
#include "runtime/store/data_folder.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

namespace rt::store {

namespace {

// Values keep their SQLite storage class (the column has no type affinity), which is how a read
// tells an int from a float from a string.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";

class Store {
public:
    ~Store() { close(); }

    void reopen(std::string folder, Durability durability) {
        close();
        folder_ = std::move(folder);
        durability_ = durability;
    }

    void close() {
        for (sqlite3_stmt*& s : statements_) {
            sqlite3_finalize(s);
            s = nullptr;
        }
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        attempted_ = false;
    }

    // Opens on first use; after a failure it stays closed until the next reopen.
    bool ready() {
        if (db_) return true;
        if (attempted_) return false;
        attempted_ = true;
        open();
        return db_ != nullptr;
    }

    enum Statement { Select, Upsert, Has, Delete, DeleteAll, Count };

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

    const char* message() const { return db_ ? sqlite3_errmsg(db_) : "the store is not open"; }

private:
    void open() {
        const std::string folder = folder_.empty() ? dataFolder() : folder_;
        // A failure here shows as the open's failure below.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::string path = Settings::fileIn(folder);
        std::string failure;
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            failure = db_ ? sqlite3_errmsg(db_) : "out of memory";
        }
        if (failure.empty()) configure(failure);
        static constexpr const char* kSql[Count] = {
            "SELECT value FROM settings WHERE key = ?1",
            ("INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
             "excluded.value"),
            "SELECT 1 FROM settings WHERE key = ?1",
            "DELETE FROM settings WHERE key = ?1",
            "DELETE FROM settings",
        };
        for (int i = 0; i < Count && failure.empty(); ++i) {
            if (sqlite3_prepare_v3(db_, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr) !=
                SQLITE_OK) {
                failure = sqlite3_errmsg(db_);
            }
        }
        if (!failure.empty()) {
            log::error("Settings: cannot open {}: {}", path, failure);
            close();
            attempted_ = true;
        }
    }

    void configure(std::string& failure) {
        sqlite3_busy_timeout(db_, 2000);
        const char* pragmas =
            durability_ == Durability::Unsafe ? "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;"
            : durability_ == Durability::Full ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                              : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
        for (const char* sql : {pragmas, kSchema}) {
            char* err = nullptr;
            if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
                failure = err ? err : sqlite3_errmsg(db_);
                sqlite3_free(err);
                return;
            }
        }
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[Count] = {};
    std::string folder_;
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
    Store& st = store();
    if (!st.ready()) return;
    sqlite3_stmt* s = st.prepare(Store::Select, key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        onRow(s);
    } else if (rc != SQLITE_DONE) {
        log::error("Settings: cannot read {}: {}", key, st.message());
    }
    sqlite3_reset(s);
}

template <class Bind>
void writeKey(Store::Statement which, std::string_view key, Bind bind) {
    Store& st = store();
    std::string failure;
    if (st.ready()) {
        sqlite3_stmt* s = st.prepare(which, key);
        bind(s);
        if (sqlite3_step(s) != SQLITE_DONE) failure = st.message();
        sqlite3_reset(s);
    } else {
        failure = st.message();
    }
    if (failure.empty()) return;
    if (which == Store::DeleteAll) {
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
    writeKey(Store::Upsert, key, [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 2, value); });
}

void Settings::setFloat(std::string_view key, float value) {
    // A float widens to a double exactly, so it reads back bit for bit.
    writeKey(Store::Upsert, key,
             [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 2, static_cast<double>(value)); });
}

void Settings::setString(std::string_view key, std::string_view value) {
    writeKey(Store::Upsert, key, [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 2, value.empty() ? "" : value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    });
}

bool Settings::hasKey(std::string_view key) {
    Store& st = store();
    if (!st.ready()) return false;
    sqlite3_stmt* s = st.prepare(Store::Has, key);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) log::error("Settings: cannot read {}: {}", key, st.message());
    sqlite3_reset(s);
    return rc == SQLITE_ROW;
}

void Settings::deleteKey(std::string_view key) {
    writeKey(Store::Delete, key, [](sqlite3_stmt*) {});
}

void Settings::deleteAll() {
    writeKey(Store::DeleteAll, {}, [](sqlite3_stmt*) {});
}

void Settings::reopen(std::string folder, Durability durability) {
    store().reopen(std::move(folder), durability);
}

void Settings::close() { store().close(); }

std::string Settings::fileIn(const std::string& folder) { return folder + "/settings.sqlite3"; }

}  // namespace rt::store
