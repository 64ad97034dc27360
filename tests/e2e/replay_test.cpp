// Replays: the report's hash of the state at the end, recordings of a run's input and their playback.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/e2e/run_game.h"
#include "tests/support/test_support.h"

namespace {

// Exactly sixteen lowercase hex digits are matched, so a hash printed otherwise counts as missing.
// The throw then fails the test with the report and the log in its message.
std::string stateHash(const GameRun& r) {
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex(R"re("stateHash": "([0-9a-f]{16})")re")))
        throw std::runtime_error("no stateHash in the report:\n" + r.out + r.err);
    return m[1];
}

// The report without what depends on the machine's speed.
// The report without what the wall clock measured (times and the counts and means made of them).
std::string steadyPart(const std::string& report) {
    std::istringstream in(report);
    std::string line, out;
    const char* measured[] = {"\"wallSeconds\"",    "\"frameMs\"",       "\"framesOver2ms\"",
                              "\"framesOver16ms\"", "\"minuteMeansUs\"", "\"afterFirstSecond\""};
    // Works by whole lines: a line holding one of the quoted keys goes, with whatever else stands
    // on it. The quotes are part of the search text, so a longer key that merely contains one of
    // these names stays in the comparison.
    while (std::getline(in, line)) {
        bool keep = true;
        for (const char* m : measured) keep = keep && line.find(m) == std::string::npos;
        if (keep) out += line + "\n";
    }
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before a game is started on it.
    std::ofstream(path) << text;
}

// Runs that end and are retried, so that the hash covers menus, taps, falls and new paths.
std::vector<std::string> autoplayRun(const std::string& data, const std::string& seed) {
    // The frame count that the recording test expects follows from these 25 seconds; change both
    // together.
    return {"--headless", "--no-render", "--autoplay-lose-after",
            "5",          "--seconds",   "25",
            "--seed",     seed,          "--data-dir",
            data,         "--report",    "-"};
}

}  // namespace

// Each run gets a new folder, because progress saved by one run would otherwise be the starting
// point of the next. The limit of 300 s is real time; a run killed at it gives kTimedOut and fails
// the exit code checks.
TEST(ReplayTest, TheStateHashIsTheSameForTwoRunsOfASeedAndNotForAnotherSeed) {
    GameRun a = runGame(autoplayRun(testing_support::makeTempDir(), "5"), {}, 300);
    GameRun b = runGame(autoplayRun(testing_support::makeTempDir(), "5"), {}, 300);
    GameRun c = runGame(autoplayRun(testing_support::makeTempDir(), "6"), {}, 300);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    ASSERT_EQ(c.exitCode, 0) << c.err;
    EXPECT_EQ(stateHash(a), stateHash(b));
    // Without this check a hash that ignored the state would pass.
    EXPECT_NE(stateHash(a), stateHash(c));
}

TEST(ReplayTest, AReplayOfARecordedRunEndsInTheSameStateWithTheSameReport) {
    std::string dir = testing_support::makeTempDir();
    std::string recording = dir + "/run.input";
    std::vector<std::string> args = autoplayRun(dir + "/first", "11");
    args.insert(args.end(), {"--record", recording});
    GameRun recorded = runGame(args, {}, 300);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    std::string text = slurp(recording);
    // The autoplay's clicks and taps, each with the frame it was applied in, and the length of the run.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\nevent [0-9]+ pd 0\n)"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\nevent [0-9]+ kd 1\n)"))) << text;
    // 25 seconds at 60 frames each make 1500. The newlines around it, as in the patterns above,
    // make the match a whole line of the recording.
    EXPECT_NE(text.find("\nframes 1500\n"), std::string::npos) << text;

    // Played back from the same (empty) saved progress in another folder, without the autoplay.
    GameRun replayed = runGame(
        {"--headless", "--no-render", "--replay", recording, "--data-dir", dir + "/second", "--report", "-"},
        {}, 300);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(stateHash(replayed), stateHash(recorded));
    EXPECT_EQ(steadyPart(replayed.out), steadyPart(recorded.out));
    // Needed beside the next check: a search for a count of 0 would also find nothing in a report
    // that lacks the field.
    EXPECT_NE(replayed.out.find("\"runsFinished\": "), std::string::npos);
    EXPECT_EQ(replayed.out.find("\"runsFinished\": 0,"), std::string::npos) << "runs ended and were retried";
}

