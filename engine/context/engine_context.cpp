#include "engine/context/engine_context.h"

#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "engine/render/driver_threads.h"
#include "engine/render/render_system.h"
#include "engine/services/ad_screen.h"
#include "engine/services/tween.h"
#include "engine/ui/ui_system.h"
#ifdef __EMSCRIPTEN__
#include "engine/platform/web_host.h"
#else
#include "engine/platform/sdl_host.h"
#endif

namespace engine {

namespace {

using Stopper = EngineContext::Stopper;
using Starting = EngineContext::Starting;

// Keeps a module's handle until the context lets go of it.
template <class T>
Stopper holding(std::unique_ptr<T> module) {
    return std::shared_ptr<T>(std::move(module));
}

// Runs fn when the context lets go of it.
template <class Fn>
Stopper calling(Fn fn) {
    return std::shared_ptr<void>(nullptr, [fn](void*) { fn(); });
}

// The host, and the render device drawing into what it shows; the device goes before its host (a window
// takes its OpenGL context with it).
struct HostAndRender {
    std::unique_ptr<Host> host;
    std::unique_ptr<RenderSystem> render;
    ~HostAndRender() { render.reset(); }
};

template <class H>
RenderConfig drawingInto(H* host) {
    return RenderConfig::windowed([host] {
        ScreenSize s;
        host->drawableSize(s.width, s.height);
        return s;
    });
}

Stopper startHost(Starting& s) {
    const EngineConfig& c = s.config;
    auto made = std::make_shared<HostAndRender>();
    // Before the driver starts: no thread but this one runs yet.
    if (c.host == EngineConfig::HostKind::Window ||
        (c.host == EngineConfig::HostKind::Headless && c.drawing == EngineConfig::Drawing::Pictures))
        log::info("render: the driver's threads: " + prepareDriverThreads());
    switch (c.host) {
        case EngineConfig::HostKind::Headless: {
            made->host = std::make_unique<HeadlessHost>(c.frameTime);
            setScreenSize(c.width, c.height);
            setScreenDpi(160);
            const RenderConfig render = c.drawing == EngineConfig::Drawing::Pictures
                                            ? RenderConfig::headless(c.width, c.height)
                                        : c.drawing == EngineConfig::Drawing::CullingOnly
                                            ? RenderConfig::cullingOnly(c.width, c.height)
                                            : RenderConfig::null(c.width, c.height);
            made->render = RenderSystem::install(s.engine, render);
            break;
        }
        case EngineConfig::HostKind::Window: {
#ifdef __EMSCRIPTEN__
            throw EngineStartError("a web page has no window of its own");
#else
            WindowOptions window;
            window.width = c.width;
            window.height = c.height;
            window.fullscreen = c.fullscreen;
            window.messageReceiver = c.messageReceiver;
            // The window stops its frames while hidden; the sound stops with them.
            window.onSuspend = [](bool suspended) {
                if (auto* audio = AudioSystem::current()) audio->setPaused(suspended);
            };
            SdlHost* sdl = nullptr;
            try {
                auto host = std::make_unique<SdlHost>(s.engine, window);
                sdl = host.get();
                made->host = std::move(host);
            } catch (const std::exception& e) {
                throw EngineStartError(e.what());
            }
            made->render = RenderSystem::install(s.engine, drawingInto(sdl));
            if (!made->render->drawsPixels()) throw EngineStartError("the window's OpenGL cannot draw");
#endif
            break;
        }
        case EngineConfig::HostKind::Web: {
#ifdef __EMSCRIPTEN__
            WebHostOptions page;
            page.messageReceiver = c.messageReceiver;
            // A hidden page runs no frames; the sound stops with them.
            page.onSuspend = [](bool suspended) {
                if (auto* audio = AudioSystem::current()) audio->setPaused(suspended);
            };
            WebHost* web = nullptr;
            try {
                auto host = std::make_unique<WebHost>(s.engine, page);
                web = host.get();
                made->host = std::move(host);
            } catch (const std::exception& e) {
                throw EngineStartError(e.what());
            }
            made->render = RenderSystem::install(s.engine, drawingInto(web));
#else
            throw EngineStartError("this build has no web host (the web build has)");
#endif
            break;
        }
    }
    s.host = made->host.get();
    return made;
}

struct ModuleEntry {
    const char* name;  // what the module is, for the reader of the list
    Stopper (*start)(Starting&);
};

// The engine's modules in the order they start; they stop in the opposite order. Within a frame phase their
// systems run in this order too: in the host events, the input is read before the audio device moves on
// and before the ad screen and the social view, which take the frame's input while they are up. A new
// engine service is one entry here.
const ModuleEntry kModules[] = {
    {"input",
     [](Starting& s) {
         Input::install(s.engine);
         return calling([] { Input::reset(); });
     }},
    {"preferences",
     [](Starting& s) {
         Preferences::open(s.config.preferencesPath);
         return calling([] { Preferences::close(); });
     }},
    {"host and render", startHost},
    {"audio", [](Starting& s) { return holding(AudioSystem::install(s.engine, s.config.audio)); }},
    {"ui", [](Starting& s) { return holding(UiSystem::install(s.engine)); }},
    {"ad screen",
     [](Starting& s) {
         if (s.config.adNetwork) ads::AdNetwork::configure(*s.config.adNetwork);
         return holding(ads::AdScreen::install(s.engine));
     }},
    {"social",
     [](Starting& s) {
         social::Social::configure(s.config.social);
         return holding(social::Social::install(s.engine));
     }},
    // Without an instance of its own: the application's settings may ask for one.
    {"tweens",
     [](Starting&) {
         Tweens::init(
             {.permanentInstance = false, .showTweenCountInName = true, .useOverwriteManager = false});
         return Stopper{};
     }},
    // Before any scene, so that every collider finds it; the engine frees it, after its scenes.
    {"physics",
     [](Starting& s) {
         PhysicsWorld::install(s.engine);
         return Stopper{};
     }},
};

}  // namespace

EngineContext::EngineContext(const EngineConfig& config) : config_(config) {
    engine_ = std::make_unique<Engine>();
    engine_->random().setSeed(config_.seed);
    try {
        for (const ModuleEntry& m : kModules) {
            Starting starting{*engine_, config_, host_};
            stoppers_.push_back(m.start(starting));
        }
    } catch (...) {
        stop();
        throw;
    }
}

EngineContext::~EngineContext() {
    stop();
}

void EngineContext::stop() {
    if (!engine_) return;
    engine_->unloadAll();
    while (!stoppers_.empty()) stoppers_.pop_back();
    host_ = nullptr;
    engine_.reset();
}

}  // namespace engine
