#pragma once
// The persistent preferences store: integers (and texts) under string keys in one SQLite database in the
// writable data folder. Every write is committed before the call returns; the writes of a batch are committed
// together, in one transaction. A damaged database is logged, moved aside and replaced by an empty one; the
// game never crashes on it.
//
// A store that cannot be written (a read-only file or folder, a full disk, something in its place that is not
// a store) still shows what it holds: it is opened for reading when it can be. Writes are then kept in
// memory, read back from there, and tried again at every later save, so freeing the disk during play saves
// what was played. The trouble is logged once, when it begins, and can be asked for (problem()).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Why the store cannot save right now.
enum class StoreProblem { None, ReadOnly, Full, NotAStore, WriteFailed };

class PreferencesStore {
  public:
    // Opens (or creates) the store at path. Never throws for a bad file: see above. `contents` names what
    // the store keeps, for the line that says it cannot be saved ("progress will not be saved").
    explicit PreferencesStore(const std::string& path, std::string contents = "progress");
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    bool hasKey(const std::string& key);
    // A stored value of another kind, or an integer outside 32 bits, reads as the default (logged once per
    // key).
    int getInt(const std::string& key, int defaultValue = 0);
    std::string getString(const std::string& key, const std::string& defaultValue = "");
    // False: the change is not in the file yet (it is kept in memory and tried again at the next save).
    bool setInt(const std::string& key, int value);
    bool setString(const std::string& key, const std::string& value);
    bool deleteKey(const std::string& key);
    bool deleteAll();

    // Writes between beginBatch and commitBatch reach the file together, in one transaction, at commitBatch;
    // meanwhile reads see them. Batches nest: the outermost commit writes. cancelBatch drops the batch's
    // writes (an interrupted group of writes leaves nothing behind). commitBatch returns false when the
    // batch is not in the file (kept in memory, as any unsaved write).
    void beginBatch();
    bool commitBatch();
    void cancelBatch();

    // Tries again to write what is kept in memory. True when nothing is left unsaved.
    bool save();

    const std::string& path() const { return path_; }
    // Nothing could be opened at path: every value lives in memory only.
    bool inMemory() const { return !db_; }
    // The file is open for reading only.
    bool readOnly() const { return db_ && !writable_; }
    StoreProblem problem() const { return problem_; }
    // What the player is told: "Progress will not be saved: ..." ("" when saving works).
    std::string problemText() const;
    // Writes kept in memory that are not in the file yet.
    bool hasUnsaved() const { return clearAllUnsaved_ || !unsaved_.empty(); }
    // Where a damaged file was moved, if one was found at open.
    const std::optional<std::string>& movedAside() const { return movedAside_; }

    // Called on the writing thread after every committed write of any store (a host whose files live in
    // memory copies them to lasting storage then). Empty: nothing is called.
    static void setWriteListener(std::function<void()> listener);

  private:
    enum class OpenMode { ReadWrite, ReadOnly, Immutable };
    using Value = std::variant<long long, double, std::string>;
    // A change of one key: a new value, or nullopt for a deletion.
    using Changes = std::map<std::string, std::optional<Value>>;
    struct Failure {
        int code = 0;         // SQLite's extended result code
        int systemError = 0;  // errno of the failed system call, if any
        std::string message;
    };

    bool openAt(OpenMode mode, Failure& failure, bool& damaged);
    bool openForReading();
    void close();
    bool prepare(const char* sql, sqlite3_stmt** statement, Failure& failure);
    Failure failureNow(int code) const;
    void noteProblem(const Failure& failure);
    bool write(const std::string& key, std::optional<Value> value);
    bool flush();
    // Looks the key up in the batch, then in the unsaved writes, then in the file.
    std::optional<Value> lookup(const std::string& key);
    std::optional<Value> readFile(const std::string& key);
    void warnOnce(const std::string& key, const std::string& what);
    static void written();

    std::string path_;
    std::string contents_;
    std::optional<std::string> movedAside_;
    sqlite3* db_ = nullptr;
    bool writable_ = false;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
    sqlite3_stmt* del_ = nullptr;

    Changes unsaved_;
    bool clearAllUnsaved_ = false;  // deleteAll is not in the file yet
    Changes batch_;
    bool clearAllInBatch_ = false;
    int batchDepth_ = 0;

    StoreProblem problem_ = StoreProblem::None;
    std::set<std::string> warnedKeys_;
};

// The store of the running game, as behaviours use it.
class Preferences {
  public:
    // Opens the store in the data folder (file "preferences.db") or at an explicit path.
    static PreferencesStore& open(const std::string& path = "");
    static void close();
    static PreferencesStore& store();  // opens the default store on first use

    static bool hasKey(const std::string& key) { return store().hasKey(key); }
    static int getInt(const std::string& key, int defaultValue = 0) {
        return store().getInt(key, defaultValue);
    }
    static void setInt(const std::string& key, int value) { store().setInt(key, value); }
    static std::string getString(const std::string& key, const std::string& d = "") {
        return store().getString(key, d);
    }
    static void setString(const std::string& key, const std::string& value) { store().setString(key, value); }
    static void deleteKey(const std::string& key) { store().deleteKey(key); }
};

// Writes that belong together: begun by the constructor, written in one transaction by commit(). Left without
// commit (an exception), its writes are dropped.
class PreferencesBatch {
  public:
    explicit PreferencesBatch(PreferencesStore& store = Preferences::store()) : store_(store) {
        store_.beginBatch();
    }
    ~PreferencesBatch() {
        if (open_) store_.cancelBatch();
    }
    PreferencesBatch(const PreferencesBatch&) = delete;
    PreferencesBatch& operator=(const PreferencesBatch&) = delete;
    // False: not in the file yet (kept in memory for the next save).
    bool commit() {
        open_ = false;
        return store_.commitBatch();
    }

  private:
    PreferencesStore& store_;
    bool open_ = true;
};

}  // namespace engine
