#pragma once
// AudioClip: sound data as an engine asset, converted on load to the mixer's format (float stereo, 48 kHz).
//
// Ownership: clips are shared assets held by std::shared_ptr. AudioSystem::loadClip keeps every clip it
// loaded for the life of the audio system, so a Ref<AudioClip> taken from it stays valid; a clip that is
// freed (its last shared_ptr gone) makes its Refs test false. A source that is playing a clip shares its
// sample data, so freeing the clip never cuts the audio thread's feet from under it.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/core/object.h"

namespace engine {

// A clip file read and converted to the mixer's format, not yet made a clip: the samples, or (with no
// samples) the error line that loading the file logs.
struct DecodedClip {
    std::shared_ptr<const ClipData> data;
    std::string error;
};

class AudioClip final : public Object {
  public:
    AudioClip(std::string name, std::shared_ptr<const ClipData> data);

    // A WAV file (PCM 8 or 16 bit, and whatever else SDL reads; any channel count and rate). On failure:
    // one error line in the log, and nullptr.
    static std::shared_ptr<AudioClip> load(const std::string& path);
    // load() in two steps. decode() reads and converts the file; it logs nothing and touches nothing
    // shared, so it may run on any thread. fromDecoded() makes the clip of it, or logs its error line and
    // gives nullptr, as load() does.
    static DecodedClip decode(const std::string& path);
    static std::shared_ptr<AudioClip> fromDecoded(const std::string& path, DecodedClip decoded);
    // The same from WAV bytes in memory; `name` names the clip and the log line.
    static std::shared_ptr<AudioClip> loadFromMemory(std::string name, const void* bytes, size_t size);
    // Interleaved float samples of `channels` channels at `rate` frames per second.
    static std::shared_ptr<AudioClip> fromSamples(std::string name, const float* samples, size_t frames,
                                                  int channels, int rate);

    // Seconds.
    double length() const { return static_cast<double>(frames()) / kMixRate; }
    // Frames at the mixer's rate.
    size_t frames() const { return data_->frames(); }
    const std::shared_ptr<const ClipData>& data() const { return data_; }

  private:
    std::shared_ptr<const ClipData> data_;
};

}  // namespace engine
