/*
 * Keeps preferences in a SQLite file, with two layers of pending changes in memory above it: the
 * open batch and the unsaved writes. Reads go through the layers from newest to oldest, while
 * writes land in one of them and reach the file through flush, which empties the unsaved layer
 * only after SQLite has accepted the changes. Opening tries read-write first and falls back to
 * reading; a later flush tries read-write again. The layers have no lock of their own, so a store
 * must not be used from two threads at once.
 */
#include "engine/platform/preferences.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "engine/core/log.h"
#include "engine/platform/application.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
// Local time to the second, without characters that are awkward in a file name. With a four-digit
// year it takes 15 characters, well within the buffer.
std::string timestamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Expects a primary result code. Extended codes carry detail above the low byte, so callers mask
// first: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff gives 11, SQLITE_CORRUPT.
bool isDamage(int rc) {
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// A file name as the path of a "file:" address.
std::string uriPath(const std::string& path) {
    // A bare '?' or '#' would end the path and a bare '%' would start an escape, so "a b?.db"
    // becomes "a%20b%3F.db". The unsigned char makes bytes of UTF-8 letters compare as 0x80 and
    // above instead of as negative numbers.
    std::string out;
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c <= ' ' || c >= 0x7f) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Why the player is told that progress will not be saved, and the same for the log line.
const char* reasonForPlayer(StoreProblem p) {
    switch (p) {
        case StoreProblem::ReadOnly:
            return "the store is read-only";
        case StoreProblem::Full:
            return "the disk is full";
        case StoreProblem::NotAStore:
            return "the save file is not a store";
        case StoreProblem::WriteFailed:
        case StoreProblem::None:
            break;
    }
    return "the store cannot be written";
}

// Each text follows the path in noteProblem's log line, so it has to read as the rest of that
// sentence.
const char* reasonForLog(StoreProblem p) {
    switch (p) {
        case StoreProblem::ReadOnly:
            return "is read-only";
        case StoreProblem::Full:
            return "is on a full disk";
        case StoreProblem::NotAStore:
            return "is not a preferences store";
        case StoreProblem::WriteFailed:
        case StoreProblem::None:
            break;
    }
    return "cannot be written";
}
}  // namespace

// --- Opening --------------------------------------------------------------------------------------------

PreferencesStore::PreferencesStore(const std::string& path, std::string contents)
    : path_(path), contents_(std::move(contents)) {
    Failure failure;
    bool damaged = false;
    // A failed openAt has already closed its connection, so the file can be renamed below. Each
    // attempt overwrites failure, so noteProblem reports the last read-write attempt.
    if (openAt(OpenMode::ReadWrite, failure, damaged)) return;
    if (damaged) {
        // Keep the damaged file for inspection and start again with an empty store.
        std::string aside = path + ".damaged-" + timestamp();
        std::error_code ec;
        fs::rename(path, aside, ec);
        if (!ec) {
            // SQLite finds these companion files by name. An old journal left at the original path
            // could be applied to the new empty database, so they move along with the damaged one.
            for (const char* suffix : {"-wal", "-shm", "-journal"})
                if (fs::exists(path + suffix)) fs::rename(path + suffix, aside + suffix, ec);
            log::error("preferences: " + path + " is damaged (" + failure.message + "); moved it to " +
                       aside + " and started with an empty store");
            movedAside_ = aside;
            if (openAt(OpenMode::ReadWrite, failure, damaged)) return;
        } else {
            failure.message += "; cannot move it aside: " + ec.message();
        }
    }
    noteProblem(failure);
    openForReading();
}

// Does not flush: changes still in memory are gone with the object, so a last attempt needs save()
// beforehand.
PreferencesStore::~PreferencesStore() {
    close();
}

void PreferencesStore::close() {
    // Statements go before the connection, because sqlite3_close refuses to close while any are
    // left. Finalizing a null statement does nothing, so this works on a store that is partly open
    // or already closed. Pending changes are not touched and survive a reopening.
    sqlite3_finalize(get_);
    sqlite3_finalize(put_);
    sqlite3_finalize(del_);
    get_ = put_ = del_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    writable_ = false;
}

