/*
 * Opens the default SDL output device and has its callback pull frames from the mixer.
 * openSdlAudioDevice undoes the subsystem start on each later failure and returns null with the
 * reason in error; on success the returned object owns both the device and the subsystem
 * reference. The callback holds a plain pointer to the mixer, so the mixer must outlive the
 * device.
 */
#include <SDL.h>

#include <cstring>

#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"

namespace engine {

namespace {

class SdlAudioDevice final : public AudioDevice {
  public:
    SdlAudioDevice(SDL_AudioDeviceID id, std::string driver) : id_(id), driver_(std::move(driver)) {}
    ~SdlAudioDevice() override {
        // Closing waits for the callback to return, so the mixer is not used past this point.
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::string name() const override { return "SDL " + driver_; }
    void setPaused(bool paused) override { SDL_PauseAudioDevice(id_, paused ? 1 : 0); }

    static void SDLCALL callback(void* user, Uint8* stream, int len) {
        // len is in bytes and a stereo float frame takes 8, so 8192 bytes ask for 1024 frames.
        static_cast<Mixer*>(user)->mix(reinterpret_cast<float*>(stream),
                                       static_cast<size_t>(len) / (sizeof(float) * kMixChannels));
    }

  private:
    SDL_AudioDeviceID id_;
    std::string driver_;
};

}  // namespace

std::unique_ptr<AudioDevice> openSdlAudioDevice(Mixer& mixer, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio did not start: ") + SDL_GetError();
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string driverName = driver ? driver : "";
    if (driverName == "dummy") {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        error = "the SDL audio driver is 'dummy'";
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::callback;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware wants, so the callback always sees our
    // format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        // The message is read before the subsystem quits, since shutting down may change SDL's
        // error text.
        error = "no output device on SDL driver '" + driverName + "': " + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto device = std::make_unique<SdlAudioDevice>(id, driverName);
    // SDL opens devices paused; the callback starts running from here.
    SDL_PauseAudioDevice(id, 0);
    return device;
}

}  // namespace engine
