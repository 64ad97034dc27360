#include "tools/sound_generator/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace sound_generator {

namespace {

constexpr double kTau = 2 * std::numbers::pi;
// Headroom for the sharp onsets: resampling to the mixer's rate overshoots them by up to about 15%.
constexpr double kEffectPeak = 0.8;

double midiHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A mono buffer. A looping track wraps whatever runs past its end round to its start, so that a note held
// over the loop point carries on seamlessly when the loop comes round.
class Track {
  public:
    Track(double seconds, bool wrap)
        : s_(static_cast<size_t>(std::lround(seconds * kSampleRate)), 0.0f), wrap_(wrap) {}
    void add(size_t i, double v) {
        if (wrap_)
            s_[i % s_.size()] += static_cast<float>(v);
        else if (i < s_.size())
            s_[i] += static_cast<float>(v);
    }
    size_t size() const { return s_.size(); }
    std::vector<float> take(double peak) {
        float max = 0;
        for (float v : s_) max = std::max(max, std::abs(v));
        if (max > 0)
            for (float& v : s_) v *= static_cast<float>(peak / max);
        return std::move(s_);
    }

  private:
    std::vector<float> s_;
    bool wrap_;
};

// Deterministic noise, so that every run writes the same bytes.
class Noise {
  public:
    double next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 53) * 2 - 1;
    }

  private:
    uint64_t state_ = 0x5eed;
};

struct Timbre {
    std::vector<double> partials;  // amplitude of harmonic 1, 2, 3, ...
    double attack = 0.005;         // seconds to full level
    double decay = 0.3;            // time constant of the fall after the attack
    double release = 0.08;         // fade after the note's length
    double detune = 0;             // a second oscillator this far off (ratio), for width
};

double envelope(const Timbre& t, double time, double length) {
    double level = time < t.attack ? time / t.attack : std::exp(-(time - t.attack) / t.decay);
    if (time > length) level *= std::max(0.0, 1 - (time - length) / t.release);
    return level;
}

void note(Track& track, double start, double length, double hz, const Timbre& t, double amp) {
    const size_t first = static_cast<size_t>(std::lround(start * kSampleRate));
    const size_t count = static_cast<size_t>((length + t.release) * kSampleRate);
    for (size_t i = 0; i < count; ++i) {
        const double time = static_cast<double>(i) / kSampleRate;
        double v = 0;
        for (size_t h = 0; h < t.partials.size(); ++h) {
            const double f = hz * static_cast<double>(h + 1);
            if (f >= 0.4 * kSampleRate) break;  // well below Nyquist: no harsh edge on the high notes
            v += t.partials[h] * std::sin(kTau * f * time);
            if (t.detune > 0) v += t.partials[h] * std::sin(kTau * f * (1 + t.detune) * time);
        }
        if (t.detune > 0) v *= 0.5;
        track.add(first + i, amp * envelope(t, time, length) * v);
    }
}

void kick(Track& track, double start, double amp) {
    const size_t first = static_cast<size_t>(std::lround(start * kSampleRate));
    double phase = 0;
    for (size_t i = 0; i < static_cast<size_t>(0.25 * kSampleRate); ++i) {
        const double time = static_cast<double>(i) / kSampleRate;
        const double hz = 45 + 75 * std::exp(-time / 0.03);
        phase += kTau * hz / kSampleRate;
        track.add(first + i, amp * std::exp(-time / 0.09) * std::sin(phase));
    }
}

void hat(Track& track, double start, double amp, Noise& noise) {
    const size_t first = static_cast<size_t>(std::lround(start * kSampleRate));
    double previous = 0;
    for (size_t i = 0; i < static_cast<size_t>(0.08 * kSampleRate); ++i) {
        const double time = static_cast<double>(i) / kSampleRate;
        const double n = noise.next();
        track.add(first + i, amp * std::exp(-time / 0.015) * (n - previous) * 0.5);  // high-passed noise
        previous = n;
    }
}

const Timbre kPad{{1, 0.35, 0.15, 0.05}, 0.35, 3.0, 0.6, 0.003};
const Timbre kPluck{{1, 0.5, 0.25, 0.12, 0.05}, 0.004, 0.16, 0.08, 0};
const Timbre kBass{{1, 0.45, 0.15}, 0.006, 0.35, 0.06, 0};
const Timbre kBell{{1, 0.3, 0.12}, 0.002, 0.22, 0.15, 0.002};

struct Chord {
    int root;                // MIDI note of the root, octave 3
    std::vector<int> tones;  // offsets of the chord's tones from the root
};
const std::vector<int> kMinor{0, 3, 7, 12};
const std::vector<int> kMajor{0, 4, 7, 12};

}  // namespace

