#pragma once
// A host drives the engine's frames: it feeds host events, says how long a frame took and shows the result.
// The headless host steps a fixed frame time as fast as it can; the windowed host (SDL2) runs in real time.
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Engine;

class Host {
  public:
    virtual ~Host() = default;
    virtual const char* name() const = 0;
    // Takes the platform's events into the input state and the native-host messages. False: close requested.
    virtual bool pumpEvents() = 0;
    // Real duration of the frame about to run, in seconds.
    virtual double nextFrameDelta() = 0;
    // After the frame: present the picture, pace to the target frame rate.
    virtual void endFrame() {}
    virtual bool headless() const = 0;
};

// Fixed frame time, no window, no pacing.
class HeadlessHost final : public Host {
  public:
    explicit HeadlessHost(double frameTime = 1.0 / 60.0) : frameTime_(frameTime) {}
    const char* name() const override { return "headless"; }
    bool pumpEvents() override { return true; }
    double nextFrameDelta() override { return frameTime_; }
    bool headless() const override { return true; }

  private:
    double frameTime_;
};

struct RunOptions {
    double seconds = 0;  // stop after this much frame time; 0: until quit
    // Called after every frame (screenshots, the autoplay, reports).
    std::function<void()> afterFrame;
};

struct RunResult {
    long frames = 0;
    double frameSeconds = 0;  // sum of the frame times
    double wallSeconds = 0;
};

// Runs frames until the time is up, the engine is asked to quit or the host closes.
RunResult runFrames(Engine& engine, Host& host, const RunOptions& options);

}  // namespace engine
