#pragma once
// The audio system: the mixer, the device that plays it, the master volume and mute flag, and the cache of
// loaded clips (and of those being decoded ahead of their use). The engine context installs one at
// start-up (tests may install their own); it lives until the returned handle goes. Audio sources register
// with the installed system while they are active and enabled.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/clip_loader.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"

namespace engine {

struct AudioOptions {
    bool mute = false;       // --mute: everything plays, silently
    bool forceNull = false;  // do not open a device at all
    // Folder that relative clip names are found in (the read-only asset folder).
    std::string assetFolder;
    // Clock of the null device; a steady clock when empty. Tests pass a clock they move by hand.
    AudioClock clock;
};

class AudioSystem {
  public:
    // Opens the device (or the null device when there is none, with one log line saying why) and hooks the
    // device into the engine's frame. Throws std::logic_error when a system is installed already.
    static std::unique_ptr<AudioSystem> install(Engine& engine, AudioOptions options = {});
    // The installed system, or nullptr.
    static AudioSystem* current();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    Mixer& mixer() { return mixer_; }
    const AudioDevice& device() const { return *device_; }
    bool isNullDevice() const { return device_->isNull(); }

    void setMuted(bool muted) { mixer_.setMuted(muted); }
    bool muted() const { return mixer_.muted(); }
    void setMasterVolume(float volume) { mixer_.setMasterVolume(volume); }
    // Stops the output and every source where it is (the application is suspended), or goes on.
    void setPaused(bool paused) {
        paused_ = paused;
        device_->setPaused(paused);
    }
    bool paused() const { return paused_; }
    float masterVolume() const { return mixer_.masterVolume(); }

    // A clip by file name, relative to the asset folder unless absolute; loaded once and kept. A clip that
    // fails to load is logged once and stays absent (nullptr) for later calls too.
    std::shared_ptr<AudioClip> loadClip(const std::string& name);
    // Starts reading and converting a clip on a worker thread, so that a later loadClip of the same name
    // finds it ready (or waits only for what is left of it); that loadClip logs its errors. A preload that
    // no loadClip takes is dropped, or finished, when the system goes. Nothing happens for a clip that is
    // loaded already. The web build loads everything in loadClip.
    void preloadClip(const std::string& name);

    // Tells installs apart, so that a source registered with an earlier system does not touch this one.
    uint64_t serial() const { return serial_; }

  private:
    AudioSystem(Engine& engine, AudioOptions options);
    // The file of a clip name, and whether loadClip has its answer already.
    std::string pathOf(const std::string& name) const;
    bool isLoaded(const std::string& path) const;

    Engine* engine_;
    Engine::SystemId frameSystem_ = 0;
    AudioOptions options_;
    uint64_t serial_;
    Mixer mixer_;  // declared before the device: the device stops first
    std::unique_ptr<AudioDevice> device_;
    bool paused_ = false;
    std::unordered_map<std::string, std::shared_ptr<AudioClip>> clips_;
    ClipLoader preloads_;  // declared last: its worker is done before anything else goes
};

}  // namespace engine
