#pragma once
// Audio backends: the device that pulls frames from the mixer. The real one is SDL's audio device, whose
// thread calls the mixer; the null one advances the mixer with the wall clock, once a frame on the main
// thread, so that playback starts and ends as it would with a device. The choice is made once, at install.
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Mixer;

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    virtual std::string name() const = 0;
    virtual bool isNull() const { return false; }
    // Main thread, once a frame.
    virtual void update() {}
    // A paused device plays nothing and moves no source on; it goes on where it stopped.
    virtual void setPaused(bool paused) { (void)paused; }
};

// Seconds of a steady clock; the null device reads it each frame.
using AudioClock = std::function<double()>;
double steadyClockSeconds();

std::unique_ptr<AudioDevice> createNullAudioDevice(Mixer& mixer, AudioClock clock = {});
// SDL's default output device, started. nullptr, with the reason in `error`, when there is none (also with
// SDL's dummy driver, which only pretends to play).
std::unique_ptr<AudioDevice> openSdlAudioDevice(Mixer& mixer, std::string& error);

}  // namespace engine
