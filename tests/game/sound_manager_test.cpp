// The scene's sound manager: music that is replaced, never mixed, and two effect sources that do not cut each
// other off. The null audio device plays on a clock that moves with the frames.
#include <gtest/gtest.h>

#include "app/SoundManager.h"
#include "game/gameScript.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;

namespace {

using SoundTest = GameTest;

}  // namespace

TEST_F(SoundTest, MusicFollowsTheGameMenuRunGameOverMenu) {
    SoundManager& s = sounds();
    struct Expect {
        const char* moment;
        engine::Ref<engine::AudioClip> SoundManager::*clip;
        bool loop;
        float volume;
    };
    auto check = [&](const Expect& e) {
        SCOPED_TRACE(e.moment);
        EXPECT_EQ(s.musicSource->clip().get(), (s.*e.clip).get());
        EXPECT_EQ(s.musicSource->loop(), e.loop);
        EXPECT_FLOAT_EQ(s.musicSource->volume(), e.volume);
        EXPECT_TRUE(s.musicSource->isPlaying());
    };
    frame();
    check({"scene start", &SoundManager::menuMusic, true, 0.175f});
    startRun();
    check({"run", &SoundManager::gameMusic, true, 0.15f});
    waitForGameOver();
    check({"fall", &SoundManager::gameOverMusic, false, 0.3f});
    ASSERT_TRUE(click("RetryButton"));
    check({"retry", &SoundManager::menuMusic, true, 0.175f});
}

TEST_F(SoundTest, GameOverMusicPlaysOnceWhileMenuAndGameMusicLoop) {
    SoundManager& s = sounds();
    struct Case {
        const char* name;
        void (SoundManager::*play)();
        engine::Ref<engine::AudioClip> SoundManager::*clip;
        bool loops;
    };
    for (Case c :
         {Case{"menu", &SoundManager::PlayMenuMusic, &SoundManager::menuMusic, true},
          Case{"game", &SoundManager::PlayMusicGame, &SoundManager::gameMusic, true},
          Case{"game over", &SoundManager::PlayGameOverMusic, &SoundManager::gameOverMusic, false}}) {
        SCOPED_TRACE(c.name);
        (s.*c.play)();
        double length = (s.*c.clip)->length();
        ASSERT_GT(length, 0.5);
        runFor(length - 0.2);
        EXPECT_TRUE(s.musicSource->isPlaying());
        runFor(0.4);
        EXPECT_EQ(s.musicSource->isPlaying(), c.loops);
        if (c.loops) {
            EXPECT_LT(s.musicSource->time(), 0.3) << "from the beginning again";
        }
    }
}

TEST_F(SoundTest, PlayMenuMusicWhileItPlaysRestartsIt) {
    SoundManager& s = sounds();
    runFor(1.5);
    ASSERT_EQ(s.musicSource->clip().get(), s.menuMusic.get());
    EXPECT_NEAR(s.musicSource->time(), 1.5, 0.05);
    s.PlayMenuMusic();
    EXPECT_LT(s.musicSource->time(), 0.01);
    frame();
    EXPECT_NEAR(s.musicSource->time(), kDt, 0.005);
}

TEST_F(SoundTest, EachEffectSourcePlaysOneEffectAtATime) {
    SoundManager& s = sounds();
    double gem = s.gemCollectSound->length(), shatter = s.shatterSound->length();
    ASSERT_GT(gem, shatter + 0.1) << "the case below needs a gem sound longer than the shatter";

    // A second gem sound cuts off the first and plays to its own end.
    s.playGemSound();
    EXPECT_FLOAT_EQ(s.audioSource->volume(), 0.1f);
    runFor(gem / 2);
    s.playGemSound();
    runFor(gem - 0.05);
    EXPECT_TRUE(s.audioSource->isPlaying());
    runFor(0.1);
    EXPECT_FALSE(s.audioSource->isPlaying());

    // A shatter cuts off a gem sound on the same source: silence once the shorter shatter is over.
    s.playGemSound();
    frame();
    s.playShatterSound();
    runFor(shatter + 0.05);
    EXPECT_FALSE(s.audioSource->isPlaying()) << "the gem sound was cut, not mixed";
}

TEST_F(SoundTest, GemAndFallingSoundsPlayOnSeparateSources) {
    SoundManager& s = sounds();
    s.playFallingSound();
    EXPECT_FLOAT_EQ(s.playerAudioSource->volume(), 0.005f);
    frames(3);
    s.playGemSound();
    frames(3);
    EXPECT_TRUE(s.playerAudioSource->isPlaying()) << "the gem did not cut the falling sound";
    EXPECT_TRUE(s.audioSource->isPlaying());
    s.playFallingSound();
    frames(3);
    EXPECT_TRUE(s.audioSource->isPlaying()) << "the falling sound did not cut the gem";
    // The falling sound started again from its beginning: it plays its whole length from here.
    runFor(s.fallingSound->length() - 0.1);
    EXPECT_TRUE(s.playerAudioSource->isPlaying());
    runFor(0.2);
    EXPECT_FALSE(s.playerAudioSource->isPlaying());
    EXPECT_TRUE(s.musicSource->isPlaying()) << "and no effect touched the music";
}
