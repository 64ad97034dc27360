// Cost of mixing: one iteration mixes one second of 48 kHz stereo in device-sized buffers, so the time per
// iteration is the share of one core the mixer takes (20 ms = 2%).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"

namespace {

using engine::kMixChannels;
using engine::kMixRate;
using engine::Mixer;

std::shared_ptr<const engine::ClipData> toneClip(double seconds, double hz) {
    std::vector<float> mono(static_cast<size_t>(seconds * 22050));
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<float>(0.3 * std::sin(6.2831853 * hz * i / 22050));
    return engine::AudioClip::fromSamples("tone", mono.data(), mono.size(), 1, 22050)->data();
}

void MixOneSecond(benchmark::State& state) {
    const int sources = static_cast<int>(state.range(0));
    const size_t buffer = static_cast<size_t>(state.range(1));
    Mixer mixer;
    std::vector<Mixer::ChannelPtr> channels;
    for (int i = 0; i < sources; ++i) {
        channels.push_back(mixer.addChannel());
        mixer.setVolume(*channels.back(), 0.1f + 0.1f * i);
        // Loops of odd lengths, so that the wrap points fall anywhere in the buffers; half also play a
        // one-shot.
        mixer.play(*channels.back(), toneClip(1.3 + 0.17 * i, 220.0 * (i + 1)), true);
        if (i % 2) mixer.playOneShot(*channels.back(), toneClip(5, 880), 0.5f);
    }
    std::vector<float> out(buffer * kMixChannels);
    for (auto _ : state) {
        for (size_t done = 0; done < kMixRate; done += buffer) {
            mixer.mix(out.data(), std::min(buffer, kMixRate - done));
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMixRate);  // frames
}
BENCHMARK(MixOneSecond)->Args({8, 1024})->Args({8, 256})->Args({3, 1024})->Unit(benchmark::kMillisecond);

// The null device's work: advancing the voices without writing samples.
void AdvanceOneSecond(benchmark::State& state) {
    Mixer mixer;
    std::vector<Mixer::ChannelPtr> channels;
    for (int i = 0; i < 8; ++i) {
        channels.push_back(mixer.addChannel());
        mixer.play(*channels.back(), toneClip(0.5, 440), true);
    }
    for (auto _ : state)
        for (int frame = 0; frame < 60; ++frame) mixer.mix(nullptr, kMixRate / 60);
}
BENCHMARK(AdvanceOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