PreferencesStore::Failure PreferencesStore::failureNow(int code) const {
    Failure f;
    // SQLite keeps the error of the latest call on the connection, so this must run before any
    // further call on db_ and before close. If that record no longer shows an error, the caller's
    // code is used instead.
    f.code = db_ ? sqlite3_extended_errcode(db_) : code;
    if ((f.code & 0xff) == SQLITE_OK) f.code = code;
    f.systemError = db_ ? sqlite3_system_errno(db_) : 0;
    f.message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    // Only a failed system call says something about the file; other results leave a stale errno behind.
    int primary = f.code & 0xff;
    if (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN && primary != SQLITE_FULL &&
        primary != SQLITE_READONLY)
        f.systemError = 0;
    if (f.systemError == ENOSPC) f.message = "no space left on the device";
    return f;
}

bool PreferencesStore::prepare(const char* sql, sqlite3_stmt** statement, Failure& failure) {
    int rc = sqlite3_prepare_v2(db_, sql, -1, statement, nullptr);
    if (rc == SQLITE_OK) return true;
    failure = failureNow(rc);
    return false;
}

// Leaves either a fully prepared connection or none at all. The checks run from the outside in
// (open, integrity, tables, layout), and the journal mode and the table are changed only after
// they pass. The damaged flag tells the constructor that the file may be moved aside.
bool PreferencesStore::openAt(OpenMode mode, Failure& failure, bool& damaged) {
    close();
    damaged = false;
    const bool rw = mode == OpenMode::ReadWrite;
    std::string name = path_;
    int flags = SQLITE_OPEN_FULLMUTEX;
    if (rw) {
        std::error_code ec;
        fs::path parent = fs::path(path_).parent_path();
        // The error is ignored here because a missing folder makes the open below fail, and that
        // failure is reported.
        if (!parent.empty()) fs::create_directories(parent, ec);
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else {
        flags |= SQLITE_OPEN_READONLY;
        // Immutable: no lock and no shared-memory file, for a folder or a disk where neither can be made.
        if (mode == OpenMode::Immutable) {
            flags |= SQLITE_OPEN_URI;
            // SQLITE_OPEN_URI is what makes SQLite read the name as an address; without it "file:"
            // would be part of the file name.
            name = "file:" + uriPath(path_) + "?immutable=1";
        }
    }
    int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    auto fail = [&](int code) {
        // The order matters: failureNow needs the connection that close drops. After a failed open
        // SQLite normally still provides a handle, which holds the message.
        failure = failureNow(code);
        damaged = isDamage(code & 0xff) || isDamage(failure.code & 0xff);
        close();
        return false;
    };
    if (rc != SQLITE_OK) return fail(rc);
    // SQLite opens a file it may not write for reading only, without an error.
    if (rw && sqlite3_db_readonly(db_, "main") == 1) {
        failure = {SQLITE_READONLY, EACCES, "the file may not be written"};
        close();
        return false;
    }
    // Another connection may hold a lock for a moment. SQLite then retries for up to 2000 ms
    // before it returns SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 2000);
    // A file with a valid header can still be damaged inside. The full check, not the quick one: that does
    // not compare the key index with the rows, and a row missing from it reads as damage at the first lookup,
    // after writes were taken as saved. A store of preferences is small; the check costs little.
    sqlite3_stmt* check = nullptr;
    // SQLite reads the file lazily, so a file that is no database can pass the open and fail here
    // with SQLITE_NOTADB, which counts as damage.
    rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &check, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(check);
    // The text is copied before the finalize below frees it. A healthy file gives the single row
    // "ok"; otherwise the first row, which names a problem, is enough.
    std::string verdict = rc == SQLITE_ROW && sqlite3_column_text(check, 0)
                              ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                              : "";
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc);
    if (verdict != "ok") {
        failure = {SQLITE_CORRUPT, 0, "integrity check: " + verdict};
        damaged = true;
        close();
        return false;
    }
    // Our table, or an empty database to make it in; a database of something else is left alone.
    sqlite3_stmt* tables = nullptr;
    rc = sqlite3_prepare_v2(db_,
                            "SELECT count(*), coalesce(sum(name = 'preferences'), 0) FROM sqlite_master "
                            "WHERE type = 'table'",
                            -1, &tables, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(tables);
    // An empty database gives 0 and 0 and gets our table when opened for writing. Tables
    // preferences and x give 2 and 1, which counts as ours; x alone gives 1 and 0 and is refused.
    long long tableCount = sqlite3_column_int64(tables, 0);
    bool ours = sqlite3_column_int64(tables, 1) > 0;
    sqlite3_finalize(tables);
    if (rc != SQLITE_ROW) return fail(rc);
    auto foreign = [&](const std::string& why) {
        // SQLITE_NOTADB makes noteProblem report NotAStore, while damaged stays false, so the
        // constructor leaves the file where it is.
        failure = {SQLITE_NOTADB, 0, why};
        close();
        return false;
    };
    if (!ours && tableCount > 0) return foreign("the database holds other tables and no preferences");
    // Our table's layout is checked before anything is changed: a file of something else stays as it is.
    if (ours) {
        sqlite3_stmt* probe = nullptr;
        // Preparing is enough to resolve the column names, so a table without key or value fails
        // here and no row is read.
        if (!prepare("SELECT key, value FROM preferences LIMIT 0", &probe, failure))
            return foreign("unknown layout of the preferences table: " + failure.message);
        sqlite3_finalize(probe);
    }
    if (rw) {
        // WAL with full sync: a write that has returned survives a killed process and a lost power supply.
        if ((rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr)) != SQLITE_OK)
            return fail(rc);
        if ((rc = sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr)) != SQLITE_OK)
            return fail(rc);
    }
    if (!ours && rw) {
        // The value column has no declared type, so SQLite keeps integers and texts as they were
        // bound. With a TEXT column the integer 5 would come back as the text "5", and getInt
        // would return its default.
        rc = sqlite3_exec(db_, "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value)", nullptr,
                          nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        ours = true;
    }
    // Read-only and without our table: an empty store.
    if (ours && !prepare("SELECT value FROM preferences WHERE key = ?1", &get_, failure))
        return foreign("unknown layout of the preferences table: " + failure.message);
    if (rw) {
        // ON CONFLICT(key) compiles only when key has a unique constraint, so an existing table
        // without one is refused here.
        if (!prepare("INSERT INTO preferences (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                     &put_, failure) ||
            !prepare("DELETE FROM preferences WHERE key = ?1", &del_, failure))
            return foreign("unknown layout of the preferences table: " + failure.message);
    }
    // Set last: close() cleared it at the start, so no failure on the way leaves a store marked
    // writable.
    writable_ = rw;
    return true;
}

// Uses its own Failure, so the caller's reason for the failed writing attempt is not overwritten.
// If both modes fail, db_ stays null and the store lives in memory.
bool PreferencesStore::openForReading() {
    Failure failure;
    bool damaged = false;
    // A folder where the lock and shared-memory files cannot be made still lets the file be read immutable.
    return openAt(OpenMode::ReadOnly, failure, damaged) || openAt(OpenMode::Immutable, failure, damaged);
}

void PreferencesStore::noteProblem(const Failure& failure) {
    int primary = failure.code & 0xff;
    int e = failure.systemError;
    StoreProblem p = StoreProblem::WriteFailed;
    // The system error refines a vague SQLite code: SQLITE_CANTOPEN with EACCES becomes ReadOnly,
    // with EISDIR it becomes NotAStore, and SQLITE_IOERR with ENOSPC becomes Full.
    if (primary == SQLITE_FULL || e == ENOSPC || e == EDQUOT)
        p = StoreProblem::Full;
    else if (primary == SQLITE_READONLY || primary == SQLITE_PERM || e == EROFS || e == EACCES || e == EPERM)
        p = StoreProblem::ReadOnly;
    else if (isDamage(primary) || e == EISDIR)
        p = StoreProblem::NotAStore;
    // Has to be read before problem_ is overwritten. The kind of problem may change between
    // retries without a new log line.
    bool first = problem_ == StoreProblem::None;
    problem_ = p;
    // Told once, when saving stops working; the retries at later saves are quiet.
    if (first)
        log::error("preferences: " + contents_ + " will not be saved: " + path_ + " " + reasonForLog(p) +
                   " (" + failure.message +
                   "); keeping preferences in memory and trying again at the next save");
}

std::string PreferencesStore::problemText() const {
    if (problem_ == StoreProblem::None) return "";
    return std::string("Progress will not be saved: ") + reasonForPlayer(problem_);
}

// --- Reading --------------------------------------------------------------------------------------------

std::optional<PreferencesStore::Value> PreferencesStore::readFile(const std::string& key) {
    // There is no statement when nothing could be opened, or when a read-only database lacks our
    // table; both read as an empty store.
    if (!get_) return std::nullopt;
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(get_);
    sqlite3_bind_text(get_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(get_);
    std::optional<Value> out;
    if (rc == SQLITE_ROW) {
        switch (sqlite3_column_type(get_, 0)) {
            case SQLITE_INTEGER:
                out = static_cast<long long>(sqlite3_column_int64(get_, 0));
                break;
            case SQLITE_FLOAT:
                out = sqlite3_column_double(get_, 0);
                break;
            default: {
                const unsigned char* t = sqlite3_column_text(get_, 0);
                out = std::string(t ? reinterpret_cast<const char*>(t) : "");
                break;
            }
        }
    } else if (rc != SQLITE_DONE) {
        log::error("preferences: cannot read " + key + ": " + sqlite3_errmsg(db_));
    }
    // Ends the read. A statement left on its row would keep a read transaction open and hold on to
    // an old snapshot of the file.
    sqlite3_reset(get_);
    return out;
}

std::optional<PreferencesStore::Value> PreferencesStore::lookup(const std::string& key) {
    // An entry holding nullopt is a deletion and must end the search, or the older value below
    // would reappear. With a=1 in the file, an unsaved deletion of a and a=3 in the batch, this
    // gives 3; after cancelBatch it gives nothing. Each clear flag is tested after its map, since
    // the map holds what was written after the deleteAll.
    if (auto it = batch_.find(key); it != batch_.end()) return it->second;
    if (clearAllInBatch_) return std::nullopt;
    if (auto it = unsaved_.find(key); it != unsaved_.end()) return it->second;
    if (clearAllUnsaved_) return std::nullopt;
    return readFile(key);
}

void PreferencesStore::warnOnce(const std::string& key, const std::string& what) {
    // insert reports true for a new key only, so a key warns once, even if it later holds another
    // kind of wrong value.
    if (warnedKeys_.insert(key).second) log::warning("preferences: " + key + " holds " + what);
}

bool PreferencesStore::hasKey(const std::string& key) {
    return lookup(key).has_value();
}

int PreferencesStore::getInt(const std::string& key, int defaultValue) {
    auto v = lookup(key);
    if (!v) return defaultValue;
    const std::string instead = "; reading it as " + std::to_string(defaultValue);
    if (const long long* i = std::get_if<long long>(&*v)) {
        // setInt cannot produce a larger number, but the file can hold one: 2147483648 is one
        // above INT_MAX and reads as the default instead of wrapping to a negative number.
        if (*i >= INT_MIN && *i <= INT_MAX) return static_cast<int>(*i);
        warnOnce(key, "the number " + std::to_string(*i) + ", which does not fit 32 bits" + instead);
    } else if (const double* d = std::get_if<double>(&*v)) {
        warnOnce(key, "the number " + std::to_string(*d) + ", not a whole number" + instead);
    } else {
        warnOnce(key, "a text, not a whole number" + instead);
    }
    return defaultValue;
}

std::string PreferencesStore::getString(const std::string& key, const std::string& defaultValue) {
    auto v = lookup(key);
    if (!v) return defaultValue;
    // Nothing is converted: a stored integer 5 reads as the default, not as "5".
    if (const std::string* s = std::get_if<std::string>(&*v)) return *s;
    warnOnce(key, "a number, not a text; reading it as \"" + defaultValue + "\"");
    return defaultValue;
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

// --- Writing --------------------------------------------------------------------------------------------

bool PreferencesStore::write(const std::string& key, std::optional<Value> value) {
    if (batchDepth_ > 0) {
        // The map keeps the last change of a key, so a=1 followed by a=2 writes one row. True here
        // means accepted into the batch, not saved.
        batch_[key] = std::move(value);
        return true;
    }
    // The change joins those that failed earlier, and flush tries them all together. On failure it
    // stays here for lookup to find.
    unsaved_[key] = std::move(value);
    return flush();
}

bool PreferencesStore::setInt(const std::string& key, int value) {
    return write(key, Value(static_cast<long long>(value)));
}

bool PreferencesStore::setString(const std::string& key, const std::string& value) {
    return write(key, Value(value));
}

bool PreferencesStore::deleteKey(const std::string& key) {
    return write(key, std::nullopt);
}

bool PreferencesStore::deleteAll() {
    if (batchDepth_ > 0) {
        // Earlier changes of the batch are covered by the deletion. Later ones enter the empty map
        // and are applied on top of it.
        batch_.clear();
        clearAllInBatch_ = true;
        return true;
    }
    unsaved_.clear();
    clearAllUnsaved_ = true;
    return flush();
}

void PreferencesStore::beginBatch() {
    ++batchDepth_;
}

bool PreferencesStore::commitBatch() {
    // With no batch open, as after an inner cancel, nothing is written; the result tells whether
    // older changes are still waiting.
    if (batchDepth_ == 0) return !hasUnsaved();
    // After two beginBatch calls, the first commit goes from 2 to 1 and writes nothing; the second
    // reaches 0 and writes everything.
    if (--batchDepth_ > 0) return true;
    // The clearing comes before the merge because batch_ holds what followed the deleteAll. With
    // a=1 unsaved and a batch of b=2, deleteAll, c=3, what remains is the clear flag and c=3.
    if (clearAllInBatch_) {
        unsaved_.clear();
        clearAllUnsaved_ = true;
    }
    for (auto& [key, value] : batch_) unsaved_[key] = std::move(value);
    batch_.clear();
    clearAllInBatch_ = false;
    return flush();
}

void PreferencesStore::cancelBatch() {
    if (batchDepth_ == 0) return;
    // A group of writes is whole or not at all: an inner batch that gives up drops the outer one too.
    batchDepth_ = 0;
    // Changes in unsaved_ stay: they were made outside this batch or committed earlier, and still
    // wait for the file.
    batch_.clear();
    clearAllInBatch_ = false;
}

bool PreferencesStore::save() {
    return flush();
}

bool PreferencesStore::flush() {
    if (!hasUnsaved()) return true;
    if (!writable_) {
        Failure failure;
        bool damaged = false;
        // openAt closes the reading connection first, so a failure has to reopen it for later
        // reads. The damaged flag is not acted on here: moving a file aside is left to the
        // constructor.
        if (!openAt(OpenMode::ReadWrite, failure, damaged)) {
            noteProblem(failure);
            openForReading();
            return false;
        }
    }
    auto run = [&](sqlite3_stmt* st) {
        int rc = sqlite3_step(st);
        // Frees the statement for the next key's binding.
        sqlite3_reset(st);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    };
    // Everything kept in memory goes in one transaction: all of it is in the file afterwards, or none of it.
    // A single change is a transaction by itself.
    const bool single = unsaved_.size() == 1 && !clearAllUnsaved_;
    // IMMEDIATE takes the write lock at the start, so a busy database fails before any change is
    // made. A lone deleteAll has no entries and is not single, so it runs in a transaction too.
    int rc = single ? SQLITE_OK : sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && clearAllUnsaved_)
        rc = sqlite3_exec(db_, "DELETE FROM preferences", nullptr, nullptr, nullptr);
    // The entries follow the DELETE because they are newer than the deleteAll. The loop stops at
    // the first error and removes nothing from the map.
    for (auto it = unsaved_.begin(); rc == SQLITE_OK && it != unsaved_.end(); ++it) {
        const std::string& key = it->first;
        sqlite3_stmt* st = it->second ? put_ : del_;
        sqlite3_bind_text(st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (it->second) {
            if (const long long* i = std::get_if<long long>(&*it->second))
                sqlite3_bind_int64(st, 2, *i);
            else if (const double* d = std::get_if<double>(&*it->second))
                sqlite3_bind_double(st, 2, *d);
            else {
                const std::string& s = std::get<std::string>(*it->second);
                sqlite3_bind_text(st, 2, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
        }
        rc = run(st);
    }
    if (rc == SQLITE_OK && !single) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // Taken before the ROLLBACK, which would replace SQLite's record of the error.
        Failure failure = failureNow(rc);
        // Some errors, such as a full disk, can make SQLite roll back by itself. Autocommit is
        // then on again, and a second ROLLBACK would itself fail.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        noteProblem(failure);
        return false;
    }
    unsaved_.clear();
    clearAllUnsaved_ = false;
    // The listener finds unsaved_ already empty, but problem_ is reset only below, so during the
    // call problem() can still report the old trouble.
    written();
    if (problem_ != StoreProblem::None) {
        log::info("preferences: " + path_ + " can be written again; saved what was kept in memory");
        // Rearms the log: the next failure counts as the first again.
        problem_ = StoreProblem::None;
    }
    return true;
}

// --- The running game's store -----------------------------------------------------------------------------

namespace {
std::unique_ptr<PreferencesStore>& current() {
    static std::unique_ptr<PreferencesStore> s;
    return s;
}
}  // namespace

PreferencesStore& Preferences::open(const std::string& path) {
    // The old store closes its file before the new one opens, which matters when both use the same
    // path. References returned earlier are invalid from here on.
    current().reset();
    std::string p = path.empty() ? Application::persistentDataPath() + "/preferences.db" : path;
    current() = std::make_unique<PreferencesStore>(p);
    return *current();
}

void Preferences::close() {
    current().reset();
}

PreferencesStore& Preferences::store() {
    // After close(), the next use opens the default store, even if the previous one was at an
    // explicit path.
    if (!current()) open();
    return *current();
}

}  // namespace engine
