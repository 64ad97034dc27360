// switchback: the game. Chooses the host (a window, or headless), sets up the engine's services and runs.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/BaseApplication.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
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
#include "engine/render/render_system.h"
#include "engine/services/ad_network.h"
#include "engine/services/ad_screen.h"
#include "engine/services/social.h"
#include "engine/ui/ui_system.h"
#include "main/autoplay.h"
#include "main/options.h"
#include "main/report.h"
#include "scenes/Scenes.h"

namespace {

[[maybe_unused]] bool displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
    cli::Options options;
    try {
        options = cli::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "switchback: %s\n%s", e.what(), cli::usage());
        return 2;
    }
    if (options.help) {
        std::fputs(cli::usage(), stdout);
        return 0;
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
    engine.random().setSeed(options.seed ? *options.seed
                                         : static_cast<unsigned long long>(std::time(nullptr)));
    engine::Input::install(engine);
    engine::Preferences::open();

    bool headless = options.headless;
    std::unique_ptr<engine::Host> host;
    std::unique_ptr<engine::RenderSystem> render;
#ifdef __EMSCRIPTEN__
    try {
        engine::WebHostOptions page;
        page.messageReceiver = BaseApplication::LIBRARY_OBJECT_NAME;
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
        engine::log::info("no display found: running headless");
        headless = true;
    }
    if (!headless) {
        engine::WindowOptions window;
        window.width = options.width;
        window.height = options.height;
        window.fullscreen = options.fullscreen;
        window.messageReceiver = BaseApplication::LIBRARY_OBJECT_NAME;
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
            engine::log::warning(std::string(e.what()) + ": running headless");
            render.reset();
            headless = true;
        }
    }
#endif
    if (headless) {
        if (options.noRender && !options.screenshots.empty()) {
            std::fprintf(stderr, "switchback: --screenshot needs drawing; it cannot go with --no-render\n");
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

    scenes::registerAll(engine);
    engine.loadSceneNow(scenes::kSplashScene);

    cli::Autoplay autoplay(options.autoplayLoseAfter);
    cli::RunReport report;
    engine::RunOptions run;
    run.seconds = options.seconds;
    run.afterFrame = [&] {
        report.afterFrame();
        if (options.autoplay) autoplay.afterFrame();
    };
#ifdef __EMSCRIPTEN__
    cli::publishReport([&] {
        engine::RunResult now = engine::webRunResult();
        return report.json(now.frames, engine.time().time, now.wallSeconds);
    });
    engine::runWebFrames(engine, *host, run);
#endif
    engine::RunResult result = engine::runFrames(engine, *host, run);
    engine::log::info("ran " + std::to_string(result.frames) + " frames, " +
                      std::to_string(result.frameSeconds) + " s of frame time in " +
                      std::to_string(result.wallSeconds) + " s");
    int status = 0;
    if (options.report) {
        std::string text = report.json(result.frames, engine.time().time, result.wallSeconds);
        if (*options.report == "-") {
            std::fputs(text.c_str(), stdout);
        } else if (std::FILE* f = std::fopen(options.report->c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        } else {
            engine::log::error("cannot write the report to " + *options.report);
            status = 1;
        }
    }
    for (const auto& shot : options.screenshots) {
        bool written = false;
        for (const auto& w : render->screenshots().written()) written |= w == shot.file;
        if (!written) {
            engine::log::error("no screenshot was taken for " + shot.file);
            status = 1;
        }
    }
    engine::Preferences::close();
    return status;
}
