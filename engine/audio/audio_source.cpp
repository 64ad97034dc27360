/*
 * Connects a component to a channel of the installed audio system's mixer. Enabling takes a
 * channel, and disabling or destroying gives it back. Settings are kept in the component and
 * passed on to the channel while there is one. Calls that touch the channel first go through
 * mixer(), which gives nullptr unless the channel belongs to the system installed now.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace engine {

namespace {
std::shared_ptr<const ClipData> dataOf(const Ref<AudioClip>& clip) {
    AudioClip* c = clip.get();
    return c ? c->data() : nullptr;
}
}  // namespace

// The channel and serial keep their defaults, so the copy never shares the original's channel and
// gets its own in onEnable.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other), clip_(other.clip_), loop_(other.loop_), volume_(other.volume_) {}

AudioSource::~AudioSource() {
    leave();
}

Mixer* AudioSource::mixer() const {
    AudioSystem* system = AudioSystem::current();
    // A channel from an earlier system has another serial and must not reach the current mixer.
    if (!channel_ || !system || system->serial() != systemSerial_) return nullptr;
    return &system->mixer();
}

void AudioSource::onEnable() {
    AudioSystem* system = AudioSystem::current();
    if (!system) return;
    // Gives back a channel still held, so enabling twice does not leave one behind.
    leave();
    channel_ = system->mixer().addChannel();
    systemSerial_ = system->serial();
    system->mixer().setVolume(*channel_, volume_);
}

void AudioSource::onDisable() {
    leave();
}

void AudioSource::leave() {
    if (Mixer* m = mixer()) m->removeChannel(channel_);
    // Reset only after mixer() was asked, as it needs the channel and serial to find the mixer.
    channel_.reset();
    systemSerial_ = 0;
}

void AudioSource::setClip(Ref<AudioClip> clip) {
    // Assigning the same clip again must not interrupt its playback.
    if (clip.raw() == clip_.raw() && clip.block() == clip_.block()) return;
    clip_ = std::move(clip);
    if (Mixer* m = mixer()) m->stopClip(*channel_);
}

void AudioSource::setLoop(bool loop) {
    loop_ = loop;
    if (Mixer* m = mixer()) m->setLoop(*channel_, loop);
}

void AudioSource::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (Mixer* m = mixer()) m->setVolume(*channel_, volume_);
}

Mixer* AudioSource::playableMixer() {
    Mixer* m = mixer();
    if (!m && AudioSystem::current() && owner() && !owner()->isTemplate())
        log::warning("cannot play a disabled audio source", this);
    return m;
}

void AudioSource::play() {
    if (Mixer* m = playableMixer()) m->play(*channel_, dataOf(clip_), loop_);
}

void AudioSource::stop() {
    if (Mixer* m = mixer()) m->stop(*channel_);
}

void AudioSource::playOneShot(Ref<AudioClip> clip, float volumeScale) {
    Mixer* m = playableMixer();
    if (!m) return;
    auto data = dataOf(clip);
    if (!data) return;  // an absent clip (failed to load): stay silent
    m->playOneShot(*channel_, std::move(data), std::max(volumeScale, 0.0f));
}

bool AudioSource::isPlaying() const {
    Mixer* m = mixer();
    return m && m->isPlaying(*channel_);
}

double AudioSource::time() const {
    Mixer* m = mixer();
    // For example, at 48 kHz frame 24000 is 0.5 seconds.
    return m ? static_cast<double>(m->clipPosition(*channel_)) / kMixRate : 0.0;
}

}  // namespace engine
