// Choosing the backend at install, and installing and removing the audio system around the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/scene_object.h"
#include "tests/engine/audio/wav_fixture.h"
#include "tests/support/test_support.h"

namespace {
using audio_test::options;

using engine::AudioClip;
using engine::AudioSource;
using engine::AudioSystem;
using engine::kMixRate;
using engine::LogLevel;
using engine::SceneObject;

// The fixture adds nothing to EngineTest, which supplies the engine_ and logSink the tests use.
class DeviceTest : public testing_support::EngineTest {};

TEST_F(DeviceTest, DummyDriverMeansNoDeviceWithOneLogLine) {
    // Set before install, because the backend is chosen there; the last argument, 1, replaces a
    // value the environment may already hold.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto audio = AudioSystem::install(*engine_);
    EXPECT_TRUE(audio->isNullDevice());
    // Together with the next check this pins the whole log: one entry in total and one matching
    // warning, so nothing else was logged.
    EXPECT_EQ(logSink->entries().size(), 1u);
    EXPECT_EQ(logSink->count(LogLevel::Warning, "audio: no audio device", false), 1);
}

TEST_F(DeviceTest, UnknownDriverFallsBackToTheNullDevice) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto audio = AudioSystem::install(*engine_);
    EXPECT_TRUE(audio->isNullDevice());
    EXPECT_EQ(logSink->count(LogLevel::Warning, "audio: no audio device", false), 1);
    EXPECT_EQ(logSink->entries().size(), 1u);
}

TEST_F(DeviceTest, OnlyOneSystemAtATimeAndMuteIsAnOption) {
    auto audio = AudioSystem::install(*engine_, options(true, true));
    EXPECT_TRUE(audio->muted());
    // The refused install must leave the first system untouched, so current() is compared with it
    // right after the throw.
    EXPECT_THROW(AudioSystem::install(*engine_), std::logic_error);
    EXPECT_EQ(AudioSystem::current(), audio.get());
    // Destroying the system clears current(), and only then can the second install succeed, this
    // time unmuted.
    audio.reset();
    EXPECT_EQ(AudioSystem::current(), nullptr);
    audio = AudioSystem::install(*engine_, options(false, true));
    EXPECT_FALSE(audio->muted());
}

TEST_F(DeviceTest, SystemMayGoBeforeOrAfterTheEngine) {
    auto clip = AudioClip::fromSamples("c", std::vector<float>(4800, 0.1f).data(), 4800, 1, kMixRate);
    auto audio = AudioSystem::install(*engine_, options(false, true));
    AudioSource* s = SceneObject::create("Speaker")->addComponent<AudioSource>();
    s->setClip(clip.get());
    s->play();
    audio.reset();  // the source outlives the system: silent from now on
    EXPECT_FALSE(s->isPlaying());
    // With no system installed, play() and the two frames after it have to be harmless for a
    // source that still holds its clip.
    s->play();
    frames(2);

    audio = AudioSystem::install(*engine_, options(false, true));
    AudioSource* t = SceneObject::create("Speaker")->addComponent<AudioSource>();
    t->setClip(clip.get());
    t->play();
    // The opposite order to the first half: the engine goes while the system is alive. The mixer
    // is still there to ask, and a channel count of zero shows that the source gave its channel
    // back.
    engine_.reset();  // scenes unload, the source leaves, the frame hook is not removed twice
    EXPECT_EQ(audio->mixer().channelCount(), 0u);
    audio.reset();
}

}  // namespace

namespace {
TEST_F(DeviceTest, PausedSystemHoldsEverySourceWhereItWasAndSkipsThePause) {
    // The system's clock captures this variable by reference, so it is declared before audio and
    // destroyed after it.
    double clock = 0;
    // Four seconds is longer than the 3.5 the clock reaches. If the pause were caught up, the
    // source would still be playing and the wrong time would show.
    auto clip =
        AudioClip::fromSamples("c", std::vector<float>(kMixRate * 4, 0.1f).data(), kMixRate * 4, 1, kMixRate);
    auto audio = AudioSystem::install(*engine_, options(false, true, {}, [&] { return clock; }));
    AudioSource* s = SceneObject::create("Speaker")->addComponent<AudioSource>();
    s->setClip(clip.get());
    s->play();
    clock = 1;
    // Playback follows the injected clock, not the step length: a single 1/60 step after the clock
    // jumps to 1 puts the source at one second.
    engine_->step(1.0 / 60);
    EXPECT_NEAR(s->time(), 1.0, 0.01);
    audio->setPaused(true);
    EXPECT_TRUE(audio->paused());
    clock = 3;  // two seconds away
    engine_->step(1.0 / 60);
    EXPECT_NEAR(s->time(), 1.0, 0.01) << "nothing moves while paused";
    audio->setPaused(false);
    // Only the half second since the resume at 3 counts: 1.0 + (3.5 - 3) = 1.5.
    clock = 3.5;
    engine_->step(1.0 / 60);
    EXPECT_NEAR(s->time(), 1.5, 0.01) << "the pause is skipped, not caught up";
    EXPECT_TRUE(s->isPlaying());
}
}  // namespace
