// The generated sound assets: they load as clips of sensible lengths, the music loops join seamlessly, and
// writing them again never overwrites a file the user put in their place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"
#include "tests/engine/audio/wav_fixture.h"
#include "tests/support/test_support.h"
#include "tools/sound_generator/sound_assets.h"
#include "tools/sound_generator/synth.h"

namespace {

namespace fs = std::filesystem;
using sound_generator::Sound;

// Reads the file byte for byte, without newline translation. A file that cannot be opened gives an
// empty vector, not an error.
std::vector<uint8_t> bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets its own temporary directory, removed afterwards, and a freshly generated set of
// sounds, so it can change files and samples without affecting the others.
class SoundAssetsTest : public ::testing::Test {
  protected:
    SoundAssetsTest() { engine::log::setStderrEnabled(false); }
    ~SoundAssetsTest() override { fs::remove_all(dir); }
    std::string dir = testing_support::makeTempDir();
    std::vector<Sound> sounds = sound_generator::allSounds();
};

TEST_F(SoundAssetsTest, EverySoundLoadsAsAClipOfItsKind) {
    auto report = sound_generator::writeSoundAssets(dir, sounds);
    // The directory starts empty, so all eight sounds count as written; the table below has a row
    // for each.
    EXPECT_EQ(report.written.size(), 8u);
    struct Case {
        const char* file;
        double minSeconds, maxSeconds;
        bool loops;
    } cases[] = {{"menu_music.wav", 4, 12, true},      {"game_music.wav", 4, 12, true},
                 {"game_over_music.wav", 1, 4, false}, {"shatter.wav", 0.1, 1, false},
                 {"gem.wav", 0.1, 1, false},           {"falling.wav", 0.3, 1.5, false},
                 {"click.wav", 0.02, 0.2, false},      {"new_best.wav", 0.5, 2, false}};
    uintmax_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Adds up the sizes on disk, not the decoded samples; the sum has to stay below 1500 *
        // 1024 = 1,536,000 bytes.
        total += fs::file_size(fs::path(dir) / c.file);
        auto clip = engine::AudioClip::load(dir + "/" + c.file);
        ASSERT_TRUE(clip);
        EXPECT_GE(clip->length(), c.minSeconds);
        EXPECT_LE(clip->length(), c.maxSeconds);
        const auto& s = clip->data()->samples;
        // The peak is the largest magnitude over both channels, so a negative extreme counts as
        // much as a positive one.
        const float peak = std::abs(*std::max_element(
            s.begin(), s.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
        EXPECT_GT(peak, 0.5f);
        EXPECT_LE(peak, 1.0f);  // no clipping after resampling to the mixer's rate
        // Looked up by file name, so the table need not follow the order of allSounds().
        auto it =
            std::find_if(sounds.begin(), sounds.end(), [&](const Sound& x) { return x.file == c.file; });
        ASSERT_NE(it, sounds.end());
        EXPECT_EQ(it->loops, c.loops);
    }
    EXPECT_LT(total, 1500u * 1024);
}

TEST_F(SoundAssetsTest, MusicLoopsJoinSeamlesslyAndTheRestEndsInSilence) {
    for (const Sound& s : sounds) {
        SCOPED_TRACE(s.file);
        // Also guards what follows: front(), back() and the percentile index need samples to
        // exist.
        ASSERT_GT(s.samples.size(), 1000u);
        if (s.loops) {
            // Crossing the loop point is no bigger a step than the music takes anywhere else, at the 99th
            // percentile.
            std::vector<float> steps;
            for (size_t i = 1; i < s.samples.size(); ++i)
                steps.push_back(std::abs(s.samples[i] - s.samples[i - 1]));
            // nth_element puts only the element at this index in its sorted place, which is all
            // the check reads. With 1000 steps that is index 990, so at most nine steps rank above
            // it. The steps lose their time order here.
            std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
            EXPECT_LE(std::abs(s.samples.front() - s.samples.back()), steps[steps.size() * 99 / 100]);
        } else {
            // A sound that plays once must fade to nearly nothing and start near zero, since a
            // jump from or to silence is heard as a click.
            EXPECT_LT(std::abs(s.samples.back()), 0.01f);
            EXPECT_LT(std::abs(s.samples.front()), 0.05f);
        }
    }
}

TEST_F(SoundAssetsTest, WritingAgainKeepsTheUsersFilesAndRestoresDeletedOnes) {
    sound_generator::writeSoundAssets(dir, sounds);
    const fs::path gem = fs::path(dir) / "gem.wav", shatter = fs::path(dir) / "shatter.wav";
    // 882 samples on two channels are 441 frames, 10 ms at 44100 Hz: a valid WAV whose bytes
    // differ from the generated gem.
    const auto userGem = audio_test::makeWav(16, 2, 44100, std::vector<double>(882, 0.25));
    audio_test::writeFile(gem.string(), userGem);
    fs::remove(shatter);

    // One run shows all three outcomes: the changed file is kept, the deleted one is written
    // again, and the other six are unchanged.
    auto report = sound_generator::writeSoundAssets(dir, sounds);
    EXPECT_EQ(report.kept, std::vector<std::string>{"gem.wav"});
    EXPECT_EQ(report.written, std::vector<std::string>{"shatter.wav"});
    EXPECT_EQ(report.unchanged.size(), sounds.size() - 2);
    EXPECT_EQ(bytesOf(gem), userGem);
    EXPECT_TRUE(fs::exists(shatter));

    // The user's file stays theirs on later runs too, also once it changes again.
    const auto userGem2 = audio_test::makeWav(8, 1, 8000, std::vector<double>(800, -0.5));
    // These bytes match neither the generated gem nor the user's first file, so keeping it cannot
    // depend on having seen that content before.
    audio_test::writeFile(gem.string(), userGem2);
    report = sound_generator::writeSoundAssets(dir, sounds);
    EXPECT_EQ(report.kept, std::vector<std::string>{"gem.wav"});
    EXPECT_EQ(bytesOf(gem), userGem2);
}

TEST_F(SoundAssetsTest, OwnFilesAreReplacedWhenTheirSoundChanges) {
    auto older = sounds;
    // Halving the samples changes the encoded bytes of this one sound only. The index relies on
    // the order of allSounds().
    for (float& v : older[4].samples) v *= 0.5f;  // an earlier version of the gem sound
    sound_generator::writeSoundAssets(dir, older);
    // The file on disk is still what the previous run wrote, so it may be replaced, although it
    // differs from the new sound just as a user's file would.
    auto report = sound_generator::writeSoundAssets(dir, sounds);
    EXPECT_EQ(report.written, std::vector<std::string>{sounds[4].file});
    EXPECT_TRUE(report.kept.empty());
    EXPECT_EQ(bytesOf(fs::path(dir) / sounds[4].file), sound_generator::encodeWav(sounds[4]));

    // A damaged stamp claims nothing, so the files it listed are left alone (never overwritten).
    audio_test::writeFile(dir + "/" + sound_generator::kStampFile, {'z', 'z', ' ', 'g', 'e', 'm', '\n'});
    // Writing the older set makes the file on disk differ from the wanted sound again. This time
    // no valid stamp entry vouches for it, so it is kept, where the run above replaced it.
    report = sound_generator::writeSoundAssets(dir, older);
    EXPECT_EQ(report.kept, std::vector<std::string>{sounds[4].file});
}

// Replacement depends on comparing content, so output that varied between runs would make
// untouched sounds look changed. Comparing the encoded bytes covers the samples as they reach the
// file.
TEST_F(SoundAssetsTest, GeneratorOutputIsTheSameOnEveryRun) {
    auto again = sound_generator::allSounds();
    ASSERT_EQ(again.size(), sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i)
        EXPECT_EQ(sound_generator::encodeWav(again[i]), sound_generator::encodeWav(sounds[i]))
            << sounds[i].file;
}

}  // namespace
