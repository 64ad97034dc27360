// The ball: its speed and turns, the taps that score, the drop off the path and the end of the run; the
// camera that follows it.
#include <gtest/gtest.h>

#include <functional>

#include "app/SoundManager.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "game/gameScript.h"
#include "game/playerController.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::Ref;
using engine::SceneObject;
using engine::Vector3;

namespace {

using BallTest = GameTest;

// Looks the ball up on each call, so it follows a new run's ball. It needs a ball in the scene:
// once a run has ended ball() is null and this would dereference it.
Vector3 ballAt() {
    return GameTest::ball()->transform().position();
}
Vector3 cameraAt() {
    return engine::Camera::main()->transform().position();
}
playerController& controller() {
    return *GameTest::ball()->getComponent<playerController>();
}

// One way of tapping, with the name SCOPED_TRACE prints when a check fails, so that space and
// pointer go through the same checks.
struct TapKind {
    const char* name;
    std::function<void(GameTest&)> tap;
};

}  // namespace

TEST_F(BallTest, EachTapScoresAPointAndTurnsTheBallBySpaceOrPointer) {
    const TapKind kinds[] = {{"space", [](GameTest& t) { t.tapSpace(); }},
                             {"pointer", [](GameTest& t) { t.tapPointer(); }}};
    for (const TapKind& k : kinds) {
        SCOPED_TRACE(k.name);
        restart();
        startRun();
        frames(5);
        Vector3 a = ballAt();
        frames(6);
        EXPECT_LT(ballAt().x, a.x) << "a run starts along -x";
        EXPECT_NEAR(ballAt().z, a.z, 1e-4f);

        k.tap(*this);
        EXPECT_EQ(game().currentScore(), 1);
        EXPECT_FALSE(controller().isRollingLeft());
        frame();  // the turn reaches the body at the next physics step
        a = ballAt();
        frames(6);
        EXPECT_NEAR(ballAt().x, a.x, 1e-4f);
        // Six frames at speed 2 are 6/60 * 2 = 0.2 units. The tolerance of 0.03 is a little under
        // one frame's travel, so a turn that came a whole frame late would fail.
        EXPECT_NEAR(ballAt().z - a.z, 6 * kDt * 2, 0.03f);

        k.tap(*this);
        EXPECT_EQ(game().currentScore(), 2);
        EXPECT_TRUE(controller().isRollingLeft());
        frame();
        a = ballAt();
        frames(6);
        EXPECT_NEAR(ballAt().x - a.x, -6 * kDt * 2, 0.03f);
        EXPECT_NEAR(ballAt().z, a.z, 1e-4f);
    }
}

TEST_F(BallTest, BallRollsAtTheSpeedOfItsTemplateInEitherDirection) {
    for (float speed : {2.0f, 4.0f}) {
        SCOPED_TRACE(speed);
        restart();
        finishFade();
        // The last ball button takes any total; its template gets the speed under test.
        game().sphereBalls[5]->getComponent<playerController>()->speed = speed;
        // The clicks come after the template has its speed, because the ball that rolls is a copy
        // made when the run starts.
        ASSERT_TRUE(click("BallsButton"));
        ASSERT_TRUE(click("BallButton5"));
        frames(3);
        Vector3 a = ballAt();
        frames(30);
        // Thirty frames are half a second: 1 unit at speed 2, 2 units at speed 4, each within 1
        // percent of the speed.
        EXPECT_NEAR(a.x - ballAt().x, speed * 0.5f, 0.01f * speed);
        EXPECT_NEAR(ballAt().z, a.z, 1e-4f);
        EXPECT_NEAR(ballAt().y, -0.1f, 0.02f) << "it rolls on the plane at the height it was made";
        tapSpace();
        // The turn reaches the body at the next physics step, so the start position is taken one
        // frame after the tap.
        frame();
        a = ballAt();
        frames(30);
        EXPECT_NEAR(ballAt().z - a.z, speed * 0.5f, 0.01f * speed);
        EXPECT_NEAR(ballAt().x, a.x, 1e-4f);
    }
}

