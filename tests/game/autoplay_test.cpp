// The autoplay plays through the input only: it presses the buttons on screen, steers the ball along the path
// and retries after a fall.
#include <gtest/gtest.h>

#include <regex>

#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "game/gameScript.h"
#include "main/autoplay.h"
#include "main/report.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;

namespace {

class AutoplayTest : public GameTest {
  public:
    cli::Autoplay autoplay;
    // Frames with the autoplay acting after each one, as main runs it.
    bool playUntil(const std::function<bool()>& condition, double maxSeconds) {
        for (double t = 0; t < maxSeconds; t += kDt) {
            frame();
            autoplay.afterFrame();
            if (condition()) return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(AutoplayTest, ScoresOnThePathAndRetriesAfterAFall) {
    rng().setSeed(2024);
    ASSERT_TRUE(playUntil([&] { return state() == GameState::game; }, 5)) << "PLAY pressed from the menu";
    engine::Ref<engine::SceneObject> firstBall(ball());
    ASSERT_TRUE(playUntil([&] { return autoplay.taps() >= 5; }, 30)) << "it steers round the corners";
    frames(1);
    EXPECT_EQ(state(), GameState::game);
    EXPECT_GE(game().currentScore(), 5) << "a point a turn";

    // A tap of our own at a wrong moment sends the ball off the path.
    engine::Input::tapKey(engine::Key::Space);
    int score = game().currentScore();
    ASSERT_TRUE(playUntil([&] { return state() == GameState::over; }, 10));
    EXPECT_GE(game().currentScore(), score + 1) << "our tap scored too";
    EXPECT_EQ(engine::Preferences::getInt("GamesPlayed"), 1);
    EXPECT_EQ(engine::Preferences::getInt("HiScore"), game().currentScore());

    // RETRY, then the ball panel's PLAY: a new run on a new path.
    ASSERT_TRUE(playUntil([&] { return state() == GameState::menu; }, 3)) << "RETRY pressed";
    EXPECT_TRUE(shown("BallPanel"));
    EXPECT_EQ(game().currentScore(), 0);
    ASSERT_TRUE(playUntil([&] { return state() == GameState::game; }, 3));
    EXPECT_NE(ball(), nullptr);
    EXPECT_FALSE(firstBall.valid());
    long taps = autoplay.taps();
    ASSERT_TRUE(playUntil([&] { return autoplay.taps() >= taps + 3; }, 30)) << "and it steers again";
    frames(1);
    EXPECT_EQ(state(), GameState::game);
    EXPECT_GE(game().currentScore(), 3);
    EXPECT_GE(autoplay.clicks(), 3);
}

TEST_F(AutoplayTest, ReportCountsTheBallsTapsButNotTheButtonClicks) {
    rng().setSeed(77);
    cli::RunReport report;
    for (int i = 0; i < 60 * 40; ++i) {
        frame();
        report.afterFrame();
        autoplay.afterFrame();
    }
    // The autoplay's last tap reaches the game in the next frame.
    frame();
    report.afterFrame();
    ASSERT_GE(autoplay.clicks(), 1) << "PLAY";
    ASSERT_GE(autoplay.taps(), 5);
    std::string json = report.json(0, 0, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m, std::regex(R"("taps": (\d+))"))) << json;
    EXPECT_EQ(std::stol(m[1]), autoplay.taps()) << json;
}
