// The preferences store: persistence across processes, no lost writes on a killed process, damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/platform/preferences.h"
#include "tests/support/test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// dir must stay declared before path, since members are initialised in that order and path is
// built from dir.
class PreferencesTest : public testing_support::EngineTest {
  protected:
    std::string dir = testing_support::makeTempDir();
    std::string path = dir + "/preferences.db";
    ~PreferencesTest() override { fs::remove_all(dir); }
};

// Runs fn in a child process and waits for it; returns its exit status.
template <class Fn>
int inChild(Fn fn) {
    // _exit leaves the child without running exit handlers or flushing stdio buffers copied from
    // the parent, which would otherwise print test output twice. Objects local to fn are still
    // destroyed, because fn returns first.
    pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A store file holding key0 .. key<count - 1>, closed, its write-ahead log folded in, open for patching.
std::fstream storeWithKeys(const std::string& p, int count) {
    {
        // The inner scope closes the store before its side files are removed. Without a log beside
        // it, the main file is all that the next open reads, so a patch to it cannot be hidden by
        // newer pages in the log.
        PreferencesStore s(p);
        for (int i = 0; i < count; ++i) s.setInt("key" + std::to_string(i), i);
    }
    fs::remove(p + "-wal");
    fs::remove(p + "-shm");
    return std::fstream(p, std::ios::in | std::ios::out | std::ios::binary);
}

}  // namespace

TEST_F(PreferencesTest, AValueWrittenByOneProcessIsReadByTheNext) {
    // The store is closed when the lambda returns, so the values read below can have come through
    // the file alone.
    int status = inChild([&] {
        PreferencesStore s(path);
        s.setInt("HiScore", 42);
        s.setInt("GamesPlayed", 3);
        s.setInt("GamesPlayed", 4);
        s.setString("name", "ball");
    });
    ASSERT_TRUE(WIFEXITED(status));
    PreferencesStore s(path);
    EXPECT_TRUE(s.hasKey("HiScore"));
    EXPECT_EQ(s.getInt("HiScore"), 42);
    EXPECT_EQ(s.getInt("GamesPlayed"), 4);
    EXPECT_EQ(s.getString("name"), "ball");
    EXPECT_FALSE(s.hasKey("RedScore"));
    EXPECT_EQ(s.getInt("RedScore", -1), -1);
    EXPECT_EQ(s.getInt("name", 7), 7) << "a text is not read as a number";
    EXPECT_TRUE(s.deleteKey("HiScore"));
    EXPECT_FALSE(s.hasKey("HiScore"));
}

TEST_F(PreferencesTest, KeysAreDataNotSql) {
    PreferencesStore s(path);
    // Pasted into a statement as text, the quote would end the literal and the rest would run as
    // SQL. The write of "after" shows that the table is still there.
    const std::string evil = "x'); DROP TABLE preferences; --";
    EXPECT_TRUE(s.setInt(evil, 5));
    EXPECT_EQ(s.getInt(evil), 5);
    EXPECT_TRUE(s.setInt("after", 1));
    EXPECT_EQ(s.getInt("after"), 1);
}

// The child reports the number of each finished write through a pipe, and the parent kills it at
// an arbitrary moment. Each reported number must then be found in the store, or a later one that
// reused its key.
TEST_F(PreferencesTest, AKilledProcessLosesNoWriteThatHadReturned) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // With the read end closed here, the child's write fails once the parent is gone, instead
        // of the child filling the pipe and waiting for ever.
        close(fds[0]);
        PreferencesStore s(path);
        for (int i = 0;; ++i) {
            s.setInt("k" + std::to_string(i % 500), i);
            // Only after the write has returned does the parent learn of it.
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    // The parent must drop its own write end, or the read loop after the kill would never see the
    // end of the pipe and would hang.
    close(fds[1]);
    int last = -1, v;
    // Let a burst of writes go through, then kill the writer in the middle of one.
    while (last < 300 && read(fds[0], &v, sizeof v) == sizeof v) last = v;
    kill(pid, SIGKILL);
    while (read(fds[0], &v, sizeof v) == sizeof v) last = v;  // writes that returned before the kill
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    ASSERT_GE(last, 300);

    PreferencesStore s(path);
    EXPECT_FALSE(s.inMemory());
    // A log left behind by a killed writer is a normal state to recover from, not damage.
    EXPECT_FALSE(s.movedAside().has_value());
    // The keys repeat every 500 writes, so just the last 500 can be checked. With last = 1200
    // these are writes 701 to 1200. The child may have finished write 1201 without reporting it,
    // and that one replaces write 701 under k201, which is why the check is "at least i" and not
    // "equal to i".
    for (int i = std::max(0, last - 499); i <= last; ++i) {
        int got = s.getInt("k" + std::to_string(i % 500), -1);
        ASSERT_GE(got, i) << "write " << i << " was lost";
    }
}