TEST_F(BallTest, DropStartsTheFallingSoundAndGameOverMusicOnceAndEndsTheRunBelowMinusTen) {
    startRun();
    SoundManager& s = sounds();
    // A Ref, not a plain pointer, because valid() must still be asked after the ball is destroyed.
    Ref<SceneObject> b(ball());
    // Nobody taps, so the ball keeps to -x until it runs off the path.
    ASSERT_TRUE(runUntil([&] { return controller().isFallingDown(); }, 3));
    EXPECT_LT(ballAt().y, -0.3f);
    EXPECT_TRUE(s.playerAudioSource->isPlaying()) << "the falling sound";
    EXPECT_EQ(s.musicSource->clip().get(), s.gameOverMusic.get());
    EXPECT_FALSE(s.musicSource->loop());
    EXPECT_EQ(state(), GameState::game);

    // While it drops: taps still score and turn, the music is never restarted, and the falling sound, which
    // is shorter than the drop, ends on its own.
    tapSpace();
    EXPECT_EQ(game().currentScore(), 1);
    EXPECT_FALSE(controller().isRollingLeft());
    double music = s.musicSource->time();
    double fellAt = engine::Time::timeAsDouble();
    float lastY = ballAt().y;
    while (state() == GameState::game) {
        // lastY is the height after the previous frame. If the game state outlived a height below
        // -10, the next pass would stop here.
        ASSERT_GE(lastY, -10.0f) << "the run ends in the frame the ball goes below -10";
        ASSERT_TRUE(b.valid());
        frame();
        // A restart would put the clip back near 0, below the last reading, so a strict increase
        // in each frame rules it out.
        EXPECT_GT(s.musicSource->time(), music);
        music = s.musicSource->time();
        if (b.valid()) lastY = b->transform().position().y;
    }
    // Guards the next check: a sound longer than the drop could rightly still be playing. Two
    // frames are taken off as slack.
    ASSERT_LT(s.fallingSound->length(), engine::Time::timeAsDouble() - fellAt - 2 * kDt);
    EXPECT_FALSE(s.playerAudioSource->isPlaying()) << "played once, not once a frame";
    EXPECT_EQ(state(), GameState::over);
    EXPECT_GE(lastY, -10.0f);
    EXPECT_FALSE(b.valid()) << "destroyed at the end of the frame that ended the run";
    EXPECT_EQ(ball(), nullptr);
}

TEST_F(BallTest, PausedBallStandsStillAndIgnoresTaps) {
    startRun();
    frames(10);
    pressEscape();
    Vector3 a = ballAt();
    tapSpace();
    tapPointer();
    frames(30);
    EXPECT_TRUE(near(ballAt(), a, 0));
    // The score is what shows that both taps were ignored. Two accepted taps would turn the ball
    // twice and leave isRollingLeft() true all the same.
    EXPECT_EQ(game().currentScore(), 0);
    EXPECT_TRUE(controller().isRollingLeft());
    ASSERT_TRUE(click("ResumeButton"));
    frames(6);
    EXPECT_LT(ballAt().x, a.x) << "on along -x";
}

TEST_F(BallTest, CameraFollowsInXAndZOnlyAndStopsWhenTheBallIsGone) {
    startRun();
    // With the ball at x 0 and z 0 this position is the camera's offset, which the loop below adds
    // to the ball's x and z.
    EXPECT_TRUE(near(cameraAt(), {5, 5, -5}, 0));
    EXPECT_TRUE(near(ballAt(), {0, -0.1f, 0}, 0));
    tapSpace();
    frames(20);
    // The first tap sends the ball along +z and this one back along -x, so the camera is checked
    // on both axes, then through the fall until the ball is destroyed.
    tapSpace();
    Ref<SceneObject> b(ball());
    while (b.valid()) {
        Vector3 p = b->transform().position();
        EXPECT_TRUE(near(cameraAt(), {5 + p.x, 5, -5 + p.z}, 1e-4f)) << "ball at y " << p.y;
        frame();
    }
    Vector3 stopped = cameraAt();
    runFor(1);
    EXPECT_TRUE(near(cameraAt(), stopped, 0));
    ASSERT_TRUE(click("RetryButton"));
    // Going back to the menu leaves the camera where the fall ended; the start of the next run
    // puts it back.
    EXPECT_TRUE(near(cameraAt(), stopped, 0));
    ASSERT_TRUE(click("PlayBallButton"));
    EXPECT_TRUE(near(cameraAt(), {5, 5, -5}, 0));
}
