// The mixing itself, through the real mixer: gains, sums, clamping, loops, ends and one-shots, frame by
// frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/mixer.h"

namespace {

using engine::ClipData;
using engine::kMixChannels;
using engine::Mixer;

// Frame i holds (base + i * step, -(base + i * step)).
std::shared_ptr<const ClipData> ramp(size_t frames, float base = 0.1f, float step = 0.001f) {
    // Each frame has its own value when step is not zero, so a skipped or repeated frame shows,
    // and the negated right side exposes swapped channels. With the defaults, 300 frames peak at
    // 0.1 + 299 * 0.001 = 0.399, well below the clamp.
    auto d = std::make_shared<ClipData>();
    for (size_t i = 0; i < frames; ++i) {
        d->samples.push_back(base + step * static_cast<float>(i));
        d->samples.push_back(-(base + step * static_cast<float>(i)));
    }
    return d;
}

std::shared_ptr<const ClipData> constant(size_t frames, float value) {
    // A step of zero repeats one frame, (value, -value), so the right channel is the negative of
    // the value passed in.
    return ramp(frames, value, 0);
}

// Pulls the frames in several mix calls, as a device would, the last one shorter if needed: 300
// frames in chunks of 64 become four calls of 64 and one of 44. Voices move on as a side effect,
// so some tests drop the result and call this only to advance playback.
std::vector<float> mixFrames(Mixer& m, size_t frames, size_t chunk = 64) {
    std::vector<float> out(frames * kMixChannels);
    for (size_t at = 0; at < frames; at += chunk)
        m.mix(out.data() + at * kMixChannels, std::min(chunk, frames - at));
    return out;
}

TEST(Mixer, ScalesEachSampleBySourceAndMasterVolume) {
    struct Case {
        float volume, master;
        bool muted;
        float expectedGain;
    } cases[] = {{1, 1, false, 1},           {0.5f, 1, false, 0.5f}, {0.25f, 0.5f, false, 0.125f},
                 {0.175f, 1, false, 0.175f}, {0, 1, false, 0},       {1, 1, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "volume " << c.volume << " master " << c.master << " muted " << c.muted);
        // A fresh mixer for each case keeps the master volume and mute of one case out of the
        // next.
        Mixer m;
        auto ch = m.addChannel();
        auto clip = ramp(300);
        m.setVolume(*ch, c.volume);
        m.setMasterVolume(c.master);
        m.setMuted(c.muted);
        m.play(*ch, clip, false);
        auto out = mixFrames(m, 300);
        // Clip and output are both interleaved and playback starts at frame 0, so one index
        // compares the same frame and side in both.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_FLOAT_EQ(out[i], clip->samples[i] * c.expectedGain) << i;
    }
}

TEST(Mixer, SumsChannelsAndClampsTheResult) {
    Mixer m;
    auto a = m.addChannel(), b = m.addChannel();
    m.setVolume(*a, 0.5f);
    m.play(*a, constant(10, 0.4f), false);
    m.play(*b, constant(10, 0.3f), false);
    auto out = mixFrames(m, 10);
    EXPECT_FLOAT_EQ(out[0], 0.5f);  // 0.4 * 0.5 + 0.3
    EXPECT_FLOAT_EQ(out[1], -0.5f);

    // The 10-frame clips above are used up, so the same channels start again. Now 0.8 + 0.7 = 1.5
    // has to clamp to 1, and -1.5 on the right to -1.
    m.setVolume(*a, 1);
    m.play(*a, constant(10, 0.8f), false);
    m.play(*b, constant(10, 0.7f), false);
    out = mixFrames(m, 10);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
}

TEST(Mixer, LoopWrapsAcrossBufferBoundaries) {
    Mixer m;
    auto ch = m.addChannel();
    auto clip = ramp(100);
    m.play(*ch, clip, true);
    // 37 does not divide 100, so the wrap falls inside a buffer: the third call covers frames 74
    // to 110 and must go from clip frame 99 to frame 0 midway.
    auto out = mixFrames(m, 1000, 37);
    for (size_t f = 0; f < 1000; ++f) ASSERT_FLOAT_EQ(out[f * 2], clip->samples[(f % 100) * 2]) << f;
    EXPECT_TRUE(m.isPlaying(*ch));
    // Ten whole passes have been mixed. The modulo accepts a position of 0 as well as 100, so the
    // test does not fix when the mixer wraps it.
    EXPECT_EQ(m.clipPosition(*ch) % 100, 0u);
}

TEST(Mixer, ClipThatDoesNotLoopStopsOnItsLastFrame) {
    Mixer m;
    auto ch = m.addChannel();
    auto clip = ramp(100);
    m.play(*ch, clip, false);
    auto out = mixFrames(m, 99);
    EXPECT_TRUE(m.isPlaying(*ch));
    // One clip frame is left, so this buffer must hold that frame and then 49 frames of silence;
    // the loop below starts at sample 2 to step over it.
    std::vector<float> rest(50 * kMixChannels);
    m.mix(rest.data(), 50);
    EXPECT_FALSE(m.isPlaying(*ch));
    EXPECT_FLOAT_EQ(rest[0], clip->samples[99 * 2]);  // the last frame
    for (size_t i = 2; i < rest.size(); ++i) ASSERT_EQ(rest[i], 0.0f) << i;

    // Ending exactly on a buffer's last frame counts as ended.
    m.play(*ch, clip, false);
    // Two buffers of 50 use up the 100 frames exactly, and no further mix call is needed before
    // isPlaying turns false.
    mixFrames(m, 100, 50);
    EXPECT_FALSE(m.isPlaying(*ch));
}

TEST(Mixer, TurningLoopOffLetsTheCurrentPassFinish) {
    Mixer m;
    auto ch = m.addChannel();
    m.play(*ch, ramp(100), true);
    // 130 frames are one full pass and 30 frames of the second. The 69 mixed after the loop is
    // turned off lead to frame 99, so one frame is still due and the voice still counts as
    // playing.
    mixFrames(m, 130);
    m.setLoop(*ch, false);
    mixFrames(m, 69);
    EXPECT_TRUE(m.isPlaying(*ch));
    mixFrames(m, 1);
    EXPECT_FALSE(m.isPlaying(*ch));
}

TEST(Mixer, OneShotPlaysBesideTheClipAndReplacesTheOneBefore) {
    Mixer m;
    auto ch = m.addChannel();
    m.setVolume(*ch, 0.5f);
    m.play(*ch, constant(1000, 0.2f), true);
    m.playOneShot(*ch, constant(1000, 0.4f), 0.5f);
    auto out = mixFrames(m, 10);
    // A one-shot is scaled by its own volume and by the channel's: 0.1 from the clip plus 0.4 *
    // 0.5 * 0.5 = 0.1.
    EXPECT_FLOAT_EQ(out[0], 0.2f * 0.5f + 0.4f * 0.5f * 0.5f);

    // The new one-shot cuts the old one off: its level is the only one-shot level left.
    m.playOneShot(*ch, constant(20, 0.6f), 1);
    out = mixFrames(m, 30);
    // 0.1 + 0.3 = 0.4; the old one-shot, had it survived, would add another 0.1.
    EXPECT_FLOAT_EQ(out[0], 0.2f * 0.5f + 0.6f * 0.5f);
    EXPECT_FLOAT_EQ(out[25 * 2], 0.2f * 0.5f);  // after the 20-frame one-shot: the clip alone

    // stop ends both voices; stopClip only the clip.
    m.playOneShot(*ch, constant(100, 0.6f), 1);
    m.stopClip(*ch);
    out = mixFrames(m, 1);
    // The clip's 0.1 is gone and the one-shot's 0.6 * 0.5 remains.
    EXPECT_FLOAT_EQ(out[0], 0.3f);
    m.stop(*ch);
    EXPECT_FALSE(m.isPlaying(*ch));
    out = mixFrames(m, 5);
    for (float s : out) ASSERT_EQ(s, 0.0f);
}

TEST(Mixer, SilentMixingAdvancesLikeAudibleMixing) {
    // Muted, or without an output buffer (the null device), voices still move on.
    for (bool muted : {false, true}) {
        Mixer m;
        auto ch = m.addChannel();
        auto clip = ramp(200);
        m.play(*ch, clip, false);
        if (muted) {
            m.setMuted(true);
            auto silent = mixFrames(m, 50);
            for (float s : silent) ASSERT_EQ(s, 0.0f);
            m.setMuted(false);
        } else {
            // A null buffer asks for no output but still moves the voices by 50 frames, just as
            // the muted branch does.
            m.mix(nullptr, 50);
        }
        EXPECT_EQ(m.clipPosition(*ch), 50u);
        auto out = mixFrames(m, 10);
        EXPECT_FLOAT_EQ(out[0], clip->samples[50 * 2]);
        // 50 silent, 10 audible and 140 more frames make 200, the clip's length, so the end is
        // reached without any output too.
        m.mix(nullptr, 140);
        EXPECT_FALSE(m.isPlaying(*ch));
    }
}

TEST(Mixer, EmptyAndMissingClipsDoNotPlay) {
    Mixer m;
    auto ch = m.addChannel();
    // play takes a null or empty clip without complaint and leaves the channel idle, even with
    // looping asked for.
    m.play(*ch, nullptr, true);
    EXPECT_FALSE(m.isPlaying(*ch));
    m.play(*ch, std::make_shared<ClipData>(), true);
    EXPECT_FALSE(m.isPlaying(*ch));
    m.playOneShot(*ch, std::make_shared<ClipData>(), 1);
    EXPECT_FALSE(m.isPlaying(*ch));
    auto out = mixFrames(m, 10);  // a looping empty clip must not spin
    for (float s : out) ASSERT_EQ(s, 0.0f);
}

TEST(Mixer, RemovedChannelFallsSilentAndOthersGoOn) {
    Mixer m;
    auto a = m.addChannel(), b = m.addChannel();
    m.play(*a, constant(100, 0.25f), true);
    m.play(*b, constant(100, 0.5f), true);
    m.removeChannel(a);
    EXPECT_EQ(m.channelCount(), 1u);
    auto out = mixFrames(m, 10);
    // Channel b alone gives 0.5; with a still mixed in it would be 0.75.
    EXPECT_FLOAT_EQ(out[0], 0.5f);
}

}  // namespace
