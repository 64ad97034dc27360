// Loading clips: WAV files of the usual PCM layouts and rates, converted to the mixer's format; damaged or
// missing files give one error line and no clip.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <tuple>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "tests/engine/audio/wav_fixture.h"
#include "tests/support/test_support.h"

namespace {
using audio_test::options;

using engine::AudioClip;
using engine::kMixRate;
using engine::LogLevel;

// Each test gets its own temporary folder and an in-memory log sink, so what a loader reports can
// be counted as well as what it returns. The log functions are global, which is why the sink is
// taken off again at the end; otherwise it would go on collecting the lines of later tests.
class ClipTest : public ::testing::Test {
  protected:
    // Both members have default initialisers and exist before this body runs, so the sink is ready
    // to be registered.
    ClipTest() {
        engine::log::setStderrEnabled(false);
        engine::log::addSink(logSink);
    }
    ~ClipTest() override {
        engine::log::removeSink(logSink);
        std::filesystem::remove_all(dir);
    }
    // The entries are taken once into a local, so that begin and end belong to the same container.
    int errors() const {
        auto entries = logSink->entries();
        return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const engine::LogEntry& e) {
            return e.level == LogLevel::Error;
        }));
    }

    std::shared_ptr<engine::MemoryLogSink> logSink = std::make_shared<engine::MemoryLogSink>();
    std::string dir = testing_support::makeTempDir();
};

// A 220 Hz sine on the left channel and its negative at half level on the right (or the sine alone).
double sine(size_t frame, int rate) {
    // The product is a double before the division, so nothing is truncated. The value depends only
    // on frame / rate: the same function makes the source at its own rate and gives the expected
    // wave at the mixer's rate.
    return 0.6 * std::sin(2 * std::numbers::pi * 220 * frame / rate);
}

// Samples are interleaved, left then right, so the result holds frames * channels values.
std::vector<double> tone(int channels, int rate, size_t frames) {
    std::vector<double> s;
    for (size_t f = 0; f < frames; ++f) {
        s.push_back(sine(f, rate));
        if (channels == 2) s.push_back(-0.5 * sine(f, rate));
    }
    return s;
}

