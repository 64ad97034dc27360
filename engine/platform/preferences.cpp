#include "engine/platform/preferences.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/platform/application.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
std::string timestamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool isDamage(int rc) {
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}
}  // namespace

PreferencesStore::PreferencesStore(const std::string& path) : path_(path) {
    std::string error;
    bool damaged = false;
    if (openAt(path, error, damaged)) return;
    if (damaged) {
        // Keep the damaged file for inspection and start again with an empty store.
        std::string aside = path + ".damaged-" + timestamp();
        std::error_code ec;
        fs::rename(path, aside, ec);
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            if (fs::exists(path + suffix)) fs::rename(path + suffix, aside + suffix, ec);
        log::error("preferences: " + path + " is damaged (" + error + "); moved it to " + aside +
                   " and started with an empty store");
        movedAside_ = aside;
        if (openAt(path, error, damaged)) return;
    }
    log::error("preferences: cannot open " + path + " (" + error +
               "); keeping preferences in memory for this run");
    inMemory_ = true;
    if (!openAt(":memory:", error, damaged)) log::error("preferences: no in-memory store either: " + error);
}

PreferencesStore::~PreferencesStore() {
    close();
}

void PreferencesStore::close() {
    sqlite3_finalize(get_);
    sqlite3_finalize(put_);
    sqlite3_finalize(del_);
    get_ = put_ = del_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool PreferencesStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool PreferencesStore::openAt(const std::string& path, std::string& error, bool& damaged) {
    close();
    damaged = false;
    if (path != ":memory:") {
        std::error_code ec;
        fs::path parent = fs::path(path).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
    }
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    auto fail = [&](int code) {
        error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        damaged = isDamage(code) || isDamage(db_ ? sqlite3_extended_errcode(db_) & 0xff : code);
        close();
        return false;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_busy_timeout(db_, 2000);
    // WAL with full sync: a write that has returned survives a killed process and a lost power supply.
    if ((rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return fail(rc);
    if ((rc = sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return fail(rc);
    // A file with a valid header can still be damaged inside.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(check);
    std::string verdict = rc == SQLITE_ROW && sqlite3_column_text(check, 0)
                              ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                              : "";
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc);
    if (verdict != "ok") {
        error = "integrity check: " + verdict;
        damaged = true;
        close();
        return false;
    }
    rc = sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value)",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    if ((rc = sqlite3_prepare_v2(db_, "SELECT value FROM preferences WHERE key = ?1", -1, &get_, nullptr)) !=
        SQLITE_OK)
        return fail(rc);
    if ((rc = sqlite3_prepare_v2(db_,
                                 "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                 -1, &put_, nullptr)) != SQLITE_OK)
        return fail(rc);
    if ((rc = sqlite3_prepare_v2(db_, "DELETE FROM preferences WHERE key = ?1", -1, &del_, nullptr)) !=
        SQLITE_OK)
        return fail(rc);
    return true;
}

std::optional<std::string> PreferencesStore::readRaw(const std::string& key, bool& isInt,
                                                     long long& intValue) {
    isInt = false;
    if (!get_) return std::nullopt;
    sqlite3_reset(get_);
    sqlite3_bind_text(get_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(get_);
    std::optional<std::string> out;
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(get_, 0) == SQLITE_INTEGER) {
            isInt = true;
            intValue = sqlite3_column_int64(get_, 0);
            out = std::to_string(intValue);
        } else {
            const unsigned char* t = sqlite3_column_text(get_, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
    } else if (rc != SQLITE_DONE) {
        log::error("preferences: cannot read " + key + ": " + sqlite3_errmsg(db_));
    }
    sqlite3_reset(get_);
    return out;
}

bool PreferencesStore::hasKey(const std::string& key) {
    bool isInt;
    long long v;
    return readRaw(key, isInt, v).has_value();
}

int PreferencesStore::getInt(const std::string& key, int defaultValue) {
    bool isInt;
    long long v = 0;
    auto raw = readRaw(key, isInt, v);
    return raw && isInt ? static_cast<int>(v) : defaultValue;
}

std::string PreferencesStore::getString(const std::string& key, const std::string& defaultValue) {
    bool isInt;
    long long v = 0;
    auto raw = readRaw(key, isInt, v);
    return raw && !isInt ? *raw : defaultValue;
}

namespace {
std::function<void()>& writeListener() {
    static std::function<void()> listener;
    return listener;
}
}  // namespace

void PreferencesStore::setWriteListener(std::function<void()> listener) {
    writeListener() = std::move(listener);
}

void PreferencesStore::written() {
    if (writeListener()) writeListener()();
}

template <class BindValue>
bool PreferencesStore::put(const std::string& key, BindValue bindValue) {
    if (!put_) return false;
    sqlite3_reset(put_);
    sqlite3_bind_text(put_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    bindValue(put_);
    // Autocommit: the write is in the database file when the step returns.
    int rc = sqlite3_step(put_);
    sqlite3_reset(put_);
    if (rc != SQLITE_DONE) {
        log::error("preferences: cannot write " + key + ": " + sqlite3_errmsg(db_));
        return false;
    }
    written();
    return true;
}

bool PreferencesStore::setInt(const std::string& key, int value) {
    return put(key, [value](sqlite3_stmt* st) { sqlite3_bind_int(st, 2, value); });
}

bool PreferencesStore::setString(const std::string& key, const std::string& value) {
    return put(key, [&value](sqlite3_stmt* st) {
        sqlite3_bind_text(st, 2, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

bool PreferencesStore::deleteKey(const std::string& key) {
    if (!del_) return false;
    sqlite3_reset(del_);
    sqlite3_bind_text(del_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(del_);
    sqlite3_reset(del_);
    if (rc != SQLITE_DONE) return false;
    written();
    return true;
}

bool PreferencesStore::deleteAll() {
    if (!db_ || !exec("DELETE FROM preferences")) return false;
    written();
    return true;
}

namespace {
std::unique_ptr<PreferencesStore>& current() {
    static std::unique_ptr<PreferencesStore> s;
    return s;
}
}  // namespace

PreferencesStore& Preferences::open(const std::string& path) {
    current().reset();
    std::string p = path.empty() ? Application::persistentDataPath() + "/preferences.db" : path;
    current() = std::make_unique<PreferencesStore>(p);
    return *current();
}

void Preferences::close() {
    current().reset();
}

PreferencesStore& Preferences::store() {
    if (!current()) open();
    return *current();
}

}  // namespace engine