TEST_F(PreferencesTest, ADamagedOrForeignFileIsMovedAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
    } cases[] = {
        {"text file", [](const std::string& p) { std::ofstream(p) << "this is not a database at all\n"; }},
        {"empty header garbage",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(8192, '\xff'); }},
        {"damaged pages",
         [](const std::string& p) {
             // Scribble over the pages after the header.
             std::fstream f = storeWithKeys(p, 2000);
             // The first page stays whole, so the file still looks like a database when opened.
             // With pages of 4096 bytes the junk runs from byte 4196 to 24196, from the second
             // page into the sixth.
             f.seekp(4096 + 100);
             std::string junk(20000, '\x5a');
             f.write(junk.data(), junk.size());
         }},
        // Sound pages, but the key index lacks a row that the table has (the quick check passes it): a
        // lookup of that key finds nothing, and a write of it would add a second row.
        {"a key missing from its index",
         [](const std::string& p) {
             std::fstream f = storeWithKeys(p, 10);
             std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
             // The table is page 2, its key index page 3: "key5" there becomes "key6".
             const size_t at = bytes.find("key5", 2 * 4096);
             // A failed ASSERT leaves just this lambda; the case then goes on with an undamaged
             // file and fails at the movedAside check.
             ASSERT_NE(at, std::string::npos);
             // Offset 3 is the digit of "key5". After the patch the index holds "key6" twice and
             // "key5" not at all, while the table is unchanged.
             f.seekp(static_cast<std::streamoff>(at + 3));
             f.put('6');
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder and an empty log for each case, so that a file moved aside or an error
        // logged by the case before cannot satisfy the checks.
        fs::remove_all(dir);
        fs::create_directories(dir);
        logSink->clear();
        c.damage(path);
        PreferencesStore s(path);
        EXPECT_FALSE(s.inMemory());
        // ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(s.movedAside().has_value());
        EXPECT_TRUE(fs::exists(*s.movedAside()));
        EXPECT_EQ(logSink->count(LogLevel::Error, "is damaged", false), 1);
        // Two of the cases begin as stores that hold key1, so this shows that nothing is carried
        // over from the damaged file.
        EXPECT_FALSE(s.hasKey("key1"));
        EXPECT_TRUE(s.setInt("HiScore", 1));
        EXPECT_EQ(s.getInt("HiScore"), 1);
    }
}

TEST_F(PreferencesTest, AnUnwritableFolderFallsBackToMemory) {
    if (geteuid() == 0) {
        // root writes everywhere; use a path below a regular file instead
    }
    // A path that runs through a regular file cannot be created by any user, whereas permission
    // bits would not stop root.
    std::string blocker = dir + "/file";
    std::ofstream(blocker) << "x";
    PreferencesStore s(blocker + "/sub/preferences.db");
    EXPECT_TRUE(s.inMemory());
    EXPECT_EQ(logSink->count(LogLevel::Error, "keeping preferences in memory", false), 1);
    // Not in a file, so not reported as saved; kept in memory, it reads back all the same.
    EXPECT_FALSE(s.setInt("a", 2));
    EXPECT_EQ(s.getInt("a"), 2);
}