TEST_F(ClipTest, LoadsPcmLayoutsWithTheirLengthAndContent) {
    struct Case {
        int bits, channels, rate;
        size_t frames;
    } cases[] = {{16, 1, 22050, 22050}, {16, 1, 44100, 11025}, {16, 2, 44100, 44100}, {16, 1, 48000, 4800},
                 {8, 1, 11025, 5512},   {8, 2, 22050, 33075},  {16, 2, 8000, 12000},  {8, 1, 48000, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bit, " << c.channels << " ch, " << c.rate << " Hz");
        const std::string path = dir + "/tone.wav";
        // Each case overwrites the same path, so the checks hold only if load reads the file anew.
        audio_test::writeFile(
            path, audio_test::makeWav(c.bits, c.channels, c.rate, tone(c.channels, c.rate, c.frames)));
        auto clip = AudioClip::load(path);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name(), "tone");
        EXPECT_NEAR(clip->length(), static_cast<double>(c.frames) / c.rate, 1.0 / kMixRate);
        // The conversion rounds to the nearest frame: 5512 frames at 11025 Hz come to 23997.82 at
        // 48000 Hz and must give 23998, where integer division would give 23997.
        EXPECT_EQ(clip->frames(),
                  static_cast<size_t>(std::llround(static_cast<double>(c.frames) * kMixRate / c.rate)));

        // Away from the edges the resampled wave follows the original; mono goes to both sides.
        const auto& s = clip->data()->samples;
        // One step of 8-bit audio is 1/128, about 0.008, so those cases need a wider margin than
        // the 16-bit ones.
        const double tolerance = c.bits == 8 ? 0.03 : 0.01;
        // The 220 Hz period is about 218 frames at 48000 Hz, so steps of 97 land on changing
        // phases of the wave. The 100-frame clip is checked at frame 25 alone.
        for (size_t f = clip->frames() / 4; f < clip->frames() * 3 / 4; f += 97) {
            const double expected = sine(f, kMixRate);
            ASSERT_NEAR(s[f * 2], expected, tolerance) << f;
            ASSERT_NEAR(s[f * 2 + 1], c.channels == 2 ? -0.5 * expected : expected, tolerance) << f;
        }
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(ClipTest, DamagedOrMissingFileGivesOneErrorLineAndNoClip) {
    auto good = audio_test::makeWav(16, 1, 22050, tone(1, 22050, 1000));
    auto noWave = good;
    // Bytes 8 to 11 hold the RIFF form type.
    std::copy_n("WAVX", 4, noWave.begin() + 8);
    auto badFormat =
        audio_test::makeWav(16, 1, 22050, tone(1, 22050, 100), /*formatTag=*/0x55);  // MP3 in WAV
    auto noChannels = good;
    // The channel count is a little-endian 16-bit field at byte 22. It was 1, so clearing the low
    // byte makes it 0.
    noChannels[22] = 0;
    auto zeroRate = good;
    std::fill_n(zeroRate.begin() + 24, 4, 0);
    // The rate is stored low byte first, giving 0x30401F40. Its lower half alone reads as 8000, so
    // the refusal depends on all four bytes being looked at.
    auto hugeRate = good;  // 809 MHz
    hugeRate[24] = 0x40;
    hugeRate[25] = 0x1F;
    hugeRate[26] = 0x40;
    hugeRate[27] = 0x30;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}},
                 {"text", {'h', 'e', 'l', 'l', 'o'}},
                 {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
                 {"not WAVE", noWave},
                 {"compressed", badFormat},
                 {"no channels", noChannels},
                 {"zero rate", zeroRate},
                 {"rate beyond any real one", hugeRate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logSink->clear();
        const std::string path = dir + "/bad.wav";
        audio_test::writeFile(path, c.bytes);
        EXPECT_FALSE(AudioClip::load(path));
        // This counts entries of every level, so a warning beside the error would fail too.
        EXPECT_EQ(logSink->entries().size(), 1u);
        EXPECT_EQ(logSink->count(LogLevel::Error, path, false), 1);
        // Comes after the log checks because it may add lines of its own, which the next clear
        // drops. For the empty case the pointer may be null, with size 0.
        EXPECT_FALSE(AudioClip::loadFromMemory("bytes", c.bytes.data(), c.bytes.size()));
    }
    logSink->clear();
    EXPECT_FALSE(AudioClip::load(dir + "/absent.wav"));
    EXPECT_EQ(logSink->entries().size(), 1u);
    EXPECT_EQ(logSink->count(LogLevel::Error, dir + "/absent.wav", false), 1);
}

TEST_F(ClipTest, TruncatedDataKeepsTheFramesThatArePresent) {
    auto bytes = audio_test::makeWav(16, 1, 48000, tone(1, 48000, 1000));
    // Of 2000 sample bytes 999 stay: 499 whole frames and one odd byte, which must not become a
    // frame. The header still declares the full length.
    bytes.resize(bytes.size() - 1001);  // 500 frames and half a frame missing
    auto clip = AudioClip::loadFromMemory("cut", bytes.data(), bytes.size());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frames(), 499u);
}

