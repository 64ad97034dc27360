// switchback: the game. Turns the options into the engine's configuration (the host, the devices, the
// services), starts the engine from it and runs.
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
#include "engine/context/engine_context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#ifdef __EMSCRIPTEN__
#include "engine/platform/web_host.h"
#include "main/web_page.h"
#endif
#include "engine/render/debug_lines.h"
#include "engine/render/render_system.h"
#include "engine/services/ad_network.h"
#include "main/autoplay.h"
#include "main/options.h"
#include "main/pixel_autoplay.h"
#include "main/replay.h"
#include "main/report.h"
#include "main/stop_signals.h"
#include "scenes/Scenes.h"

namespace {

// One variable that is set and not empty is enough; an empty DISPLAY counts as none. The web build
// leaves out the one call, hence maybe_unused.
[[maybe_unused]] bool displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

// Works in a fixed order: options, replay, data folder and log, configuration, engine, host
// wrappers, first scene, then the frames. Later steps use what earlier ones settled. The exit
// status is 2 for refused options or a replay that cannot be read, 1 for a failed start or for
// output that was not written, 128 plus the signal number after a stop signal, and otherwise 0.
int main(int argc, char** argv) {
    cli::installStopSignals();
    cli::Options options;
    try {
        options = cli::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "switchback: %s (switchback --help lists the options)\n", e.what());
        return 2;
    }
    // Looked at after the whole line has been parsed, so a bad option beside --help still ends in
    // the error above.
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
        // The recorded values replace --width, --height and --offline from the command line. This
        // has to come before Application::configure and the engine configuration, which read these
        // options.
        options.seed = replay->start().seed;
        options.width = replay->start().width;
        options.height = replay->start().height;
        options.offline = replay->start().offline;
    }

#ifdef __EMSCRIPTEN__
    // The page keeps its data in a folder that lasts across reloads (IndexedDB behind it).
    if (options.dataDir.empty()) options.dataDir = "/data";
#endif
    // Comes before the log file is opened, because the log's path is asked from Application. A
    // failure here goes to stderr, as there is no log file yet.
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

    // The configuration of the engine: the host, the devices and the services, chosen once from the options.
    engine::EngineConfig config;
    // The clock value is in whole seconds, so two runs started within the same second without
    // --seed share a seed. The seed is logged and recorded from config, which lets a recording
    // repeat a run that was given none.
    config.seed = options.seed ? *options.seed : static_cast<unsigned long long>(std::time(nullptr));
    config.width = options.width;
    config.height = options.height;
    config.fullscreen = options.fullscreen;
    config.messageReceiver = BaseApplication::LIBRARY_OBJECT_NAME;
#ifdef __EMSCRIPTEN__
    config.host = engine::EngineConfig::HostKind::Web;
#else
    config.host =
        options.headless ? engine::EngineConfig::HostKind::Headless : engine::EngineConfig::HostKind::Window;
    if (!options.headless && !displayAvailable()) {
        engine::log::warning(
            "no display found: running headless (DISPLAY is not set; pass --headless to run "
            "without a window on purpose)");
        config.host = engine::EngineConfig::HostKind::Headless;
    }
