#pragma once
// The mixer: every registered audio source is a channel with two voices, its own clip and a one-shot.
// The audio thread (or the null device, on the main thread) pulls mixed frames; the main thread changes
// the channels. Both sides go through one lock, held only for short, bounded work.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;

// Sample data of a clip in the mixer's format: interleaved float stereo at kMixRate. Immutable once made,
// shared by the clip and by every voice that plays it.
struct ClipData {
    std::vector<float> samples;
    size_t frames() const { return samples.size() / kMixChannels; }
};

class Mixer {
  public:
    struct Channel;  // one per audio source; only the mixer looks inside
    using ChannelPtr = std::shared_ptr<Channel>;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    ChannelPtr addChannel();
    void removeChannel(const ChannelPtr& channel);
    size_t channelCount() const;

    // The channel's clip from its first frame. A null or empty clip leaves the voice silent.
    void play(Channel& channel, std::shared_ptr<const ClipData> clip, bool loop);
    // A one-shot beside the clip; it replaces the channel's previous one-shot.
    void playOneShot(Channel& channel, std::shared_ptr<const ClipData> clip, float volumeScale);
    // Ends the clip and the one-shot.
    void stop(Channel& channel);
    // Ends the clip only (its clip was changed).
    void stopClip(Channel& channel);
    void setLoop(Channel& channel, bool loop);
    void setVolume(Channel& channel, float volume);
    bool isPlaying(const Channel& channel) const;
    // Position of the clip voice, in frames from its start.
    size_t clipPosition(const Channel& channel) const;

    void setMasterVolume(float volume);
    float masterVolume() const;
    // A muted mixer writes silence but advances every voice as if it played.
    void setMuted(bool muted);
    bool muted() const;

    // Overwrites out (frames x kMixChannels floats) with the next frames of every channel, clamped to
    // [-1, 1]. With out == nullptr the voices only advance (the null device).
    void mix(float* out, size_t frames);

  private:
    mutable std::mutex mutex_;
    std::vector<ChannelPtr> channels_;
    float masterVolume_ = 1;
    bool muted_ = false;
};

}  // namespace engine
