// The mixer pulled by another thread, as the device's callback does, while the main thread plays, stops,
// changes volumes and adds and removes channels. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"

namespace {

using engine::ClipData;
using engine::kMixChannels;
using engine::Mixer;

TEST(MixerThreads, MixingThreadSeesConsistentChannels) {
    auto clip = std::make_shared<ClipData>();
    for (int i = 0; i < 300; ++i) clip->samples.insert(clip->samples.end(), {0.1f, -0.1f});

    Mixer mixer;
    std::atomic<bool> done{false};
    std::atomic<long> buffers{0}, bad{0};
    std::thread audio([&] {
        std::vector<float> out(256 * kMixChannels);
        while (!done.load()) {
            mixer.mix(out.data(), 256);
            // Every voice plays (v, -v) at most 0.1 for the clip and 0.05 for the one-shot, on at most 8 channels.
            for (size_t f = 0; f < 256; ++f) {
                const float l = out[f * 2], r = out[f * 2 + 1];
                if (std::abs(l + r) > 1e-5f || l < -1e-6f || l > 1.2f + 1e-5f) ++bad;
            }
            ++buffers;
        }
    });

    std::vector<Mixer::ChannelPtr> channels;
    for (int round = 0; round < 20000 || buffers.load() < 50; ++round) {
        if (channels.size() < 8 && round % 3 == 0) channels.push_back(mixer.addChannel());
        Mixer::Channel& ch = *channels[static_cast<size_t>(round) % channels.size()];
        switch (round % 6) {
            case 0:
                mixer.play(ch, clip, round % 4 == 0);
                break;
            case 1:
                mixer.playOneShot(ch, clip, 0.5f);
                break;
            case 2:
                mixer.setVolume(ch, static_cast<float>(round % 10) / 10);
                break;
            case 3:
                mixer.isPlaying(ch);
                break;
            case 4:
                if (round % 12 == 4)
                    mixer.stop(ch);
                else
                    mixer.setLoop(ch, true);
                break;
            case 5:
                if (round % 30 == 5 && channels.size() > 1) {
                    mixer.removeChannel(channels.back());
                    channels.pop_back();
                }
                break;
        }
        mixer.setMuted(round % 1000 == 999);
    }
    done = true;
    audio.join();
    EXPECT_GT(buffers.load(), 0);
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