#endif
    // Taken from the chosen host and not from options.headless, so a run that fell back for want
    // of a display gets the same checks and the null audio device.
    const bool headless = config.host == engine::EngineConfig::HostKind::Headless;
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
    }
    config.frameTime = options.fixedDt > 0 ? options.fixedDt : 1.0 / 60.0;
    // --no-render: nothing is drawn; the null device still culls, so objects learn what is in view.
    config.drawing = options.noRender ? engine::EngineConfig::Drawing::CullingOnly
                                      : engine::EngineConfig::Drawing::Pictures;
    config.audio.mute = options.mute;
    config.audio.forceNull = headless;  // a headless run plays to nobody; sources still advance in real time
    config.audio.assetFolder = engine::Application::dataPath();
    // The same text has been through this parser in cli::parse, where a bad one ends the run with
    // status 2.
    if (!options.adNetwork.empty()) config.adNetwork = engine::ads::AdNetwork::parse(options.adNetwork);
    config.social.signInSucceeds = !options.signInFails;

    // Declared outside the try block because the engine, the renderer and the hosts below are
    // reached through it for the rest of main.
    std::unique_ptr<engine::EngineContext> context;
    try {
        context = std::make_unique<engine::EngineContext>(config);
    } catch (const engine::EngineStartError& e) {
        if (config.host == engine::EngineConfig::HostKind::Window)
            // A window was asked for and a display named: running on unseen would leave the player nothing.
            std::fprintf(stderr,
                         "switchback: %s; no window can be shown (run with --headless to play without one)\n",
                         e.what());
        else
            std::fprintf(stderr, "switchback: %s\n", e.what());
        return 1;
    }
    engine::Engine& engine = context->engine();
    const unsigned long long seed = config.seed;
    engine::RenderSystem& render = *context->module<engine::RenderSystem>();
    // Asked for before the first frame runs, since T may be 0. The same list is compared with the
    // written files at the end.
    for (const auto& shot : options.screenshots) render.screenshots().schedule(shot.time, shot.file);

    // The host the frames run on: the chosen one, under a replay's frame times, noting them in a recording.
    engine::Host* frames = &context->host();
    // These own the wrappers, while frames points at the outermost one. With both --replay and
    // --record the recording host wraps the replay host, which wraps the chosen one, so the
    // recording notes the replayed frames.
    std::unique_ptr<engine::Host> replayHost, recordingHost;
    if (replay) {
        // The frame number is read at each call, so the replay is asked for the events of the
        // frame then running, not of the frame at which this was set.
        engine::Input::setReplay([&] { return replay->events(engine.time().frameCount); });
        replayHost = std::make_unique<cli::ReplayHost>(engine, *frames, *replay);
        frames = replayHost.get();
        engine::log::info("replaying " + *options.replay + " (seed " + std::to_string(seed) + ")");
    }
    std::unique_ptr<cli::InputRecorder> recorder;
    if (options.record) {
        try {
            // seed is the value in use, even when it came from the clock. Under a replay the size
            // and the offline flag are already those of the replayed run, so the new recording
            // starts the same way.
            recorder = std::make_unique<cli::InputRecorder>(
                *options.record, cli::RunStart{seed, options.width, options.height, options.offline});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "switchback: %s\n", e.what());
            return 1;
        }
        // Files the events under the same frame counter that the replay callback reads, so
        // recorded and replayed frames line up.
        engine::Input::setRecorder([&](const std::vector<engine::InputEvent>& events) {
            recorder->events(engine.time().frameCount, events);
        });
        recordingHost = std::make_unique<cli::RecordingHost>(engine, *frames, *recorder);
        frames = recordingHost.get();
    }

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
    // The pixel player goes before the plain one when both are set, so the input has one built-in
    // player at a time.
    run.afterFrame = [&] {
        report.afterFrame();
        if (options.autoplayPixels)
            pixelAutoplay.afterFrame();
        else if (options.autoplay)
            autoplay.afterFrame();
        // A stop signal is polled once per frame and turned into a normal quit, so the saving and
        // reporting after the loop still happen.
        if (cli::stopSignal()) engine.requestQuit();
    };
#ifdef __EMSCRIPTEN__
    // Hands over a function and not a finished text, so the figures are those of the moment it is
    // called.
    cli::publishReport([&] {
        engine::RunResult now = engine::webRunResult();
        return report.json(now.frames, engine.time().time, now.wallSeconds);
    });
    engine::runWebFrames(engine, *frames, run);
#endif
    engine::RunResult result = engine::runFrames(engine, *frames, run);
    int status = 0;
    // A failure is kept in status instead of returned at once, so that the save below still runs.
    if (recorder && !recorder->finish(result.frames)) {
        engine::log::error("the recording " + *options.record + " could not be written in full");
        status = 1;
    }
    engine::log::info("ran " + std::to_string(result.frames) + " frames, " +
                      std::to_string(result.frameSeconds) + " s of frame time in " +
                      std::to_string(result.wallSeconds) + " s");
    // Every way out (the time is up, the window closed, the game quit, a stop signal) saves first.
    engine::Application::notifyQuit();
    // SIGINT, number 2, gives 130. This replaces a 1 left by the recording, and the later checks
    // set 1 just when status is still 0, so the signal's status stays.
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
    // A shot is missing when the run ended before its time, as with 30:a.png under --seconds 10.
    // Matching goes by file name, so two shots to one file both count once that file is written.
    for (const auto& shot : options.screenshots) {
        bool written = false;
        for (const auto& w : render.screenshots().written()) written |= w == shot.file;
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
    return status;
}
