// Clips decoded ahead of time on the audio system's worker: loadClip takes them as the clips a plain load
// gives, with the same errors at the same moment, and a system that goes with preloads in flight goes
// cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "tests/engine/audio/wav_fixture.h"
#include "tests/support/test_support.h"

namespace {

using engine::AudioClip;
using engine::AudioSystem;
using engine::LogLevel;

class PreloadTest : public testing_support::EngineTest {
  protected:
    PreloadTest() { std::filesystem::create_directories(dir + "/sounds"); }
    ~PreloadTest() override {
        audio.reset();
        std::filesystem::remove_all(dir);
    }
    void install() {
        audio = AudioSystem::install(*engine_, audio_test::options(false, true, dir));
        logSink->clear();
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir = testing_support::makeTempDir();
    std::unique_ptr<AudioSystem> audio;
};

std::vector<uint8_t> toneWav(int bits, int channels, int rate, double seconds) {
    std::vector<double> s;
    const auto frames = static_cast<size_t>(seconds * rate);
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s.push_back(0.5 * std::sin(0.03 * static_cast<double>(f) * (c + 1)));
    return audio_test::makeWav(bits, channels, rate, s);
}

TEST_F(PreloadTest, FileIsReadOnAWorkerWhileTheCallerGoesOn) {
    install();
    const std::string fifo = path("sounds/pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    audio->preloadClip("sounds/pipe.wav");
    // Nobody on this thread reads the pipe: a reader that has it open is the worker.
    const int fd = audio_test::openWriterOnceRead(fifo);
    ASSERT_GE(fd, 0) << "the preload never opened the file";
    const auto bytes = toneWav(16, 1, 22050, 0.5);
    EXPECT_TRUE(audio_test::writeAll(fd, bytes));
    ::close(fd);

    auto clip = audio->loadClip("sounds/pipe.wav");
    ASSERT_TRUE(clip);
    auto plain = AudioClip::loadFromMemory("pipe", bytes.data(), bytes.size());
    EXPECT_EQ(clip->name(), "pipe");
    EXPECT_EQ(clip->data()->samples, plain->data()->samples);
    EXPECT_EQ(audio->loadClip("sounds/pipe.wav"), clip);
    EXPECT_TRUE(logSink->entries().empty());
}

TEST_F(PreloadTest, PreloadedClipsAreTheClipsOfAPlainLoad) {
    struct Case {
        const char* file;
        int bits, channels, rate;
    } cases[] = {{"sounds/a.wav", 16, 1, 22050},
                 {"sounds/b.wav", 8, 2, 44100},
                 {"sounds/c.wav", 16, 2, 48000},
                 {"sounds/d.wav", 16, 1, 11025}};
    for (const Case& c : cases) audio_test::writeFile(path(c.file), toneWav(c.bits, c.channels, c.rate, 1.5));
    install();
    auto early = audio->loadClip("sounds/a.wav");
    for (const Case& c : cases) audio->preloadClip(c.file);
    audio->preloadClip(path("sounds/b.wav"));  // the same file by its full name: asked for once

    // Taken last first: some are done, one may be in progress, some not started.
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
        SCOPED_TRACE(c->file);
        auto clip = audio->loadClip(c->file);
        ASSERT_TRUE(clip);
        auto plain = AudioClip::load(path(c->file));
        EXPECT_EQ(clip->name(), plain->name());
        EXPECT_EQ(clip->frames(), plain->frames());
        EXPECT_EQ(clip->data()->samples, plain->data()->samples);
        EXPECT_EQ(audio->loadClip(c->file), clip);
        EXPECT_EQ(audio->loadClip(path(c->file)), clip);
    }
    EXPECT_EQ(audio->loadClip("sounds/a.wav"), early);  // a loaded clip is not loaded again
    EXPECT_TRUE(logSink->entries().empty());
}

TEST_F(PreloadTest, MissingOrDamagedFilesGiveThePlainLoadsErrorWhenLoaded) {
    auto noWave = toneWav(16, 1, 22050, 0.1);
    std::copy_n("WAVX", 4, noWave.begin() + 8);
    audio_test::writeFile(path("sounds/text.wav"), {'h', 'e', 'l', 'l', 'o'});
    audio_test::writeFile(path("sounds/nowave.wav"), noWave);
    const char* files[] = {"sounds/missing.wav", "sounds/text.wav", "sounds/nowave.wav"};
    install();
    for (const char* f : files) audio->preloadClip(f);
    for (const char* f : files) {
        SCOPED_TRACE(f);
        logSink->clear();
        EXPECT_FALSE(AudioClip::load(path(f)));
        const auto plain = logSink->entries();
        ASSERT_EQ(plain.size(), 1u);
        logSink->clear();

        EXPECT_FALSE(audio->loadClip(f));
        const auto preloaded = logSink->entries();
        ASSERT_EQ(preloaded.size(), 1u);
        EXPECT_EQ(preloaded[0].level, LogLevel::Error);
        EXPECT_EQ(preloaded[0].message, plain[0].message);
        EXPECT_FALSE(audio->loadClip(f));  // remembered, not logged again
        EXPECT_EQ(logSink->entries().size(), 1u);
    }
}

TEST_F(PreloadTest, SystemGoesCleanlyWithPreloadsInFlight) {
    for (int i = 0; i < 6; ++i)
        audio_test::writeFile(path("sounds/s" + std::to_string(i) + ".wav"), toneWav(16, 2, 44100, 2));
    const std::string fifo = path("sounds/pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Queued and never taken.
    install();
    for (int i = 0; i < 6; ++i) audio->preloadClip("sounds/s" + std::to_string(i) + ".wav");
    audio.reset();

    // One in progress (the worker is reading the pipe), more queued behind it.
    install();
    audio->preloadClip("sounds/pipe.wav");
    for (int i = 0; i < 6; ++i) audio->preloadClip("sounds/s" + std::to_string(i) + ".wav");
    std::promise<bool> reading;
    std::thread writer([&] {
        const int fd = audio_test::openWriterOnceRead(fifo);
        reading.set_value(fd >= 0);
        if (fd < 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(audio_test::writeAll(fd, toneWav(16, 1, 22050, 0.5)));
        ::close(fd);
    });
    const bool inProgress = reading.get_future().get();
    audio.reset();  // waits for the file in progress, drops the rest
    writer.join();
    EXPECT_TRUE(inProgress);
    EXPECT_TRUE(logSink->entries().empty());

    // The next system loads as usual.
    install();
    audio->preloadClip("sounds/s1.wav");
    auto clip = audio->loadClip("sounds/s1.wav");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->data()->samples, AudioClip::load(path("sounds/s1.wav"))->data()->samples);
}

}  // namespace
