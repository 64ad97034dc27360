#pragma once
// The engine context: one engine and its modules, started from one configuration. The configuration picks
// the host (a window, headless, or the web page), the render device (OpenGL, or the null device) and the
// audio device (a sound card, or none) once; the context starts the modules in the written order of its
// module list (engine_context.cpp) and stops them in the opposite order. The order of the list is also the
// order of the modules' systems within each frame phase.
//
// Each module is reached through the engine it runs in: T::current() (or module<T>() here) is the module
// of the running engine, or nullptr when it runs without one. This folder sees every module; nothing below
// main and the tests includes it.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/platform/host.h"
#include "engine/services/ad_network.h"
#include "engine/services/social.h"

namespace engine {

struct EngineConfig {
    enum class HostKind { Window, Headless, Web };
    // Drawing of a headless host: OpenGL pictures (the null device when the machine has no OpenGL), the null
    // device, or the null device that still culls so that objects learn what is in view. A window or the web
    // page always draws with OpenGL.
    enum class Drawing { Pictures, Nothing, CullingOnly };

    HostKind host = HostKind::Headless;
    Drawing drawing = Drawing::Pictures;
    // The window's size in screen points, or the headless frame's in pixels.
    int width = 540, height = 960;
    bool fullscreen = false;
    double frameTime = 1.0 / 60.0;  // the headless host's fixed frame time
    // Name of the object that takes the native-host messages.
    std::string messageReceiver;
    unsigned long long seed = 0;
    // The preferences store; empty: "preferences.db" in the data folder.
    std::string preferencesPath;
    AudioOptions audio;
    // The simulated ad network's settings; nullopt keeps the ones it has.
    std::optional<ads::AdNetworkSettings> adNetwork;
    social::SocialSettings social;
};

// Start-up failed: the window or its OpenGL, or the web page's WebGL. The context has stopped whatever it
// had started.
class EngineStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class EngineContext {
  public:
    // Makes the engine and starts every module in order. Throws EngineStartError.
    explicit EngineContext(const EngineConfig& config);
    // Unloads the scenes (their components leave the modules), stops the modules in the opposite order,
    // then frees the engine.
    ~EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    Engine& engine() { return *engine_; }
    Host& host() { return *host_; }
    const EngineConfig& config() const { return config_; }
    template <class T>
    T* module() const {
        return engine_->module<T>();
    }
    // What a module entry starts: whatever stops the module when it goes (nullptr: the engine frees it).
    using Stopper = std::shared_ptr<void>;
    struct Starting {
        Engine& engine;
        const EngineConfig& config;
        Host*& host;  // set by the host entry
    };

  private:
    void stop();

    EngineConfig config_;
    std::unique_ptr<Engine> engine_;
    Host* host_ = nullptr;
    std::vector<Stopper> stoppers_;  // in start order
};

}  // namespace engine
