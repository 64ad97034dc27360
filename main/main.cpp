// switchback: the game. Chooses the host (a window, or headless), sets up the engine's services and runs.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationScene.h"
#include "app/BaseApplication.h"
#include "app/MessageBoxDialog.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/application.h"
#include "engine/platform/host.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#ifdef __EMSCRIPTEN__
#include "engine/platform/web_host.h"
#include "main/web_page.h"
#else
#include "engine/platform/sdl_host.h"
#endif
#include "engine/render/debug_lines.h"
#include "engine/render/render_system.h"
#include "engine/services/ad_network.h"
#include "engine/services/ad_screen.h"
#include "engine/services/social.h"
#include "engine/ui/ui_system.h"
#include "main/autoplay.h"
#include "main/options.h"
#include "main/pixel_autoplay.h"
#include "main/replay.h"
#include "main/report.h"
#include "main/stop_signals.h"
#include "scenes/Scenes.h"

namespace {

[[maybe_unused]] bool displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
    cli::installStopSignals();
    cli::Options options;
    try {
        options = cli::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "switchback: %s (switchback --help lists the options)\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(cli::usage(), stdout);
        return 0;
    }
    // A replay starts the way the recorded run started; what would change that is refused.
    std::unique_ptr<cli::InputReplay> replay;
    if (options.replay) {
        const char* clash = options.autoplay      ? "--autoplay"
                            : options.seed        ? "--seed"
                            : options.fixedDt > 0 ? "--fixed-dt"
                                                  : nullptr;
        if (clash) {
            std::fprintf(
                stderr,
                "switchback: --replay plays the recorded input and frame times; it cannot go with %s\n",
                clash);
            return 2;
        }
        try {
            replay = std::make_unique<cli::InputReplay>(*options.replay);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "switchback: %s\n", e.what());
            return 2;
        }
        options.seed = replay->start().seed;
        options.width = replay->start().width;
        options.height = replay->start().height;
        options.offline = replay->start().offline;
    }

#ifdef __EMSCRIPTEN__
    // The page keeps its data in a folder that lasts across reloads (IndexedDB behind it).
    if (options.dataDir.empty()) options.dataDir = "/data";
#endif
    try {
        engine::Application::configure({options.dataDir, "", options.offline});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "switchback: %s\n", e.what());
        return 1;
    }
    if (auto file =
            engine::StreamLogSink::openFile(engine::Application::persistentDataPath() + "/switchback.log"))
        engine::log::addSink(file);
    else
        engine::log::warning("cannot write the log file in " + engine::Application::persistentDataPath());

    engine::Engine engine;
    const unsigned long long seed =
        options.seed ? *options.seed : static_cast<unsigned long long>(std::time(nullptr));
    engine.random().setSeed(seed);
    engine::Input::install(engine);
    engine::Preferences::open();

    bool headless = options.headless;
    std::unique_ptr<engine::Host> host;
    std::unique_ptr<engine::RenderSystem> render;
#ifdef __EMSCRIPTEN__
    try {
        engine::WebHostOptions page;
        page.messageReceiver = BaseApplication::LIBRARY_OBJECT_NAME;
        page.onSuspend = [](bool suspended) {
            if (auto* audio = engine::AudioSystem::current()) audio->setPaused(suspended);
        };
        auto web = std::make_unique<engine::WebHost>(engine, page);
        engine::WebHost* raw = web.get();
        render = engine::RenderSystem::install(engine, engine::RenderConfig::windowed([raw] {
                                                   engine::ScreenSize s;
                                                   raw->drawableSize(s.width, s.height);
                                                   return s;
                                               }));
        host = std::move(web);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "switchback: %s\n", e.what());
        return 1;
    }
#else
    if (!headless && !displayAvailable()) {
        engine::log::warning(
            "no display found: running headless (DISPLAY is not set; pass --headless to run "
            "without a window on purpose)");
        headless = true;
    }
    if (!headless) {
        engine::WindowOptions window;
        window.width = options.width;
        window.height = options.height;
        window.fullscreen = options.fullscreen;
        window.messageReceiver = BaseApplication::LIBRARY_OBJECT_NAME;
        window.onSuspend = [](bool suspended) {
            if (auto* audio = engine::AudioSystem::current()) audio->setPaused(suspended);
        };
        try {
            auto sdl = std::make_unique<engine::SdlHost>(engine, window);
            engine::SdlHost* raw = sdl.get();
            render = engine::RenderSystem::install(engine, engine::RenderConfig::windowed([raw] {
                                                       engine::ScreenSize s;
                                                       raw->drawableSize(s.width, s.height);
                                                       return s;
                                                   }));
            host = std::move(sdl);
        } catch (const std::exception& e) {
            // A window was asked for and a display named: running on unseen would leave the player nothing.
            std::fprintf(stderr,
                         "switchback: %s; no window can be shown (run with --headless to play without one)\n",
                         e.what());
            return 1;
        }
        if (!render->drawsPixels()) {
            std::fprintf(stderr,
                         "switchback: the window's OpenGL cannot draw; no window can be shown (run with "
                         "--headless to play without one)\n");
            return 1;
        }
    }
