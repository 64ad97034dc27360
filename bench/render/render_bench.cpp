// One rendered frame of a zig-zag path of N tiles (unit boxes sharing one mesh and one material) seen by an
// isometric camera at the start of the path, at 540 x 960, through the headless OpenGL device (llvmpipe on
// a machine without a GPU). glFinish ends each frame, so the GPU's work is counted. The null-device case
// measures the CPU side alone: culling and batching.
//
// The camera sees about 230 tiles of a long path: with 5,000 tiles the rest is culled. The 232-tile case
// draws the same tiles without the culled ones, so 5000 against 232 is the price of culling, and 232
// against 50 the price of drawing more tiles.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"

using namespace engine;

namespace {

constexpr float kFieldOfView = 60;
constexpr float kPitch = 30;  // degrees down from the horizon, looking along the path
constexpr float kFar = 150;   // far plane: how much of the path is in view

struct PathScene {
    explicit PathScene(int tiles, RenderConfig::Mode mode) {
        log::setStderrEnabled(false);
        engine = std::make_unique<Engine>();
        RenderConfig config = mode == RenderConfig::Mode::Null ? RenderConfig::null(540, 960)
                                                               : RenderConfig::headless(540, 960);
        render = RenderSystem::install(*engine, config);

        auto cam = SceneObject::create("Main Camera");
        cam->setTag(kMainCameraTag);
        cam->transform().setPosition({5, 5, -5});
        cam->transform().setEulerAngles({kPitch, -45, 0});
        camera = cam->addComponent<Camera>();
        camera->setFieldOfView(kFieldOfView);
        camera->setFarClipPlane(kFar);
        camera->setBackgroundColor({0.75f, 0.75f, 0.75f, 1});
        auto sun = SceneObject::create("Light");
        sun->transform().setEulerAngles({50, -30, 0});
        sun->addComponent<Light>();

        auto box = Mesh::cube();
        auto mat = Material::create("lit", {0.04f, 0.54f, 0.79f, 1});
        Vector3 at{0, -0.5f, 0};
        for (int i = 0; i < tiles; ++i) {
            auto t = SceneObject::create("Tile");
            t->transform().setPosition(at);
            t->addComponent<MeshFilter>(box);
            t->addComponent<MeshRenderer>(mat);
            // The path turns at random between -x and +z, as the game lays it.
            if (engine->random().range(0, 2) == 0)
                at.x -= 1;
            else
                at.z += 1;
        }
        engine->step(1.0 / 60);  // awake everything
    }
    std::unique_ptr<Engine> engine;
    std::unique_ptr<RenderSystem> render;
    Camera* camera = nullptr;
};

void frame(benchmark::State& state, RenderConfig::Mode mode) {
    PathScene scene(static_cast<int>(state.range(0)), mode);
    if (mode != RenderConfig::Mode::Null && !scene.render->drawsPixels()) {
        state.SkipWithError("no OpenGL on this machine");
        return;
    }
    scene.render->renderFrame(1.0f / 60);
    scene.render->finish();
    for (auto _ : state) {
        scene.render->renderFrame(1.0f / 60);
        scene.render->finish();
    }
    const RenderStats& s = scene.render->stats();
    state.counters["tiles"] = static_cast<double>(state.range(0));
    state.counters["drawn"] = s.renderersDrawn;
    state.counters["batches"] = s.batches;
}

void BM_PathFrameGl(benchmark::State& state) {
    frame(state, RenderConfig::Mode::HeadlessGL);
}
void BM_PathFrameNull(benchmark::State& state) {
    frame(state, RenderConfig::Mode::Null);
}

BENCHMARK(BM_PathFrameGl)->Arg(50)->Arg(232)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PathFrameNull)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
