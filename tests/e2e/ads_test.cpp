// Whole runs with the ads: the cold start's ad lines in their order and at their times, an offline run
// without any, the banner strip in the pictures, and a reward that survives the process being killed.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/render/texture.h"
#include "tests/e2e/run_game.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> infoLines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[info] ", 0) == 0) out.push_back(line.substr(7));
    return out;
}

// Index of the first line at or after `from` that starts with `text`, or -1.
int find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].rfind(text, 0) == 0) return i;
    return -1;
}

bool bannerYellow(engine::Color c) {
    return c.r > 0.9f && c.g > 0.8f && c.g < 0.92f && c.b < 0.35f;
}

}  // namespace

TEST(AdsRunTest, ColdStartWritesTheAdLinesInTheTimelinesOrder) {
    std::string data = testing_support::makeTempDir();
    GameRun r = runGame({"--headless", "--no-render", "--seconds", "10", "--data-dir", data},
                        {"LANG=en_US.UTF-8", "LC_ALL="});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = infoLines(r.err);
    // Inside the root's creation step: the banner request, its line, then the language line.
    int request = find(lines, "Requesting Banner Ad.");
    int shown = find(lines, "show  banner", request);
    int language = find(lines, "当前语言版本：English", shown);
    int splash = find(lines, "scene loaded: Splash");
    int init = find(lines, "Initialization complete", language);
    int interstitial = find(lines, "Requesting Interstitial Ad.", init);
    int rewarded = find(lines, "Requesting Rewarded Ad.", interstitial);
    int rewardedInterstitial = find(lines, "Requesting Rewarded Interstitial Ad.", rewarded);
    int failure = find(lines, "RewardedInterstitialAd load failed, error: ", rewardedInterstitial);
    for (int i :
         {request, shown, language, splash, init, interstitial, rewarded, rewardedInterstitial, failure})
        ASSERT_GE(i, 0) << r.err;
    EXPECT_LT(language, splash) << "all inside the splash scene's creation";
    EXPECT_NE(lines[failure].find("empty"), std::string::npos) << lines[failure];
    EXPECT_EQ(find(lines, "banner 异常！"), -1) << r.err;

    // The SDK's own lines carry the game time of each load: 6 s after the initialisation's answer, which
    // comes after the network's latency (0.25 s) from the first frame.
    std::smatch m;
    std::vector<double> loadTimes;
    for (const auto& l : lines)
        if (std::regex_search(
                l, m,
                std::regex(
                    R"(^ad network: (interstitial|rewarded|rewarded interstitial) load started \(([0-9.]+) s\))")))
            loadTimes.push_back(std::stod(m[2]));
    ASSERT_EQ(loadTimes.size(), 3u) << r.err;
    for (double t : loadTimes) EXPECT_NEAR(t, 6.0 + 0.25 + 1.0 / 60, 2.0 / 60) << r.err;
}

TEST(AdsRunTest, OfflineThereIsNoAdLineNoLoadAndNoBanner) {
    std::string data = testing_support::makeTempDir();
    std::string shot = data + "/menu.png";
    GameRun r = runGame(
        {"--headless", "--offline", "--seconds", "8", "--data-dir", data, "--screenshot", "7:" + shot});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* text : {"Banner", "banner", "Initialization complete", "Requesting", "Rewarded",
                             "reward", "ad network:", "Interstitial"})
        EXPECT_EQ(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    if (r.err.find("using the null render device") != std::string::npos) GTEST_SKIP() << "no OpenGL";
    auto image = engine::Texture2D::fromFile(shot);
    ASSERT_TRUE(image);
    EXPECT_FALSE(bannerYellow(image->getPixel(270, 960 - 20))) << "no banner strip";
}

TEST(AdsRunTest, TheBannerStripIsAtTheTopAndTheMenuBelowIt) {
    std::string data = testing_support::makeTempDir();
    std::string shot = data + "/menu.png";
    GameRun r = runGame({"--headless", "--seconds", "8", "--data-dir", data, "--screenshot", "7:" + shot});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (r.err.find("using the null render device") != std::string::npos) GTEST_SKIP() << "no OpenGL";
    auto image = engine::Texture2D::fromFile(shot);
    ASSERT_TRUE(image);
    // The strip: 90 px at the top (y counts from the bottom), the full width.
    for (int x : {5, 100, 530}) EXPECT_TRUE(bannerYellow(image->getPixel(x, 960 - 3))) << x;
    EXPECT_TRUE(bannerYellow(image->getPixel(270, 960 - 88)));
    EXPECT_FALSE(bannerYellow(image->getPixel(270, 960 - 95))) << "90 px high";
    // The score label and the menu title sit under it: white text between 100 and 320 px from the top.
    int white = 0;
    for (int y = 960 - 320; y < 960 - 100; ++y)
        for (int x = 100; x < 440; x += 2) {
            engine::Color c = image->getPixel(x, y);
            white += c.r > 0.9f && c.g > 0.9f && c.b > 0.9f;
        }
    EXPECT_GT(white, 500);
}

TEST(AdsRunTest, ARewardSurvivesTheProcessBeingKilled) {
    std::string data = testing_support::makeTempDir();
    // Long enough that the kill comes first: without drawing, a minute of play takes a fraction of a second.
    ChildProcess game({SWITCHBACK_EXE, "--headless", "--no-render", "--autoplay", "--seconds", "3600",
                       "--fixed-dt", "0.0166667", "--data-dir", data, "--ad-network", "video=1"});
    // Killed as soon as the video has granted its reward (the game stores it within a frame or two).
    bool granted = game.waitForError("reward granted", 1, std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    game.signal(SIGKILL);
    int status = game.wait();
    ASSERT_TRUE(granted) << game.err();
    ASSERT_EQ(status, 128 + SIGKILL) << "the run ended by itself";

    GameRun next =
        runGame({"--headless", "--no-render", "--seconds", "0.2", "--data-dir", data, "--report", "-"});
    ASSERT_EQ(next.exitCode, 0) << next.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        next.out, m,
        std::regex(
            R"("gemTotals": \{"purple": (\d+), "blue": (\d+), "red": (\d+), "yellow": (\d+), "green": (\d+)\})")))
        << next.out;
    int sum = 0, colours = 0;
    for (int i = 1; i <= 5; ++i) {
        sum += std::stoi(m[i]);
        colours += std::stoi(m[i]) > 0;
    }
    EXPECT_EQ(sum, 100) << next.out;
    EXPECT_EQ(colours, 1);
}

TEST(AdsRunTest, BadAdNetworkSettingsAreRefusedInOneLine) {
    for (const char* bad : {"latency=-1", "fill=maybe", "bogus", "video=", "latency=1,,fill=1", "reward=x"}) {
        GameRun r = runGame({"--ad-network", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("--ad-network"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("switchback --help"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(AdsRunTest, ARefusedSignInIsLoggedAndTheLeaderboardStaysShut) {
    std::string data = testing_support::makeTempDir();
    GameRun r =
        runGame({"--headless", "--no-render", "--seconds", "4", "--sign-in-fails", "--data-dir", data});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("*** HandleAuthenticated: success = False"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Username: "), std::string::npos);
}
