// Saved progress under faults, at the level of the whole program: kills at random moments and at each commit,
// stop signals, stores that cannot be written (read-only, full, not a store) and reports that cannot be
// written. The game says in its log what it is about to store ("storing best ..."), before the commit, so a
// store that was cut short must hold the last of those states or the one before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/platform/preferences.h"
#include "tests/e2e/run_game.h"
#include "tests/support/test_support.h"


namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Error lines of the log, leaving out those that name `other` (the social service's store fills the same
// disk).
int errorLinesBesides(const std::string& log, const std::string& other) {
    std::istringstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find("[error]") != std::string::npos && line.find(other) == std::string::npos;
    return n;
}

struct Progress {
    int best = 0, played = 0, red = 0, blue = 0, green = 0, yellow = 0, purple = 0;
    bool operator==(const Progress&) const = default;
    bool noneBelow(const Progress& o) const {
        return best >= o.best && played >= o.played && red >= o.red && blue >= o.blue && green >= o.green &&
               yellow >= o.yellow && purple >= o.purple;
    }
};

std::ostream& operator<<(std::ostream& os, const Progress& p) {
    return os << "{best " << p.best << ", played " << p.played << ", gems r" << p.red << " b" << p.blue
              << " g" << p.green << " y" << p.yellow << " p" << p.purple << "}";
}

const char* const kGemKeys[] = {"RedScore", "BlueScore", "GreenScore", "YellowScore", "PurpleScore"};

// Opens the store as the game would and reads the seven values; false when it does not open cleanly.
bool readStore(const std::string& path, Progress& p) {
    engine::PreferencesStore s(path);
    p = {s.getInt("HiScore"),    s.getInt("GamesPlayed"), s.getInt("RedScore"),   s.getInt("BlueScore"),
         s.getInt("GreenScore"), s.getInt("YellowScore"), s.getInt("PurpleScore")};
    return !s.inMemory() && !s.readOnly() && !s.movedAside() && s.problem() == engine::StoreProblem::None;
}

void writeStore(const std::string& path, const Progress& p) {
    engine::PreferencesStore s(path);
    engine::PreferencesBatch batch(s);
    s.setInt("HiScore", p.best);
    s.setInt("GamesPlayed", p.played);
    const int gems[] = {p.red, p.blue, p.green, p.yellow, p.purple};
    for (int i = 0; i < 5; ++i) s.setInt(kGemKeys[i], gems[i]);
    ASSERT_TRUE(batch.commit());
}

// The states the game said it was storing, in order, from the whole lines of its log.
std::vector<Progress> announcedStates(const std::string& log) {
    std::vector<Progress> out;
    std::istringstream in(log.substr(0, log.rfind('\n') == std::string::npos ? 0 : log.rfind('\n') + 1));
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("storing best ");
        if (at == std::string::npos) continue;
        Progress p;
        if (std::sscanf(line.c_str() + at,
                        "storing best %d, games played %d, gems RedScore %d BlueScore %d GreenScore %d "
                        "YellowScore %d PurpleScore %d",
                        &p.best, &p.played, &p.red, &p.blue, &p.green, &p.yellow, &p.purple) == 7)
            out.push_back(p);
    }
    return out;
}

// A store cut short holds what the last announcement said, or what it held before that one.
::testing::AssertionResult wholeState(const Progress& stored, const Progress& before,
                                      const std::vector<Progress>& announced) {
    Progress last = announced.empty() ? before : announced.back();
    Progress previous = announced.size() >= 2 ? announced[announced.size() - 2] : before;
    if (stored == last || stored == previous) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "store holds " << stored << ", neither the last announced state "
                                         << last << " nor the one before " << previous;
}

int reportField(const std::string& json, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": (-?[0-9]+)")))
        throw std::runtime_error("no " + key + " in report:\n" + json);
    return std::stoi(m[1]);
}

// The five colours of a gem group of the report, in the store's key order (red, blue, green, yellow, purple).
std::array<int, 5> reportGems(const std::string& json, const std::string& group) {
    std::array<int, 5> out{};
    const char* colours[] = {"red", "blue", "green", "yellow", "purple"};
    for (int i = 0; i < 5; ++i) {
        std::smatch m;
        if (!std::regex_search(json, m,
                               std::regex("\"" + group + "\": \\{[^}]*\"" + colours[i] + "\": (-?[0-9]+)")))
            throw std::runtime_error("no " + group + "." + colours[i] + " in report:\n" + json);
        out[i] = std::stoi(m[1]);
    }
    return out;
}