// Opening a second store on the same path shows what has reached the file, while s shows its own
// uncommitted view. Comparing the two is how the test tells a pending batch from a committed one.
TEST_F(PreferencesTest, ABatchReachesTheFileWholeAtItsCommitOrNotAtAll) {
    PreferencesStore s(path);
    {
        PreferencesBatch batch(s);
        s.setInt("HiScore", 13);
        s.setInt("GamesPlayed", 1);
        EXPECT_EQ(s.getInt("HiScore"), 13) << "reads see the batch";
        {
            PreferencesBatch inner(s);
            s.setInt("RedScore", 2);
            // The inner commit succeeds but writes nothing to the file by itself; its changes wait
            // for the outer batch, as the reader below confirms.
            EXPECT_TRUE(inner.commit());
        }
        PreferencesStore reader(path);
        EXPECT_FALSE(reader.hasKey("HiScore")) << "nothing is in the file before the outer commit";
        EXPECT_FALSE(reader.hasKey("RedScore"));
        EXPECT_TRUE(batch.commit());
    }
    {
        PreferencesStore reader(path);
        EXPECT_EQ(reader.getInt("HiScore"), 13);
        EXPECT_EQ(reader.getInt("GamesPlayed"), 1);
        EXPECT_EQ(reader.getInt("RedScore"), 2);
    }
    // A batch left by an exception leaves nothing behind, in memory or in the file.
    try {
        PreferencesBatch batch(s);
        s.setInt("HiScore", 99);
        s.deleteKey("GamesPlayed");
        // Unwinding destroys the batch without a commit, which must undo both the changed value
        // and the deleted key.
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(s.getInt("HiScore"), 13);
    EXPECT_TRUE(s.hasKey("GamesPlayed"));
    {
        PreferencesBatch batch(s);
        // The order matters: "after" is set once everything is cleared, so it must survive the
        // commit.
        s.deleteAll();
        s.setInt("after", 1);
        EXPECT_FALSE(s.hasKey("HiScore"));
        EXPECT_TRUE(batch.commit());
    }
    PreferencesStore reader(path);
    EXPECT_FALSE(reader.hasKey("HiScore"));
    EXPECT_FALSE(reader.hasKey("RedScore"));
    EXPECT_EQ(reader.getInt("after"), 1);
}

TEST_F(PreferencesTest, AValueOfAnotherKindReadsAsTheDefaultWithOneWarning) {
    // The limits are tested from both sides. Cut to 32 bits, 4294967296 would read as 0 and
    // -2147483649 as 2147483647, so both must give the default instead. The smallest int is
    // written as a subtraction because the literal 2147483648 does not fit an int.
    struct Case {
        const char* key;
        const char* sql;  // the stored value, as SQL
        int expected;     // read with the default -7
    } cases[] = {
        {"text", "'12abc'", -7},
        {"real", "2.5", -7},
        {"whole real", "3.0", -7},
        {"above 32 bits", "4294967296", -7},
        {"below 32 bits", "-2147483649", -7},
        {"blob", "x'0102'", -7},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", -2147483647 - 1},
    };
    {
        sqlite3* db = nullptr;
        // The rows are written through SQLite directly, because setInt and setString could not
        // produce most of these kinds.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The value column has no type on purpose. SQLite then keeps each value in the kind it was
        // written as, whereas an INTEGER column would turn 3.0 into 3 and the "whole real" case
        // would test nothing.
        std::string sql = "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value);";
        for (const Case& c : cases)
            sql += std::string("INSERT INTO preferences VALUES ('") + c.key + "', " + c.sql + ");";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    PreferencesStore s(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.getInt(c.key, -7), c.expected);
        // The second read must give the same answer without adding a second warning.
        EXPECT_EQ(s.getInt(c.key, -7), c.expected);
        int warnings =
            logSink->count(LogLevel::Warning, std::string("preferences: ") + c.key + " holds", false);
        EXPECT_EQ(warnings, c.expected == -7 ? 1 : 0);
    }
}

TEST_F(PreferencesTest, WritesThatCannotBeSavedAreKeptAndSavedWhenTheStoreCanBeWritten) {
    fs::create_directory(path);  // something that is not a store in its place
    PreferencesStore s(path);
    EXPECT_TRUE(s.inMemory());
    EXPECT_EQ(s.problem(), StoreProblem::NotAStore);
    EXPECT_EQ(s.problemText(), "Progress will not be saved: the save file is not a store");
    EXPECT_FALSE(s.setInt("HiScore", 5));
    EXPECT_FALSE(s.setInt("GamesPlayed", 2));
    // A key set and then deleted while nothing can be saved must not turn up in the file after the
    // later save.
    EXPECT_FALSE(s.setInt("gone", 1));
    EXPECT_FALSE(s.deleteKey("gone"));
    EXPECT_EQ(s.getInt("HiScore"), 5) << "kept in memory";
    EXPECT_FALSE(s.hasKey("gone"));
    EXPECT_TRUE(s.hasUnsaved());
    EXPECT_EQ(logSink->count(LogLevel::Error, "progress will not be saved", false), 1) << "said once";
    EXPECT_TRUE(fs::is_directory(path)) << "what is in its place is left alone";

    // With the folder gone the path is free, and save can create the store there and write out
    // what was held in memory.
    fs::remove(path);
    EXPECT_TRUE(s.save());
    EXPECT_EQ(s.problem(), StoreProblem::None);
    EXPECT_EQ(s.problemText(), "");
    EXPECT_FALSE(s.hasUnsaved());
    EXPECT_EQ(logSink->count(LogLevel::Info, "can be written again", false), 1);
    PreferencesStore reader(path);
    EXPECT_EQ(reader.getInt("HiScore"), 5);
    EXPECT_EQ(reader.getInt("GamesPlayed"), 2);
    EXPECT_FALSE(reader.hasKey("gone"));
}

TEST_F(PreferencesTest, ADatabaseOfSomethingElseIsNeitherChangedNorMovedAside) {
    // The first schema has a table of the expected name with other columns, the second lacks that
    // table. Both are sound databases, so unlike a damaged file they must stay where they are.
    for (const char* schema : {"CREATE TABLE preferences (name TEXT, score INTEGER)",
                               "CREATE TABLE scores (name TEXT, score INTEGER)"}) {
        SCOPED_TRACE(schema);
        fs::remove_all(dir);
        fs::create_directories(dir);
        logSink->clear();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        auto bytes = [&] {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // Read after sqlite3_close, when the schema is completely in the file.
        const std::string before = bytes();
        {
            // The store is closed before the bytes are compared, so a change made while closing
            // would be noticed too.
            PreferencesStore s(path);
            EXPECT_EQ(s.problem(), StoreProblem::NotAStore);
            EXPECT_FALSE(s.movedAside().has_value());
            EXPECT_FALSE(s.setInt("HiScore", 3));
            EXPECT_EQ(s.getInt("HiScore"), 3);
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(logSink->count(LogLevel::Error, "is not a preferences store", false), 1);
    }
}
