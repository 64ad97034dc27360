#pragma once
// AudioSource: a component that plays its clip (looping or not, at its volume) and one-shots beside it.
// It plays through the installed AudioSystem while it is active and enabled; disabling or destroying it
// stops it. Without an audio system it keeps its settings and stays silent.
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "engine/core/component.h"

namespace engine {

class AudioSource final : public Component {
    ENGINE_COMPONENT(AudioSource)

  public:
    AudioSource() = default;
    // A copy has the settings of the original and plays nothing.
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    Ref<AudioClip> clip() const { return clip_; }
    // Assigning another clip ends the playback of the old one; one-shots go on.
    void setClip(Ref<AudioClip> clip);
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    float volume() const { return volume_; }
    // Clamped to [0, 1]; applies to the clip and the one-shots, also while they play.
    void setVolume(float volume);

    // Plays the clip from its first frame (restarting it when it plays already).
    void play();
    // Ends the clip and the one-shot.
    void stop();
    // Plays `clip` once beside the source's clip, which stays as it is. A source plays one one-shot at a
    // time: a new one cuts off the one before.
    void playOneShot(Ref<AudioClip> clip, float volumeScale = 1);
    // The clip or a one-shot is playing.
    bool isPlaying() const;
    // Playback position of the clip, in seconds.
    double time() const;

    void onEnable() override;
    void onDisable() override;

  private:
    Mixer* mixer() const;    // the mixer this source plays through, or nullptr
    Mixer* playableMixer();  // the same, with a warning when an installed system cannot reach this source
    void leave();

    Ref<AudioClip> clip_;
    bool loop_ = false;
    float volume_ = 1;
    Mixer::ChannelPtr channel_;
    uint64_t systemSerial_ = 0;
};

}  // namespace engine