#endif
    if (headless) {
        if (options.noRender && !options.screenshots.empty()) {
            std::fprintf(stderr, "switchback: --screenshot needs drawing; it cannot go with --no-render\n");
            return 2;
        }
        if (options.noRender && options.autoplayPixels) {
            std::fprintf(stderr,
                         "switchback: --autoplay-pixels needs drawing; it cannot go with --no-render\n");
            return 2;
        }
        host = std::make_unique<engine::HeadlessHost>(options.fixedDt > 0 ? options.fixedDt : 1.0 / 60.0);
        engine::Application::setScreen(options.width, options.height, 160);
        // --no-render: nothing is drawn; the null device still culls, so objects learn what is in view.
        render = engine::RenderSystem::install(
            engine, options.noRender ? engine::RenderConfig::cullingOnly(options.width, options.height)
                                     : engine::RenderConfig::headless(options.width, options.height));
    }
    for (const auto& shot : options.screenshots) render->screenshots().schedule(shot.time, shot.file);

    // The host the frames run on: the chosen one, under a replay's frame times, noting them in a recording.
    engine::Host* frames = host.get();
    std::unique_ptr<engine::Host> replayHost, recordingHost;
    if (replay) {
        engine::Input::setReplay([&] { return replay->events(engine.time().frameCount); });
        replayHost = std::make_unique<cli::ReplayHost>(engine, *frames, *replay);
        frames = replayHost.get();
        engine::log::info("replaying " + *options.replay + " (seed " + std::to_string(seed) + ")");
    }
    std::unique_ptr<cli::InputRecorder> recorder;
    if (options.record) {
        try {
            recorder = std::make_unique<cli::InputRecorder>(
                *options.record, cli::RunStart{seed, options.width, options.height, options.offline});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "switchback: %s\n", e.what());
            return 1;
        }
        engine::Input::setRecorder([&](const std::vector<engine::InputEvent>& events) {
            recorder->events(engine.time().frameCount, events);
        });
        recordingHost = std::make_unique<cli::RecordingHost>(engine, *frames, *recorder);
        frames = recordingHost.get();
    }

    engine::AudioOptions audioOptions;
    audioOptions.mute = options.mute;
    audioOptions.forceNull = headless;  // a headless run plays to nobody; sources still advance in real time
    audioOptions.assetFolder = engine::Application::dataPath();
    auto audio = engine::AudioSystem::install(engine, audioOptions);
    auto ui = engine::UiSystem::install(engine);
    // The platform's ad and social services; after the input, so that their screens see it first.
    if (!options.adNetwork.empty())
        engine::ads::AdNetwork::configure(engine::ads::AdNetwork::parse(options.adNetwork));
    auto adScreen = engine::ads::AdScreen::install(engine);
    engine::social::SocialSettings socialSettings;
    socialSettings.signInSucceeds = !options.signInFails;
    engine::social::Social::configure(socialSettings);
    auto social = engine::social::Social::install(engine);
    // Made now rather than on first use, so that setting it up (Bullet's pools) is not a frame of the game.
    engine::PhysicsWorld::current();

    engine::DebugLines::setEnabled(options.debugLines);
    ApplicationScene::s_fadeToFirstScene = options.sceneFade;
    scenes::registerAll(engine);
    engine.loadSceneNow(scenes::kSplashScene);
    MessageBoxDialog::install();

    cli::Autoplay autoplay(options.autoplayLoseAfter);
    cli::PixelAutoplay pixelAutoplay;
    cli::RunReport report(options.reportCpuTime);
    engine::RunOptions run;
    run.seconds = options.seconds;
    run.afterFrame = [&] {
        report.afterFrame();
        if (options.autoplayPixels)
            pixelAutoplay.afterFrame();
        else if (options.autoplay)
            autoplay.afterFrame();
        if (cli::stopSignal()) engine.requestQuit();
    };
#ifdef __EMSCRIPTEN__
    cli::publishReport([&] {
        engine::RunResult now = engine::webRunResult();
        return report.json(now.frames, engine.time().time, now.wallSeconds);
    });
    engine::runWebFrames(engine, *frames, run);
#endif
    engine::RunResult result = engine::runFrames(engine, *frames, run);
    int status = 0;
    if (recorder && !recorder->finish(result.frames)) {
        engine::log::error("the recording " + *options.record + " could not be written in full");
        status = 1;
    }
    engine::log::info("ran " + std::to_string(result.frames) + " frames, " +
                      std::to_string(result.frameSeconds) + " s of frame time in " +
                      std::to_string(result.wallSeconds) + " s");
    // Every way out (the time is up, the window closed, the game quit, a stop signal) saves first.
    engine::Application::notifyQuit();
    if (int signal = cli::stopSignal()) {
        engine::log::info(std::string("stopped by ") + cli::stopSignalName(signal));
        status = 128 + signal;
    }
    if (options.report) {
        std::string text = report.json(result.frames, engine.time().time, result.wallSeconds);
        std::string why;
        if (!cli::writeReport(*options.report, text, why)) {
            engine::log::error("cannot write the report to " + *options.report + ": " + why);
            if (!status) status = 1;
        }
    }
    for (const auto& shot : options.screenshots) {
        bool written = false;
        for (const auto& w : render->screenshots().written()) written |= w == shot.file;
        if (!written) {
            engine::log::error("no screenshot was taken for " + shot.file);
            if (!status) status = 1;
        }
    }
    // The store has said why it cannot save; the exit status says that something was not saved.
    if (engine::Preferences::store().hasUnsaved()) {
        engine::log::error("preferences: what was played is not in " + engine::Preferences::store().path());
        if (!status) status = 1;
    }
    engine::Preferences::close();
    return status;
}
