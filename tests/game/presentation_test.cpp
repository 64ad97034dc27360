// How the game scene shows itself around the rules: the score only while no panel is up, the first run's
// hint, a click on each tap, the mark of a beaten best, and the ball panel's view of the gems.
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/core/time.h"
#include "engine/platform/application.h"
#include "engine/platform/preferences.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/services/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_label.h"
#include "game/gameScript.h"
#include "scenes/ScreenLayout.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;

namespace {

scenes::ScreenLayout& layout() {
    return *GameTest::object("Canvas")->getComponent<scenes::ScreenLayout>();
}

TEST_F(GameTest, ScoreShowsOnlyWhileNoPanelIsUp) {
    finishFade();
    EXPECT_FALSE(shown("ScoreText")) << "under the menu";
    startRun();
    EXPECT_TRUE(shown("ScoreText")) << "during the run";
    pressEscape();
    EXPECT_FALSE(shown("ScoreText")) << "under the exit question";
    ASSERT_TRUE(click("ResumeButton"));
    EXPECT_TRUE(shown("ScoreText")) << "back in the run";
    waitForGameOver();
    EXPECT_FALSE(shown("ScoreText")) << "under the game-over panel";
}

TEST_F(GameTest, TapHintStaysUntilTheFirstTapOfTheFirstRunAndClicksComeWithTaps) {
    finishFade();
    EXPECT_FALSE(shown("TapHint")) << "not in the menu";
    startStraightRun();  // its one tap steers the ball onto the straight path
    EXPECT_FALSE(shown("TapHint")) << "gone with the first tap";
    EXPECT_TRUE(layout().source->isPlaying()) << "the tap's click";
    frames(10);  // the click is a few hundredths of a second long
    EXPECT_FALSE(layout().source->isPlaying());
    tapSpace();
    EXPECT_TRUE(layout().source->isPlaying());
}

TEST_F(GameTest, TapHintShowsOnTheFirstRunWhileNoTapCame) {
    finishFade();
    startRun();
    EXPECT_TRUE(shown("TapHint"));
    EXPECT_FALSE(layout().source->isPlaying()) << "the click on PLAY is no tap of the ball";
    waitForGameOver();
    ASSERT_TRUE(click("RetryButton"));
    ASSERT_TRUE(click("PlayBallButton"));
    EXPECT_TRUE(shown("TapHint")) << "still untapped: the hint is still wanted";
}

TEST_F(GameTest, NewBestShowsOnlyWhenTheRunBeatsTheStoredBest) {
    finishFade();
    engine::Preferences::setInt("HiScore", 3);
    // Taps on the start plane score without leaving it; the ball then rolls off it.
    startRun();
    for (int i = 0; i < 3; ++i) tapSpace();  // equal to the best is no new best
    waitForGameOver(30);
    frame();
    EXPECT_EQ(game().currentScore(), 3);
    EXPECT_FALSE(shown("NewBest"));

    ASSERT_TRUE(click("RetryButton"));
    ASSERT_TRUE(click("PlayBallButton"));
    for (int i = 0; i < 4; ++i) tapSpace();
    waitForGameOver(30);
    frame();
    ASSERT_GT(game().currentScore(), 3);
    EXPECT_TRUE(shown("NewBest"));
    EXPECT_TRUE(layout().source->isPlaying()) << "the new-best sound";
}

TEST_F(GameTest, BallPanelShowsTotalsAffordableBallsAndTheChosenOne) {
    finishFade();
    game().AddRedScore(10);  // enough for the first ball (X10), not for the second (X20 blue)
    game().AddBlueScore(19);
    ASSERT_TRUE(click("BallsButton"));
    frame();
    auto text = [](const char* name) { return object(name)->getComponent<engine::TextLabel>()->text(); };
    EXPECT_EQ(text("GemRedBallTotal"), "10");
    EXPECT_EQ(text("GemBlueBallTotal"), "19");
    EXPECT_EQ(text("GemGreenBallTotal"), "0");
    auto swatchAlpha = [](int i) {
        return object("BallButton" + std::to_string(i))
            ->findChild("Swatch")
            ->getComponent<engine::Image>()
            ->color()
            .a;
    };
    EXPECT_EQ(swatchAlpha(0), 1.0f) << "ten red gems buy the first ball";
    EXPECT_LT(swatchAlpha(1), 1.0f) << "nineteen blue gems do not buy the second";
    EXPECT_EQ(swatchAlpha(5), 1.0f) << "the free ball";
    auto background = [](int i) {
        return object("BallButton" + std::to_string(i))->getComponent<engine::Image>()->color();
    };
    // The first ball is chosen from the start; choosing the free one moves the mark.
    EXPECT_GT(background(0).a, background(5).a);
    ASSERT_TRUE(click("BallButton5"));
    waitForGameOver();
    ASSERT_TRUE(click("RetryButton"));
    frame();
    EXPECT_GT(background(5).a, background(0).a);
}

}  // namespace