std::array<int, 5> gems(const Progress& p) {
    return {p.red, p.blue, p.green, p.yellow, p.purple};
}

// The game, headless and without drawing unless the arguments say "--windowed" (taken out: a window is the
// game's default).
class Game : public ChildProcess {
  public:
    explicit Game(std::vector<std::string> args, const std::vector<std::string>& env = {})
        : ChildProcess(command(std::move(args)), {.env = env}) {}

  private:
    static std::vector<std::string> command(std::vector<std::string> args) {
        std::vector<std::string> argv{SWITCHBACK_EXE};
        if (auto w = std::find(args.begin(), args.end(), "--windowed"); w != args.end())
            args.erase(w);
        else
            argv.insert(argv.end(), {"--headless", "--no-render"});
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

// NAME=value with `add` before what this process has of it (joined by `separator`), so that what the test
// run set (a sanitizer's preloads and options) stays.
std::string prepended(const char* name, const std::string& add, char separator) {
    const char* had = std::getenv(name);
    return std::string(name) + "=" + add + (had && *had ? separator + std::string(had) : "");
}

// This test process takes a mount namespace of its own, so that it can mount a small tmpfs or make a file
// read-only (permission bits do not stop root) without touching the machine. False where that is not allowed.
bool ownMountNamespace() {
    static int done = 0;  // 1 yes, -1 no
    if (done) return done > 0;
    done = -1;
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNS) != 0) return false;
    } else {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    done = 1;
    return true;
}

bool makeReadOnly(const std::string& path) {
    return mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Fills the file system of dir with one file until no byte more fits.
void fillDisk(const std::string& file) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

const Progress kStored{40, 5, 3, 0, 12, 1, 7};

}  // namespace

TEST(Saves, KillsAtRandomMomentsNeverTakeProgressBackNorLeaveHalfAGameOver) {
    std::string data = testing_support::makeTempDir();
    std::string store = data + "/preferences.db";
    writeStore(store, {});
    // The kills fall over the time a few game overs take in this build (a sanitizer build is several times
    // slower than a release build): measured once, on a store of its own.
    int firstGameOverMs = 0;
    {
        std::string probeData = testing_support::makeTempDir();
        auto start = std::chrono::steady_clock::now();
        Game probe(
            {"--autoplay-lose-after", "5", "--seconds", "100000", "--seed", "0", "--data-dir", probeData});
        ASSERT_TRUE(probe.waitForError("game over:")) << probe.err();
        firstGameOverMs = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
        probe.signal(SIGKILL);
        probe.wait();
        fs::remove_all(probeData);
    }
    std::mt19937 rng(20261225);
    std::uniform_int_distribution<int> delayMs(5, std::max(400, 3 * firstGameOverMs));
    int gameOvers = 0, cutAfterAGameOver = 0;
    Progress before;
    ASSERT_TRUE(readStore(store, before));
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        Game game({"--autoplay-lose-after", "5", "--seconds", "100000", "--seed", std::to_string(i),
                   "--data-dir", data});
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        game.signal(SIGKILL);
        ASSERT_EQ(game.wait(), 128 + SIGKILL);
        std::vector<Progress> announced = announcedStates(game.err());
        gameOvers += static_cast<int>(announced.size());
        cutAfterAGameOver += announced.empty() ? 0 : 1;
        Progress after;
        ASSERT_TRUE(readStore(store, after)) << "the store no longer opens cleanly";
        ASSERT_TRUE(after.noneBelow(before)) << before << " went back to " << after;
        ASSERT_TRUE(wholeState(after, before, announced));
        before = after;
    }
    // The kills landed among the game overs, not only before the first.
    EXPECT_GT(cutAfterAGameOver, 40);
    EXPECT_GT(gameOvers, 100);
    EXPECT_GT(before.played, 50);
    fs::remove_all(data);
}