// A chunk may claim more bytes than the file holds; the loader must not reserve what it claims. The limit
// on the address space shows it, outside the sanitizers (they reserve terabytes of shadow memory).
TEST_F(ClipTest, ChunkLengthsBeyondTheBytesAreCutToThem) {
    const auto wav = audio_test::makeWav(16, 1, 48000, tone(1, 48000, 1000));
    auto hugeData = wav;
    hugeData[40] = hugeData[41] = hugeData[42] = hugeData[43] = 0xFF;  // the data chunk claims 4 GiB
    auto hugeRiff = hugeData;
    hugeRiff[4] = hugeRiff[5] = hugeRiff[6] = hugeRiff[7] = 0xFF;
    std::vector<uint8_t> bare(hugeData.begin() + 8, hugeData.end());  // the WAVE form without RIFF's header
    // The first 36 bytes are the RIFF header and the format chunk; the data chunk is left out.
    std::vector<uint8_t> withList(wav.begin(), wav.begin() + 36);
    // The length is 0xFFFFFFF0. Added in 32 bits to the chunk's body at 44, it would wrap round to
    // 28, back inside the format chunk.
    for (uint8_t c : std::initializer_list<uint8_t>{'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF})
        withList.push_back(c);  // and never ends
    for (const auto& [what, bytes, frames] :
         {std::tuple{"data", hugeData, size_t(1000)}, std::tuple{"riff and data", hugeRiff, size_t(1000)},
          std::tuple{"bare form", bare, size_t(1000)}, std::tuple{"list", withList, size_t(0)}}) {
        SCOPED_TRACE(what);
        logSink->clear();
        auto load = [&bytes] { return AudioClip::loadFromMemory("huge", bytes.data(), bytes.size()); };
        // Zero frames marks the case in which loading must fail.
        if (frames == 0) {
            EXPECT_FALSE(load());  // no data chunk left after the list
            EXPECT_EQ(errors(), 1);
            continue;
        }
        auto clip = load();
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->frames(), frames);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The threadsafe style runs the test binary afresh for the child instead of carrying on in
        // a bare fork, which matters if other threads exist.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        auto limitedLoad = [&load, frames = frames] {
            // The limit of 1 GiB is set in the child only, so the parent keeps its address space.
            // Reserving the claimed 4 GiB would fail there, and the child would not exit with 0.
            rlimit limit{size_t(1) << 30, size_t(1) << 30};
            setrlimit(RLIMIT_AS, &limit);
            auto small = load();
            // The exit code is the only result the parent sees; _Exit ends the child at once,
            // without destructors or exit handlers.
            std::_Exit(small && small->frames() == frames ? 0 : 1);
        };
        EXPECT_EXIT(limitedLoad(), testing::ExitedWithCode(0), "");
#endif
    }
}

TEST_F(ClipTest, SystemLoadsNamesFromTheAssetFolderOnceAndRemembersFailures) {
    engine::Engine engine;
    std::filesystem::create_directories(dir + "/sounds");
    audio_test::writeFile(dir + "/sounds/gem.wav", audio_test::makeWav(16, 1, 24000, tone(1, 24000, 2400)));
    auto audio = engine::AudioSystem::install(engine, options(false, true, dir));
    // Drops whatever the installation logged, so that only loadClip's lines are counted.
    logSink->clear();

    auto gem = audio->loadClip("sounds/gem.wav");
    ASSERT_TRUE(gem);
    // 2400 frames at 24000 Hz are exactly 0.1 s and 4800 mixer frames, so no rounding error needs
    // allowing for.
    EXPECT_NEAR(gem->length(), 0.1, 1e-9);
    // Compares the handles, not the contents: a second load must return the very same clip.
    EXPECT_EQ(audio->loadClip("sounds/gem.wav"), gem);
    EXPECT_EQ(audio->loadClip(dir + "/sounds/gem.wav"), gem);  // absolute names are taken as they are
    engine::Ref<AudioClip> ref(gem.get());
    EXPECT_TRUE(ref);

    EXPECT_FALSE(audio->loadClip("sounds/missing.wav"));
    EXPECT_FALSE(audio->loadClip("sounds/missing.wav"));
    // Two failed requests but one line: the second is answered from the remembered failure.
    EXPECT_EQ(logSink->count(LogLevel::Error, "sounds/missing.wav", false), 1);
}

TEST_F(ClipTest, RefTestsFalseOnceTheClipIsFreed) {
    std::vector<float> mono(480, 0.5f);
    // Already at the mixer's rate, so the 480 frames are not resampled. The mono input is spread
    // to both sides, which makes samples[100] the left value of frame 50.
    auto clip = AudioClip::fromSamples("tone", mono.data(), mono.size(), 1, kMixRate);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frames(), 480u);
    EXPECT_FLOAT_EQ(clip->data()->samples[100], 0.5f);
    engine::Ref<AudioClip> ref(clip.get());
    // Taken before the reset, this second share keeps the samples alive, while the Ref does not
    // keep the clip itself alive.
    auto data = clip->data();
    clip.reset();
    EXPECT_FALSE(ref);
    EXPECT_EQ(data->frames(), 480u);  // whoever shares the samples keeps them
}

}  // namespace
