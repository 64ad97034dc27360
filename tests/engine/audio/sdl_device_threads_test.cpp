// The real SDL device path: its audio thread mixes into SDL's disk driver, which writes what it is given to a
// file at the pace of a real device, while the main thread changes the sources.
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
#include "tests/support/test_support.h"

namespace {

using engine::AudioClip;
using engine::AudioSource;
using engine::AudioSystem;
using engine::kMixRate;
using engine::SceneObject;

class DeviceTest : public testing_support::EngineTest {};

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