TEST(Saves, AKillAtEachCommitLeavesAWholeGameOverOrNone) {
    int killed = 0;
    std::vector<int> playedSeen;
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("killed at sync " + std::to_string(n));
        std::string data = testing_support::makeTempDir();
        writeStore(data + "/preferences.db", {});
        Progress before;
        ASSERT_TRUE(readStore(data + "/preferences.db", before));
        Game game(
            {"--autoplay-lose-after", "5", "--seconds", "30", "--seed", "11", "--data-dir", data},
            {prepended("LD_PRELOAD", KILL_AT_SYNC_LIB, ':'), "SWITCHBACK_KILL_AT_SYNC=" + std::to_string(n),
             prepended("ASAN_OPTIONS", "verify_asan_link_order=0", ':')});
        int status = game.wait();
        killed += status == 128 + SIGKILL;
        Progress after;
        ASSERT_TRUE(readStore(data + "/preferences.db", after));
        std::vector<Progress> announced = announcedStates(game.err());
        if (status == 128 + SIGKILL) {
            EXPECT_TRUE(wholeState(after, before, announced));
        } else {
            ASSERT_EQ(status, 0) << game.err();
            ASSERT_FALSE(announced.empty());
            EXPECT_EQ(after, announced.back()) << "a run that ended in order stores all it said";
        }
        playedSeen.push_back(after.played);
        fs::remove_all(data);
    }
    // The hook did cut runs short, before, between and after game overs.
    EXPECT_GE(killed, 3);
    EXPECT_NE(std::find(playedSeen.begin(), playedSeen.end(), 0), playedSeen.end());
    EXPECT_NE(std::find(playedSeen.begin(), playedSeen.end(), 1), playedSeen.end());
    EXPECT_NE(std::find(playedSeen.begin(), playedSeen.end(), 2), playedSeen.end());
}

