#pragma once
// The windowed host on SDL2: a resizable, high-DPI aware window with an OpenGL 3.3 core context, real-time
// frames, keyboard, mouse, touch and game controllers into the input state, and minimise/restore as
// native-host messages to the library object.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/platform/host.h"

namespace engine {

class Engine;

struct WindowOptions {
    std::string title = "Switchback";
    int width = 540, height = 960;  // window size in screen points (portrait by default)
    bool fullscreen = false;
    bool vsync = true;
    // Name of the object that takes the native-host messages (the application's library object).
    std::string messageReceiver;
    // Told when the window is minimised or hidden (true) and when it is back (false): the host stops its
    // frames meanwhile, and whatever else must stop (the sound) stops here.
    std::function<void(bool suspended)> onSuspend;
};

class WindowOpenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SdlHost final : public Host {
  public:
    // Opens the window and makes its OpenGL context current on this thread. Throws WindowOpenError.
    SdlHost(Engine& engine, const WindowOptions& options);
    ~SdlHost() override;

    const char* name() const override { return "window"; }
    bool pumpEvents() override;
    double nextFrameDelta() override;
    void endFrame() override;
    bool headless() const override { return false; }

    // Size of the drawable area in pixels (larger than the window on high-DPI screens).
    void drawableSize(int& width, int& height) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