Sound menuMusic() {
    // A calm loop: four bars of A minor, F, C, G at 120 beats a minute; pad, eighth-note arpeggio, bass.
    const double beat = 0.5, bar = 4 * beat;
    const std::vector<Chord> chords{{57, kMinor}, {53, kMajor}, {60, kMajor}, {55, kMajor}};
    Track t(bar * chords.size(), /*wrap=*/true);
    const int pattern[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    for (size_t c = 0; c < chords.size(); ++c) {
        const double at = c * bar;
        const Chord& chord = chords[c];
        for (size_t i = 0; i < 3; ++i) note(t, at, bar, midiHz(chord.root + chord.tones[i]), kPad, 0.10);
        for (int e = 0; e < 8; ++e)
            note(t, at + e * beat / 2, beat / 2, midiHz(chord.root + 12 + chord.tones[pattern[e]]), kPluck,
                 0.16);
        note(t, at, 2 * beat, midiHz(chord.root - 12), kBass, 0.22);
        note(t, at + 2 * beat, 2 * beat, midiHz(chord.root - 12), kBass, 0.18);
    }
    return {"menu_music.wav", t.take(0.85), true};
}

Sound gameMusic() {
    // A livelier loop: four bars of A minor, G, F, E at 128 beats a minute; kick, hats, bass, arpeggio.
    const double beat = 60.0 / 128, bar = 4 * beat;
    const std::vector<Chord> chords{{57, kMinor}, {55, kMajor}, {53, kMajor}, {52, kMajor}};
    Track t(bar * chords.size(), /*wrap=*/true);
    Noise noise;
    for (size_t c = 0; c < chords.size(); ++c) {
        const double at = c * bar;
        const Chord& chord = chords[c];
        for (int b = 0; b < 4; ++b) {
            kick(t, at + b * beat, 0.45);
            hat(t, at + (b + 0.5) * beat, 0.35, noise);
        }
        for (int e = 0; e < 8; ++e)
            note(t, at + e * beat / 2, beat / 2, midiHz(chord.root - 12 + (e % 2 ? 12 : 0)), kBass, 0.2);
        for (int s = 0; s < 16; ++s)
            note(t, at + s * beat / 4, beat / 4,
                 midiHz(chord.root + 12 + chord.tones[s % 4] + (s >= 8 ? 12 : 0)), kPluck, 0.09);
    }
    return {"game_music.wav", t.take(0.85), true};
}

Sound gameOverMusic() {
    // A falling line, E D C B, that comes to rest on A minor, then silence.
    Track t(2.6, /*wrap=*/false);
    const int line[4] = {76, 74, 72, 71};
    for (int i = 0; i < 4; ++i) note(t, i * 0.2, 0.2, midiHz(line[i]), kPluck, 0.3);
    for (int n : {57, 60, 64, 69}) note(t, 0.8, 1.1, midiHz(n), kBell, 0.18);
    note(t, 0.8, 1.1, midiHz(45), kBass, 0.25);
    auto s = t.take(0.85);
    const size_t fade = static_cast<size_t>(0.05 * kSampleRate);  // make sure it ends on zero
    for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / fade;
    return {"game_over_music.wav", std::move(s), false};
}

Sound shatter() {
    // A burst of noise that darkens as it dies away, a low knock, and a few glassy splinters.
    Track t(0.4, false);
    Noise noise;
    double low = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const double time = static_cast<double>(i) / kSampleRate;
        const double cutoff = 0.08 + 0.6 * std::exp(-time / 0.05);  // one-pole filter coefficient
        low += cutoff * (noise.next() - low);
        const double onset = std::min(1.0, time / 0.002);
        t.add(i, onset * 0.8 * std::exp(-time / 0.07) * low);
        t.add(i, onset * 0.35 * std::exp(-time / 0.04) * std::sin(kTau * 90 * time));
    }
    for (int k = 0; k < 7; ++k) {
        const double start = 0.01 + 0.12 * (noise.next() + 1) / 2;
        const double hz = 2500 + 3000 * (noise.next() + 1) / 2;
        note(t, start, 0.05, hz, Timbre{{1}, 0.001, 0.025, 0.03, 0}, 0.25);
    }
    return {"shatter.wav", t.take(kEffectPeak), false};
}

Sound gem() {
    // A quick rising chime: E, G sharp, B, E, each ringing on.
    Track t(0.65, false);
    const int notes[4] = {88, 92, 95, 100};
    for (int i = 0; i < 4; ++i) note(t, i * 0.055, 0.3, midiHz(notes[i]), kBell, i == 3 ? 0.4 : 0.3);
    return {"gem.wav", t.take(kEffectPeak), false};
}

Sound falling() {
    // A slide from high to low with a little vibrato, fading as it goes down.
    const double length = 0.9;
    Track t(length, false);
    double phase = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const double time = static_cast<double>(i) / kSampleRate;
        const double hz = 900 * std::pow(120.0 / 900, time / length) * (1 + 0.03 * std::sin(kTau * 6 * time));
        phase += kTau * hz / kSampleRate;
        const double wave = std::sin(phase) + std::sin(3 * phase) / 9 + std::sin(5 * phase) / 25;
        const double level = std::min(1.0, time / 0.01) * std::min(1.0, (length - time) / 0.3);
        t.add(i, level * wave);
    }
    return {"falling.wav", t.take(kEffectPeak), false};
}

Sound click() {
    // A short, soft tick: a high sine that dies within a few hundredths of a second over a touch of noise.
    Track t(0.06, false);
    Noise noise;
    for (size_t i = 0; i < t.size(); ++i) {
        const double time = static_cast<double>(i) / kSampleRate;
        const double onset = std::min(1.0, time / 0.001);
        t.add(i, onset * std::exp(-time / 0.012) * (0.8 * std::sin(kTau * 1800 * time) + 0.2 * noise.next()));
    }
    return {"click.wav", t.take(kEffectPeak), false};
}

Sound newBest() {
    // A bright rising fanfare: C, E, G and a held high C.
    Track t(1.1, false);
    const int notes[4] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) note(t, i * 0.11, i == 3 ? 0.6 : 0.2, midiHz(notes[i]), kBell, 0.35);
    return {"new_best.wav", t.take(kEffectPeak), false};
}

std::vector<Sound> allSounds() {
    return {menuMusic(), gameMusic(), gameOverMusic(), shatter(), gem(), falling(), click(), newBest()};
}

}  // namespace sound_generator