TEST(ReplayTest, ARecordingWithChangingFrameTimesIsPlayedWithThoseTimes) {
    // As a window run records it: the frame time changes from frame to frame.
    std::string dir = testing_support::makeTempDir();
    // A dt line holds from its frame until the next one: frames 1 to 199 take 1/60 s, frame 200
    // takes 1/30 s and 201 to 400 take 1/120 s. Hexadecimal floating point writes a double without
    // rounding: 0x1.1111111111111p-6 is 1.0666.../64, the double for 1/60.
    write(dir + "/window.input",
          "switchback-input 1\nseed 3\nsize 540 960\noffline 1\n"
          "dt 1 0x1.1111111111111p-6\ndt 200 0x1.1111111111111p-5\ndt 201 0x1.1111111111111p-7\n"
          "event 250 kd 1\nevent 251 ku 1\nframes 400\n");
    std::vector<std::string> args = {"--headless",          "--no-render", "--replay",
                                     dir + "/window.input", "--report",    "-"};
    // The folder goes in last so that args.back() can replace it for the second run.
    args.insert(args.end(), {"--data-dir", dir + "/a"});
    GameRun first = runGame(args, {}, 120);
    args.back() = dir + "/b";
    GameRun second = runGame(args, {}, 120);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(first.out.find("\"frames\": 400,"), std::string::npos) << first.out;
    // 199 frames of 1/60 s, one of 1/30 s, 200 of 1/120 s.
    double expected = 199.0 / 60 + 1.0 / 30 + 200.0 / 120;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(first.out, m, std::regex(R"("gameSeconds": ([0-9.]+))")));
    // The sum is about 5.017 s. The tolerance is below even the shortest frame, 1/120 s or 0.0083
    // s, so one frame too many or too few fails.
    EXPECT_NEAR(std::stod(m[1]), expected, 0.002);
    EXPECT_EQ(stateHash(first), stateHash(second));
}

TEST(ReplayTest, BadRecordingsAreRefusedInOneLineNamingTheFileAndLine) {
    std::string dir = testing_support::makeTempDir();
    const std::string head = "switchback-input 1\nseed 3\nsize 540 960\n";
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    // The frame times 0 and 1e-300 must both be refused: being above zero is not enough. Their
    // expected text stops before the value, so it fits both.
    const Case cases[] = {
        {"not a recording", "PNG\n", "line 1: not a switchback input recording"},
        {"unknown event", head + "dt 1 0x1p-6\nevent 5 zz 1\n", "line 5: unknown event 'zz'"},
        {"frames going back", head + "dt 1 0x1p-6\nevent 9 kd 1\nevent 8 ku 1\n",
         "line 6: frame 8 comes after frame 9"},
        {"no frame time", head + "event 9 kd 1\n", "lacks its seed, size or frame times"},
        {"a frame time of nothing", head + "dt 1 0\n", "line 4: a frame time of"},
        {"a frame time that never ends", head + "dt 1 1e-300\n", "line 4: a frame time of"},
        {"garbage number", head + "dt 1 0x1p-6\nevent 4 pm 12 abc\n", "line 5: cannot read"},
        {"trailing words", head + "dt 1 0x1p-6 7\n", "line 4: cannot read"},
        {"after the end", head + "dt 1 0x1p-6\nframes 10\nevent 11 kd 1\n", "line 6: nothing may follow"},
        {"size out of range", "switchback-input 1\nseed 3\nsize 5 960\n", "line 3: size out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/bad.input";
        write(path, c.text);
        GameRun r = runGame({"--headless", "--no-render", "--replay", path, "--data-dir", dir}, {}, 30);
        // A refused recording gives 2, apart from the 1 that the save tests expect when progress
        // or the report could not be written.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    GameRun missing = runGame({"--headless", "--replay", dir + "/none.input", "--data-dir", dir}, {}, 30);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot read the recording"), std::string::npos) << missing.err;
    // bad.input still holds the last case's text here; the clash of the two options must be named
    // even so.
    GameRun both = runGame({"--headless", "--autoplay", "--replay", dir + "/bad.input"}, {}, 30);
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("cannot go with --autoplay"), std::string::npos) << both.err;
}
