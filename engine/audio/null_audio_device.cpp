#include <chrono>
#include <cmath>

#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"

namespace engine {

double steadyClockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

class NullAudioDevice final : public AudioDevice {
  public:
    NullAudioDevice(Mixer& mixer, AudioClock clock)
        : mixer_(mixer), clock_(clock ? std::move(clock) : AudioClock(steadyClockSeconds)), last_(clock_()) {}

    std::string name() const override { return "null"; }
    bool isNull() const override { return true; }

    void update() override {
        const double now = clock_();
        const double elapsed = now - last_;
        last_ = now;
        if (paused_ || elapsed <= 0) return;
        // Carry the fraction of a frame so that many short frames add up to the right time.
        owed_ += elapsed * kMixRate;
        const double whole = std::floor(owed_);
        owed_ -= whole;
        if (whole >= 1) mixer_.mix(nullptr, static_cast<size_t>(whole));
    }

    void setPaused(bool paused) override {
        // The time spent paused is skipped, not played at once on resume.
        if (paused_ && !paused) last_ = clock_();
        paused_ = paused;
    }

  private:
    bool paused_ = false;
    Mixer& mixer_;
    AudioClock clock_;
    double last_;
    double owed_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> createNullAudioDevice(Mixer& mixer, AudioClock clock) {
    return std::make_unique<NullAudioDevice>(mixer, std::move(clock));
}

}  // namespace engine
