// The cost of one frame of play with N tiles alive. The scene "Ball" runs with the engine systems that the
// executable installs for --headless --no-render (input, preferences, null audio, UI, physics, and the
// null render device, culling only). The run is started and steered by the autoplay, as in an autoplay run;
// the path is then grown to N tiles by laying tiles after the last one exactly as the controller does (a
// random turn, a copy of the tile template named and tagged "Tile"; each tile draws its own gem). Each
// iteration is one engine step of 1/60 s plus the autoplay's look at the path, as in the executable's loop.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"
#include "game/gameScript.h"
#include "game/tileScript.h"
#include "main/autoplay.h"
#include "scenes/Scenes.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

struct Game {
    std::string dataDir;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::AudioSystem> audio;
    std::unique_ptr<engine::UiSystem> ui;
    std::unique_ptr<engine::RenderSystem> render;
    cli::Autoplay autoplay;

    Game() {
        engine::log::setStderrEnabled(false);
        char pattern[] = "/tmp/switchback-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
        dataDir = pattern;
        engine::Application::configure({dataDir, SWITCHBACK_BENCH_ASSET_DIR, true});
        engine = std::make_unique<engine::Engine>();
        engine->random().setSeed(7);
        engine::Input::reset();
        engine::Input::install(*engine);
        engine::Preferences::open();
        engine::Application::setScreen(540, 960, 160);
        engine::AudioOptions audioOptions;
        audioOptions.forceNull = true;
        audioOptions.assetFolder = engine::Application::dataPath();
        audio = engine::AudioSystem::install(*engine, audioOptions);
        ui = engine::UiSystem::install(*engine);
        render = engine::RenderSystem::install(*engine, engine::RenderConfig::cullingOnly(540, 960));
        engine::PhysicsWorld::install(*engine);
        scenes::registerAll(*engine);
        engine->loadSceneNow(scenes::kGameScene);
    }
    ~Game() {
        render.reset();
        ui.reset();
        audio.reset();
        engine.reset();
        engine::Preferences::close();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    void frame() {
        engine->step(kDt);
        autoplay.afterFrame();
    }

    gameScript* controller() const {
        engine::SceneObject* o = engine::SceneObject::find("GameController");
        return o ? o->getComponent<gameScript>() : nullptr;
    }

    // Frames until the autoplay has started a run and the ball has rolled onto the first tile.
    bool startRun() {
        for (int i = 0; i < 60 * 30; ++i) {
            frame();
            gameScript* gs = controller();
            engine::SceneObject* ball = engine::SceneObject::find("Sphere");
            if (gs && gs->gameState == GameState::game && ball && ball->transform().position().x <= -2.5f)
                return true;
        }
        return false;
    }

    // Lays tiles after the last one, as the controller's build step does, until `live` tiles are alive.
    void growPath(long live) {
        gameScript& gs = *controller();
        while (tileScript::liveCount() < live) {
            int r = engine::random().range(0, 101);
            if (r < 50)
                gs.actualPosition.x -= 1;
            else
                gs.actualPosition.z += 1;
            engine::Ref<engine::SceneObject> t =
                engine::instantiate(*gs.tile, gs.actualPosition, engine::Quaternion::identity());
            t->setName("Tile");
            t->setTag("Tile");
        }
        frame();  // the new tiles start (and draw their gems)
    }
};

void BM_GameFrame(benchmark::State& state) {
    Game game;
    if (!game.startRun()) {
        state.SkipWithError("the autoplay did not start a run");
        return;
    }
    game.growPath(state.range(0));
    // Settle: the frame after a few thousand tiles started is not a typical one.
    for (int i = 0; i < 30; ++i) game.frame();
    const long tilesBefore = tileScript::liveCount();
    for (auto _ : state) game.frame();
    gameScript* gs = game.controller();
    if (!gs || gs->gameState != GameState::game) state.SkipWithError("the run ended during the measurement");
    state.counters["tilesAtStart"] = static_cast<double>(tilesBefore);
    state.counters["tilesAtEnd"] = static_cast<double>(tileScript::liveCount());
    if (engine::PhysicsWorld* w = engine::PhysicsWorld::current())
        state.counters["broadphaseDepth"] = w->stats().broadphaseDepth;
    if (game.render) {
        state.counters["drawn"] = game.render->stats().renderersDrawn;
        state.counters["culled"] = game.render->stats().renderersCulled;
        state.counters["boxesTested"] = game.render->stats().boxesTested;
    }
}

// 600 frames = 10 s of play: the path grows by about 13 tiles meanwhile (3.3 laid, 2 passed per second).
// Three repetitions unless the command line asks for another number (--benchmark_repetitions=N).
BENCHMARK(BM_GameFrame)->Arg(50)->Arg(5000)->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The default goes first, so a --benchmark_repetitions of the command line comes after it and wins.
    std::vector<char*> args(argv, argv + argc);
    char defaultRepetitions[] = "--benchmark_repetitions=3";
    args.insert(args.begin() + 1, defaultRepetitions);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
