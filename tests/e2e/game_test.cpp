// Whole games played by the autoplay through the real executable: scores, gems, the path's pace, the
// report against the saved preferences, runs that end and are retried, a restart, and a screenshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "engine/platform/preferences.h"
#include "engine/render/texture.h"
#include "tests/e2e/run_game.h"
#include "tests/support/test_support.h"

namespace {

// The integer or number after "key": in the report.
double field(const std::string& json, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": (-?[0-9.]+)")))
        throw std::runtime_error("no " + key + " in report:\n" + json);
    return std::stod(m[1]);
}
double gem(const std::string& json, const std::string& group, const std::string& colour) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + group + "\": \\{[^}]*\"" + colour + "\": (-?[0-9]+)")))
        throw std::runtime_error("no " + group + "." + colour + " in report:\n" + json);
    return std::stod(m[1]);
}
const char* kColours[] = {"purple", "blue", "red", "yellow", "green"};
const char* kKeys[] = {"PurpleScore", "BlueScore", "RedScore", "YellowScore", "GreenScore"};

void expectReportMatchesStore(const std::string& report, const std::string& dataDir) {
    engine::PreferencesStore store(dataDir + "/preferences.db");
    EXPECT_EQ(field(report, "bestScore"), store.getInt("HiScore", -1));
    EXPECT_EQ(field(report, "gamesPlayed"), store.getInt("GamesPlayed", -1));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gem(report, "gemTotals", kColours[i]), store.getInt(kKeys[i], -1)) << kColours[i];
}

}  // namespace

TEST(GameTest, TwoMinutesOfAutoplayScoreAndCollectGemsAtThePathsPace) {
    std::string data = testing_support::makeTempDir();
    GameRun r = runGame({"--headless", "--autoplay", "--no-render", "--seconds", "120", "--seed", "7",
                         "--data-dir", data, "--report", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(field(r.out, "score"), 100) << r.out;
    double gems = 0;
    for (const char* c : kColours) gems += gem(r.out, "gems", c);
    EXPECT_GT(gems, 0) << r.out;
    // One tile per 0.3 s of run time (the build timer carries its remainder over from run to run).
    double runSeconds = field(r.out, "runSeconds");
    EXPECT_GT(runSeconds, 100);
    EXPECT_NEAR(field(r.out, "runTilesLaid"), runSeconds / 0.3, 1.0 + field(r.out, "runsFinished")) << r.out;
    expectReportMatchesStore(r.out, data);
}

TEST(GameTest, RunsThatEndAreStoredRetriedAndSurviveARestart) {
    std::string data = testing_support::makeTempDir();
    GameRun first = runGame({"--headless", "--autoplay-lose-after", "6", "--no-render", "--seconds", "70",
                             "--seed", "3", "--data-dir", data, "--report", "-"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    double runs = field(first.out, "runsFinished");
    EXPECT_GE(runs, 3) << "each run ends and the autoplay retries:\n" << first.out;
    EXPECT_EQ(field(first.out, "gamesPlayed"), runs);
    EXPECT_EQ(field(first.out, "bestScore"), field(first.out, "score"))
        << "the best run is the stored best score";
    EXPECT_GT(field(first.out, "bestScore"), 0);
    expectReportMatchesStore(first.out, data);

    // The next start reads the same progress (and, without a finished run, changes none of it).
    GameRun second =
        runGame({"--headless", "--no-render", "--seconds", "6", "--data-dir", data, "--report", "-"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(field(second.out, "gamesPlayed"), field(first.out, "gamesPlayed"));
    EXPECT_EQ(field(second.out, "bestScore"), field(first.out, "bestScore"));
    for (const char* c : kColours)
        EXPECT_EQ(gem(second.out, "gemTotals", c), gem(first.out, "gemTotals", c)) << c;
}

TEST(GameTest, AScreenshotInTheMiddleOfARunShowsThePathTheBallAndTheScore) {
    std::string data = testing_support::makeTempDir();
    std::string shot = data + "/run.png";
    // The autoplay watches the menu's rewarded video first (6 s of frames in which game time stands still),
    // then plays.
    GameRun r = runGame({"--headless", "--autoplay", "--seconds", "22", "--seed", "7", "--data-dir", data,
                         "--screenshot", "15:" + shot});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (r.err.find("using the null render device") != std::string::npos)
        GTEST_SKIP() << "no OpenGL on this machine: " << r.err;
    auto image = engine::Texture2D::fromFile(shot);
    ASSERT_TRUE(image) << "no picture at " << shot;
    ASSERT_EQ(image->width(), 540);
    ASSERT_EQ(image->height(), 960);
    int ball = 0, path = 0, text = 0;
    for (int y = 0; y < image->height(); y += 2)
        for (int x = 0; x < image->width(); x += 2) {
            engine::Color c = image->getPixel(x, y);
            // The score label at the top, below the banner strip (90 px high on this screen).
            bool inScore = y > 960 - 200 && y < 960 - 105 && x > 150 && x < 390;
            if (c.r > 0.6f && c.g < 0.3f && c.b < 0.35f) ++ball;            // the red ball
            if (c.b > 0.5f && c.r < 0.2f && c.b > c.g) ++path;              // the blue tiles
            if (inScore && c.r > 0.9f && c.g > 0.9f && c.b > 0.9f) ++text;  // white digits
        }
    EXPECT_GT(ball, 100) << "ball pixels";
    EXPECT_GT(path, 5000) << "path pixels";
    EXPECT_GT(text, 100) << "score pixels";
}
