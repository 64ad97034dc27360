#pragma once
// The host of the web build: a WebGL 2 context on the page's canvas, frames on the browser's animation
// frame, touch, mouse and keyboard into the input state, the canvas sized to its place on the page times
// the device-pixel ratio, and a hidden page as the application going to the background. Preferences are
// copied to the browser's lasting storage after each write.
#include <functional>
#include <memory>
#include <string>

#include "engine/platform/host.h"

namespace engine {

class Engine;

struct WebHostOptions {
    std::string canvas = "#canvas";  // CSS selector of the canvas
    // Name of the object that takes the native-host messages (the application's library object).
    std::string messageReceiver;
    // Told when the page is hidden (true) and shown again (false): stops and starts the sound.
    std::function<void(bool suspended)> onSuspend;
};

class WebHost final : public Host {
  public:
    // Makes a WebGL 2 context on the canvas current. Throws std::runtime_error without WebGL 2.
    WebHost(Engine& engine, const WebHostOptions& options);
    ~WebHost() override;

    const char* name() const override { return "web"; }
    bool pumpEvents() override;
    double nextFrameDelta() override;
    void endFrame() override;
    bool headless() const override { return false; }

    // Size of the canvas's drawing buffer in pixels.
    void drawableSize(int& width, int& height) const;
    // The page is hidden: no frame runs (a browser may still call one).
    bool suspended() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// Runs frames on the browser's animation frame. It does not return: the caller's frame stays alive while
// the page runs, and the browser calls each frame. The run ends on quit or when the time is up.
[[noreturn]] void runWebFrames(Engine& engine, Host& host, const RunOptions& options);
// The figures of the run so far (all zero before runWebFrames).
RunResult webRunResult();

}  // namespace engine
