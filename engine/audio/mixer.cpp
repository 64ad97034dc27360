/*
 * Mixes the playing voices of every registered channel into one stereo float buffer. Calls such as
 * play and setVolume only change voice and channel state under the mutex; mix takes the same
 * mutex, walks the channels and has mixVoice add each voice's samples and move its position on.
 * Voices add rather than overwrite, so mix clears the buffer first and clamps it only after the
 * last voice.
 */
#include "engine/audio/mixer.h"

#include <algorithm>

namespace engine {

namespace {

struct Voice {
    // Kept after the voice ends, so that the audio thread never frees clip data; the main thread lets go
    // of it on the next play or stop.
    std::shared_ptr<const ClipData> clip;
    size_t position = 0;
    float gain = 1;
    bool playing = false;
    bool loop = false;

    void start(std::shared_ptr<const ClipData> data, bool looping, float volumeScale) {
        clip = std::move(data);
        position = 0;
        gain = volumeScale;
        loop = looping;
        // A playing voice has a clip with at least one frame. mixVoice relies on this: with a
        // total of zero, a looping voice would never leave its while loop.
        playing = clip && clip->frames() > 0;
    }
    void end() {
        playing = false;
        clip.reset();
        position = 0;
    }
};

void mixVoice(Voice& v, float gain, float* out, size_t frames) {
    if (!v.playing) return;
    const size_t total = v.clip->frames();
    const float* src = v.clip->samples.data();
    size_t done = 0;
    // Each pass runs to the end of the buffer or of the clip, whichever comes first. A looping
    // clip of 100 frames at position 90, asked for 30, gives 10 frames, wraps to 0 and gives 20
    // more, ending at position 20.
    while (done < frames) {
        if (v.position >= total) {
            if (!v.loop) break;
            v.position = 0;
        }
        const size_t n = std::min(frames - done, total - v.position);
        // A null buffer or zero gain skips only the adding; the position still moves on below, so
        // a silenced voice keeps its time.
        if (out && gain != 0) {
            const float* s = src + v.position * kMixChannels;
            float* d = out + done * kMixChannels;
            for (size_t i = 0; i < n * kMixChannels; ++i) d[i] += s[i] * gain;
        }
        v.position += n;
        done += n;
    }
    // A clip that does not loop stops on its last frame, also when that is the last frame of the buffer.
    if (!v.loop && v.position >= total) v.playing = false;
}

}  // namespace

struct Mixer::Channel {
    Voice clip;
    Voice oneShot;
    float volume = 1;
};

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

Mixer::ChannelPtr Mixer::addChannel() {
    auto channel = std::make_shared<Channel>();
    std::lock_guard lock(mutex_);
    channels_.push_back(channel);
    return channel;
}

void Mixer::removeChannel(const ChannelPtr& channel) {
    std::lock_guard lock(mutex_);
    std::erase(channels_, channel);
}

size_t Mixer::channelCount() const {
    std::lock_guard lock(mutex_);
    return channels_.size();
}

void Mixer::play(Channel& channel, std::shared_ptr<const ClipData> clip, bool loop) {
    std::lock_guard lock(mutex_);
    channel.clip.start(std::move(clip), loop, 1);
}

void Mixer::playOneShot(Channel& channel, std::shared_ptr<const ClipData> clip, float volumeScale) {
    std::lock_guard lock(mutex_);
    channel.oneShot.start(std::move(clip), false, volumeScale);
}

void Mixer::stop(Channel& channel) {
    std::lock_guard lock(mutex_);
    channel.clip.end();
    channel.oneShot.end();
}

void Mixer::stopClip(Channel& channel) {
    std::lock_guard lock(mutex_);
    channel.clip.end();
}

void Mixer::setLoop(Channel& channel, bool loop) {
    std::lock_guard lock(mutex_);
    channel.clip.loop = loop;
}

void Mixer::setVolume(Channel& channel, float volume) {
    std::lock_guard lock(mutex_);
    channel.volume = volume;
}

bool Mixer::isPlaying(const Channel& channel) const {
    std::lock_guard lock(mutex_);
    return channel.clip.playing || channel.oneShot.playing;
}

size_t Mixer::clipPosition(const Channel& channel) const {
    std::lock_guard lock(mutex_);
    // A clip that has played to its end reports its full frame count until the next play or stop.
    return channel.clip.position;
}

void Mixer::setMasterVolume(float volume) {
    std::lock_guard lock(mutex_);
    masterVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

float Mixer::masterVolume() const {
    std::lock_guard lock(mutex_);
    return masterVolume_;
}

void Mixer::setMuted(bool muted) {
    std::lock_guard lock(mutex_);
    muted_ = muted;
}

bool Mixer::muted() const {
    std::lock_guard lock(mutex_);
    return muted_;
}

void Mixer::mix(float* out, size_t frames) {
    if (out) std::fill(out, out + frames * kMixChannels, 0.0f);
    {
        std::lock_guard lock(mutex_);
        const float master = muted_ ? 0.0f : masterVolume_;
        for (auto& ch : channels_) {
            const float gain = ch->volume * master;
            mixVoice(ch->clip, gain, out, frames);
            // With channel volume 0.5, master volume 0.8 and a one-shot scale of 0.5, the one-shot
            // is mixed at 0.2 and the clip at 0.4.
            mixVoice(ch->oneShot, gain * ch->oneShot.gain, out, frames);
        }
    }
    if (out)
        for (size_t i = 0; i < frames * kMixChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace engine
