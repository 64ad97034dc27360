// Choosing the backend at install, and the real SDL device path: its audio thread mixing into SDL's disk
// driver, which writes what it is given to a file at the device's pace.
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

class DeviceTest : public testing_support::EngineTest {};

TEST_F(DeviceTest, DummyDriverMeansNoDeviceWithOneLogLine) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto audio = AudioSystem::install(*engine_);
    EXPECT_TRUE(audio->isNullDevice());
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
    EXPECT_THROW(AudioSystem::install(*engine_), std::logic_error);
    EXPECT_EQ(AudioSystem::current(), audio.get());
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
    s->play();
    frames(2);

    audio = AudioSystem::install(*engine_, options(false, true));
    AudioSource* t = SceneObject::create("Speaker")->addComponent<AudioSource>();
    t->setClip(clip.get());
    t->play();
    engine_.reset();  // scenes unload, the source leaves, the frame hook is not removed twice
    EXPECT_EQ(audio->mixer().channelCount(), 0u);
    audio.reset();
}

// The disk driver writes the device's float stereo frames to a file, at the pace of a real device.
std::vector<float> readFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

TEST_F(DeviceTest, SdlDeviceMixesOnItsOwnThread) {
    const std::string dir = testing_support::makeTempDir();
    const std::string file = dir + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    auto audio = AudioSystem::install(*engine_);
    if (audio->isNullDevice()) GTEST_SKIP() << "SDL has no disk audio driver here";
    EXPECT_EQ(audio->device().name(), "SDL disk");

    const size_t clipFrames = kMixRate / 10;
    auto clip =
        AudioClip::fromSamples("c", std::vector<float>(clipFrames, 0.5f).data(), clipFrames, 1, kMixRate);
    AudioSource* s = SceneObject::create("Speaker")->addComponent<AudioSource>();
    s->setVolume(0.5f);
    s->setClip(clip.get());
    s->play();
    const auto start = std::chrono::steady_clock::now();
    while (s->isPlaying() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        s->setVolume(0.5f);  // main-thread changes while the audio thread mixes
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(s->isPlaying());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));  // it took real time
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    audio.reset();  // closes the device, flushing the file

    // Silence, then exactly the clip's frames at 0.5 x 0.5 on both channels, then silence.
    const auto samples = readFloats(file);
    size_t loud = 0, other = 0;
    for (float v : samples) {
        if (v == 0.25f)
            ++loud;
        else if (v != 0.0f)
            ++other;
    }
    EXPECT_EQ(loud, clipFrames * 2);
    EXPECT_EQ(other, 0u);
    EXPECT_GT(samples.size(), clipFrames * 2);
    std::filesystem::remove_all(dir);
}

}  // namespace