TEST(Saves, EveryWayOutKeepsTheGemsOfARunThatHasNotEnded) {
    struct Case {
        const char* what;
        int signal;  // 0: the run ends at the end of --seconds
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"end of --seconds", 0, {"--seconds", "60"}},
        {"SIGTERM", SIGTERM, {"--seconds", "100000"}},
        {"SIGINT", SIGINT, {"--seconds", "100000"}},
        {"SIGHUP", SIGHUP, {"--seconds", "100000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = testing_support::makeTempDir();
        writeStore(data + "/preferences.db", kStored);
        std::vector<std::string> args{"--autoplay",         "--seed", "11", "--data-dir", data, "--report",
                                      data + "/report.json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Game game(args);
        if (c.signal) {
            // Well into the first run (the autoplay plays on without falling): the splash took 3 s of game
            // time, so twelve times as long again is some 30 s into the run, however fast the machine.
            auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(game.waitForError("scene loaded: Ball"));
            std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(
                150ms, 12 * (std::chrono::steady_clock::now() - start)));
            game.signal(c.signal);
        }
        int status = game.wait();
        EXPECT_EQ(status, c.signal ? 128 + c.signal : 0) << game.err();
        std::string report = slurp(data + "/report.json");
        ASSERT_FALSE(report.empty()) << "no report written";
        if (c.signal) {
            EXPECT_EQ(count(game.err(), std::string("stopped by ") + c.what), 1);
        }
        Progress after;
        ASSERT_TRUE(readStore(data + "/preferences.db", after));
        std::array<int, 5> collected = reportGems(report, "gems"), expected = gems(kStored);
        int sum = 0;
        for (int i = 0; i < 5; ++i) {
            expected[i] += collected[i];
            sum += collected[i];
        }
        EXPECT_GT(sum, 10) << "the run collected gems\n" << report;
        EXPECT_EQ(reportField(report, "runsFinished"), 0);
        EXPECT_EQ(gems(after), expected);
        EXPECT_EQ(reportGems(report, "gemTotals"), expected) << "the report is written after the save";
        // The run that has not ended is not counted, and its score is not the best.
        EXPECT_EQ(after.played, kStored.played);
        EXPECT_EQ(after.best, kStored.best);
        fs::remove_all(data);
    }
}

TEST(Saves, AStoreThatCannotBeWrittenShowsWhatItHoldsAndSaysSoOnce) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& data)> spoil;  // false: not possible here
        const char* reason;
        bool readable;
    };
    const Case cases[] = {
        {"read-only file",
         [](const std::string& d) { return ownMountNamespace() && makeReadOnly(d + "/preferences.db"); },
         "is read-only", true},
        {"read-only folder", [](const std::string& d) { return ownMountNamespace() && makeReadOnly(d); },
         "is read-only", true},
        {"a folder in its place",
         [](const std::string& d) {
             fs::remove(d + "/preferences.db");
             fs::create_directory(d + "/preferences.db");
             return true;
         },
         "is not a preferences store", false},
        {"a database of another layout",
         [](const std::string& d) {
             fs::remove(d + "/preferences.db");
             sqlite3* db = nullptr;
             sqlite3_open((d + "/preferences.db").c_str(), &db);
             int rc = sqlite3_exec(db,
                                   "CREATE TABLE preferences (name TEXT, score INTEGER);"
                                   "INSERT INTO preferences VALUES ('HiScore', 40)",
                                   nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return rc == SQLITE_OK;
         },
         "is not a preferences store", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = testing_support::makeTempDir();
        writeStore(data + "/preferences.db", kStored);
        if (!c.spoil(data)) {
            ADD_FAILURE() << "cannot set the case up here (no mount namespace?)";
            continue;
        }
        const std::string before =
            fs::is_regular_file(data + "/preferences.db") ? slurp(data + "/preferences.db") : "(folder)";
        std::string reportPath = testing_support::makeTempDir() + "/report.json";
        Game game({"--autoplay-lose-after", "2", "--seconds", "40", "--seed", "5", "--data-dir", data,
                   "--report", reportPath});
        int status = game.wait();
        std::string log = game.err();
        EXPECT_EQ(status, 1) << "progress was not saved: the run does not end as a success\n" << log;
        EXPECT_EQ(count(log, "progress will not be saved"), 1) << log;
        EXPECT_EQ(count(log, std::string("preferences.db ") + c.reason), 1) << log;
        std::string report = slurp(reportPath);
        ASSERT_FALSE(report.empty());
        int runs = reportField(report, "runsFinished");
        EXPECT_GT(runs, 1);
        // The stored values count on: they were read, shown and kept in memory.
        Progress start = c.readable ? kStored : Progress{};
        EXPECT_EQ(reportField(report, "gamesPlayed"), start.played + runs);
        EXPECT_GE(reportField(report, "bestScore"), start.best);
        const std::string after =
            fs::is_regular_file(data + "/preferences.db") ? slurp(data + "/preferences.db") : "(folder)";
        EXPECT_TRUE(before == after) << "the file was changed";
        umount(data.c_str());
        umount((data + "/preferences.db").c_str());
        fs::remove_all(data);
    }
}

TEST(Saves, AFullDiskKeepsTheLastGoodValuesAndSavesAllOnceSpaceIsFreed) {
    if (!ownMountNamespace()) GTEST_SKIP() << "no mount namespace here: cannot mount a small tmpfs";
    auto tmpfs = [] {
        std::string dir = testing_support::makeTempDir();
        EXPECT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m"), 0);
        return dir;
    };
    {
        SCOPED_TRACE("full from the start, never freed");
        std::string data = tmpfs();
        writeStore(data + "/preferences.db", kStored);
        fillDisk(data + "/filler");
        Game game({"--autoplay-lose-after", "2", "--seconds", "40", "--seed", "5", "--data-dir", data,
                   "--report", "-"});
        EXPECT_EQ(game.wait(), 1);
        std::string log = game.err();
        EXPECT_EQ(count(log, "progress will not be saved"), 1) << log;
        EXPECT_EQ(count(log, "preferences.db is on a full disk"), 1) << log;
        EXPECT_EQ(count(log, "disk I/O error"), 0) << log;
        int runs = reportField(game.out(), "runsFinished");
        EXPECT_GT(runs, 1);
        EXPECT_EQ(reportField(game.out(), "gamesPlayed"), kStored.played + runs)
            << "the stored values are shown";
        fs::remove(data + "/filler");
        Progress after;
        ASSERT_TRUE(readStore(data + "/preferences.db", after));
        EXPECT_EQ(after, kStored) << "the last good values are kept";
        umount(data.c_str());
    }
    {
        SCOPED_TRACE("fills during play, then freed");
        std::string data = tmpfs();
        writeStore(data + "/preferences.db", kStored);
        Game game({"--autoplay-lose-after", "2", "--seconds", "3000", "--seed", "5", "--data-dir", data,
                   "--report", "-"});
        ASSERT_TRUE(game.waitForError("storing best", 2));
        fillDisk(data + "/filler");
        ASSERT_TRUE(game.waitForError("progress will not be saved")) << game.err();
        ASSERT_TRUE(game.waitForError("storing best", count(game.err(), "storing best") + 2));
        fs::remove(data + "/filler");
        EXPECT_EQ(game.wait(), 0);
        std::string log = game.err();
        EXPECT_EQ(count(log, "progress will not be saved"), 1) << log;
        EXPECT_EQ(count(log, "can be written again"), 1) << log;
        EXPECT_LE(errorLinesBesides(log, "social.db"), 1) << log;
        Progress after;
        ASSERT_TRUE(readStore(data + "/preferences.db", after));
        std::vector<Progress> announced = announcedStates(log);
        ASSERT_FALSE(announced.empty());
        EXPECT_EQ(after, announced.back()) << "what was played while the disk was full is saved";
        EXPECT_EQ(after.played, kStored.played + reportField(game.out(), "runsFinished"));
        umount(data.c_str());
    }
}

TEST(Saves, AReportThatCannotBeWrittenFailsTheRunWithAMessage) {
    for (std::string target : {"/dev/full", "/nonexistent-folder/report.json"}) {
        SCOPED_TRACE(target);
        std::string data = testing_support::makeTempDir();
        Game game({"--seconds", "1", "--data-dir", data, "--report", target});
        EXPECT_EQ(game.wait(), 1);
        EXPECT_EQ(count(game.err(), "cannot write the report to " + target + ": "), 1) << game.err();
        fs::remove_all(data);
    }
}

TEST(Saves, TheQuitQuestionInAWindowKeepsTheGemsOfTheRun) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "no display or no xdotool (run under xvfb-run to test the window)";
    std::string data = testing_support::makeTempDir();
    writeStore(data + "/preferences.db", kStored);
    // Bounded: should the quit question be missed, the run still ends (and the test fails on its status).
    Game game({"--windowed", "--autoplay", "--mute", "--seed", "11", "--seconds", "90", "--data-dir", data,
               "--report", data + "/report.json"});
    // The autoplay first watches one rewarded video at the menu; its gems are stored when it is granted.
    ASSERT_TRUE(game.waitForError("keeping the gems", 1, 60s)) << game.err();
    std::this_thread::sleep_for(5s);  // some seconds of the run, in real time
    // Escape, then YES at once: the autoplay would answer NO after its reaction time. The YES button's
    // centre is 110 px left of and 20 px below the window's centre.
    std::string window;
    if (std::FILE* f = popen(
            ("timeout 20 xdotool search --sync --pid " + std::to_string(game.pid()) + " | tail -1").c_str(),
            "r")) {
        char buf[64] = {};
        if (std::fgets(buf, sizeof buf, f)) window = std::to_string(std::atol(buf));
        pclose(f);
    }
    ASSERT_FALSE(window.empty() || window == "0") << "no window of the game";
    std::string xdo = "xdotool windowfocus " + window + " mousemove --window " + window +
                      " 160 500 sleep 0.1 key Escape sleep 0.15 mousedown 1 sleep 0.05 mouseup 1";
    ASSERT_EQ(std::system(xdo.c_str()), 0);
    EXPECT_EQ(game.wait(), 0) << game.err();
    std::string report = slurp(data + "/report.json");
    ASSERT_FALSE(report.empty());
    EXPECT_LT(reportField(report, "gameSeconds"), 89) << "the quit question did not end the run";
    Progress after;
    ASSERT_TRUE(readStore(data + "/preferences.db", after));
    std::array<int, 5> collected = reportGems(report, "gems"), expected = gems(kStored);
    for (int i = 0; i < 5; ++i) expected[i] += collected[i];
    EXPECT_EQ(gems(after), expected);
    EXPECT_EQ(after.played, kStored.played + reportField(report, "runsFinished"));
    // The last save is the one on the way out, after the reward's, with the gems the run added to it.
    std::vector<Progress> announced = announcedStates(game.err());
    ASSERT_GE(count(game.err(), "keeping the gems"), 2) << game.err();
    ASSERT_GE(announced.size(), 2u);
    EXPECT_EQ(after, announced.back());
    auto sum = [](const Progress& p) { return p.red + p.blue + p.green + p.yellow + p.purple; };
    EXPECT_GT(sum(after), sum(announced[announced.size() - 2])) << "the run collected gems";
    fs::remove_all(data);
}
