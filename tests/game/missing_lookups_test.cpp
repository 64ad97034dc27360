// A scene that lacks what a component looks up (the sound manager, the game controller found by name): the
// component says so in one line and goes on.
#include <gtest/gtest.h>

#include "app/SoundManager.h"
#include "game/gameScript.h"
#include "game/gemScript.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::LogLevel;
using engine::Ref;
using engine::SceneObject;
using engine::Vector3;

namespace {

using MissingLookupTest = GameTest;

// Warning lines that begin with `who` and tell `what`.
int linesFrom(const engine::MemoryLogSink& log, const std::string& who, const std::string& what) {
    int n = 0;
    for (const auto& e : log.entries())
        if (e.level == LogLevel::Warning && e.message.rfind(who, 0) == 0 &&
            e.message.find(what) != std::string::npos)
            ++n;
    return n;
}

Vector3 ahead() {
    return GameTest::ball()->transform().position() + Vector3{-0.3f, 0, 0};
}

}  // namespace

TEST_F(MissingLookupTest, ARunWithoutASoundManagerPlaysOnSilentlyAndSaysSoOncePerComponent) {
    engine::destroy(&sounds());
    frame();
    startRun();  // the game music
    ASSERT_EQ(state(), GameState::game);
    Ref<SceneObject> gem(&spawnGem(1, ahead()));
    frames(4);  // the gem sound
    EXPECT_EQ(game().currentScore(), 5);
    EXPECT_FALSE(gem->activeSelf());
    waitForGameOver();  // the start plane's shatter, the fall
    ASSERT_EQ(state(), GameState::over);
    ASSERT_TRUE(click("RetryButton"));  // the menu music
    EXPECT_EQ(state(), GameState::menu);

    // One line per component, however many sounds it skipped (the controller skipped two).
    for (const char* who :
         {"gameScript on GameController:", "gemScript on ", "playerController on ", "tileScript on Plane:"})
        EXPECT_EQ(linesFrom(*logSink, who, "no active SoundManager in the scene"), 1) << who;
    EXPECT_EQ(logSink->count(LogLevel::Exception, "", false), 0);
}

TEST_F(MissingLookupTest, AGemThatFindsNoGameControllerSaysSoAndIsStillPickedUp) {
    startRun();
    gameScript& controlling = game();
    SceneObject& blueGem = gemTemplate(0);
    SceneObject* controller = SceneObject::find("GameController");
    ASSERT_NE(controller, nullptr);
    // Held still, so that no tile with gems of its own is laid, and the gems of the laid ones have started;
    // the gem comes to the ball.
    controlling.gameState = GameState::menu;
    frames(5);
    controller->setName("Elsewhere");  // found by name no more
    Ref<SceneObject> gem =
        engine::instantiate(blueGem, ball()->transform().position(), engine::Quaternion::identity());
    frames(4);
    EXPECT_EQ(linesFrom(*logSink, "gemScript: no active GameController", "scores nothing"), 1);
    EXPECT_FALSE(gem->activeSelf()) << "picked up all the same";
    EXPECT_EQ(controlling.currentScore(), 0);
    for (int total : controlling.gemTotals()) EXPECT_EQ(total, 0);
    EXPECT_EQ(logSink->count(LogLevel::Exception, "", false), 0);
}

TEST_F(MissingLookupTest, AGemWithoutItsSparkleIsPickedUpAllTheSame) {
    startRun();
    ASSERT_EQ(state(), GameState::game);
    SceneObject& gem = spawnGem(1, ahead());
    gem.getComponent<gemScript>()->sparkle = {};  // the sparkle's template is gone
    Ref<SceneObject> held(&gem);
    frames(4);
    EXPECT_FALSE(held->activeSelf());
    EXPECT_EQ(game().currentScore(), 5);
    EXPECT_EQ(logSink->count(LogLevel::Exception, "", false), 0);
}
