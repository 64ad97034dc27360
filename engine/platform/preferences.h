#pragma once
// The persistent preferences store: integers (and texts) under string keys in one SQLite database in the
// writable data folder. Every write is committed before the call returns. A damaged database is logged,
// moved aside and replaced by an empty one; the game never crashes on it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class PreferencesStore {
  public:
    // Opens (or creates) the store at path. Never throws for a bad file: see above. When even a fresh
    // database cannot be made there, the store lives in memory for this run and says so in the log.
    explicit PreferencesStore(const std::string& path);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    bool hasKey(const std::string& key);
    int getInt(const std::string& key, int defaultValue = 0);
    bool setInt(const std::string& key, int value);
    std::string getString(const std::string& key, const std::string& defaultValue = "");
    bool setString(const std::string& key, const std::string& value);
    bool deleteKey(const std::string& key);
    bool deleteAll();

    const std::string& path() const { return path_; }
    bool inMemory() const { return inMemory_; }
    // Where a damaged file was moved, if one was found at open.
    const std::optional<std::string>& movedAside() const { return movedAside_; }

    // Called on the writing thread after every committed write of any store (a host whose files live in
    // memory copies them to lasting storage then). Empty: nothing is called.
    static void setWriteListener(std::function<void()> listener);

  private:
    bool openAt(const std::string& path, std::string& error, bool& damaged);
    void close();
    bool exec(const char* sql);
    std::optional<std::string> readRaw(const std::string& key, bool& isInt, long long& intValue);
    template <class BindValue>
    bool put(const std::string& key, BindValue bindValue);
    static void written();

    std::string path_;
    bool inMemory_ = false;
    std::optional<std::string> movedAside_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
    sqlite3_stmt* del_ = nullptr;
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

}  // namespace engine
