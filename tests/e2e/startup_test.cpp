// Start-up of the real executable: headless by itself, the language line, the splash delay.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/run_game.h"
#include "tests/support/test_support.h"

namespace {

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(StartupTest, HeadlessRunLogsTheLanguageOnceAndLoadsBallAfterThreeSeconds) {
    std::string data = testing_support::makeTempDir();
    GameRun r =
        runGame({"--headless", "--seconds", "4", "--data-dir", data}, {"LANG=en_US.UTF-8", "LC_ALL="});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(countOf(r.err, "当前语言版本：English"), 1) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(scene loaded: Ball \(frame (\d+), ([0-9.]+) s\))")))
        << r.err;
    // The splash root starts in frame 1 (at 1/60 s); "Ball" loads 3 s of game time later, give or take a
    // frame.
    int frame = std::stoi(m[1]);
    EXPECT_NEAR(frame, 181, 1);
    EXPECT_NEAR(std::stod(m[2]) - 1.0 / 60, 3.0, 1.0 / 60 + 1e-6);
}

TEST(StartupTest, WithoutADisplayItRunsHeadlessAndSaysSo) {
    std::string data = testing_support::makeTempDir();
    GameRun r = runGame({"--seconds", "0.5", "--data-dir", data}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no display found: running headless"), std::string::npos) << r.err;
}

TEST(StartupTest, BadOptionsAreRefusedWithUsage) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--seconds", "abc"},
                                          {"--bogus"},
                                          {"--screenshot", "3"},
                                          {"--fixed-dt", "0"},
                                          {"--seed", "-4"}}) {
        GameRun r = runGame(args);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_NE(r.err.find("usage: switchback"), std::string::npos);
    }
}

TEST(StartupTest, ThePixelPlayerNeedsDrawing) {
    std::string data = testing_support::makeTempDir();
    GameRun r =
        runGame({"--headless", "--no-render", "--autoplay-pixels", "--seconds", "1", "--data-dir", data});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--autoplay-pixels needs drawing"), std::string::npos) << r.err;
}