namespace {
TEST_F(GameTest, LosingTheFocusPausesARunIntoTheExitQuestionOnly) {
    finishFade();
    engine::Application::setFocused(false);
    frame();
    EXPECT_FALSE(shown("ExitPanel")) << "the menu has nothing to pause";
    engine::Application::setFocused(true);
    frame();
    startRun();
    engine::Application::setFocused(false);
    frame();
    EXPECT_TRUE(shown("ExitPanel"));
    EXPECT_EQ(state(), GameState::exit);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    engine::Application::setFocused(true);
    frame();
    ASSERT_TRUE(click("ResumeButton"));
    EXPECT_EQ(state(), GameState::game);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}
}  // namespace

namespace {
TEST_F(GameTest, ShadowFollowsTheRollingBallAndGoesWhenItFalls) {
    finishFade();
    auto* shadow = object("BallShadow");
    ASSERT_NE(shadow, nullptr);
    auto* renderer = shadow->getComponent<engine::MeshRenderer>();
    EXPECT_FALSE(renderer->enabled()) << "no ball, no shadow";
    startRun();
    frames(20);
    ASSERT_NE(ball(), nullptr);
    EXPECT_TRUE(renderer->enabled());
    const engine::Vector3 b = ball()->transform().position(), s = shadow->transform().position();
    EXPECT_NEAR(s.x, b.x, 1e-4f);
    EXPECT_NEAR(s.z, b.z, 1e-4f);
    EXPECT_LT(s.y, b.y - 0.2f) << "on the tiles' tops, under the ball";
    ASSERT_TRUE(runUntil([] { return ball() && ball()->transform().position().y < -0.3f; }, 10));
    frame();
    EXPECT_FALSE(renderer->enabled()) << "nothing under a falling ball to cast on";
}
}  // namespace

namespace {
TEST_F(GameTest, PanelsFadeInThroughTheTweensAlsoOverAPausedRun) {
    engine::Tweens::init();
    finishFade();
    startRun();
    pressEscape();  // the run pauses: time scale 0
    auto* group = object("ExitPanel")->getComponent<engine::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_LT(group->alpha(), 0.5f) << "just up";
    runFor(0.1);
    const float half = group->alpha();
    EXPECT_GT(half, 0.2f);
    EXPECT_LT(half, 1.0f);
    runFor(0.2);
    EXPECT_EQ(group->alpha(), 1.0f);
}

// The frames are drawn, with the tweens the application brings up: the score's bounce is for the eye and
// only runs where there is a picture.
class DrawnGameTest : public GameTest {
  public:
    DrawnGameTest() : GameTest(true) { engine::Tweens::init(); }
};

TEST_F(DrawnGameTest, TheScoreLabelBouncesOnEachPointAndSettlesBack) {
    if (!render->drawsPixels()) GTEST_SKIP() << "no OpenGL on this machine";
    startStraightRun();
    engine::Transform& label = game().scoreText->sceneObject().transform();
    runFor(0.5);
    EXPECT_FLOAT_EQ(label.localScale().x, 1) << "the first turn's bounce is over";
    auto point = [&] {
        const int32_t before = game().currentScore();
        tapSpace();
        ASSERT_EQ(game().currentScore(), before + 1);
        EXPECT_GT(label.localScale().x, 1.2f) << "the label grows on the point";
        EXPECT_FLOAT_EQ(label.localScale().y, label.localScale().x);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        point();
        const float peak = label.localScale().x;
        frames(3);
        EXPECT_LT(label.localScale().x, peak) << "and shrinks back";
        // The next point (back onto the straight path) comes mid-bounce and bounces it anew.
        point();
        runFor(0.4);
        EXPECT_FLOAT_EQ(label.localScale().x, 1);
        EXPECT_FLOAT_EQ(label.localScale().y, 1);
    }
    EXPECT_EQ(state(), GameState::game);
}

}  // namespace
