// One screen capture (ToolUtils::CaptureScreen: the main camera drawn once into the capture's render target
// and read back into the readable texture) of a lit scene of 300 boxes, through the headless OpenGL device
// (llvmpipe on a machine without a GPU), at 540 x 960 and at 1080 x 1920. glFinish ends each capture, so
// the GPU's work is counted; the frames between captures are not timed. FrameWithCapture is a whole frame of
// the same scene plus one capture: what a frame costs when a screenshot is taken in it (16.7 ms is the budget
// of a 60 fps frame).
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
#include "engine/render/overlay.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "util/ToolUtils.h"

using namespace engine;

namespace {

struct CaptureScene {
    CaptureScene(int width, int height) {
        log::setStderrEnabled(false);
        engine = std::make_unique<Engine>();
        render = RenderSystem::install(*engine, RenderConfig::headless(width, height));
        auto cam = SceneObject::create("Main Camera");
        cam->setTag(kMainCameraTag);
        cam->transform().setPosition({5, 5, -5});
        cam->transform().setEulerAngles({30, -45, 0});
        cam->addComponent<Camera>()->setBackgroundColor({0.75f, 0.75f, 0.75f, 1});
        SceneObject::create("Light")->addComponent<Light>();
        auto box = Mesh::cube();
        auto material = Material::create("lit", {0.1f, 0.55f, 0.8f, 1});
        for (int i = 0; i < 300; ++i) {
            auto o = SceneObject::create("Box");
            o->transform().setPosition({-(i % 20) * 1.0f, -1, (i / 20) * 1.0f});
            o->addComponent<MeshFilter>(box);
            o->addComponent<MeshRenderer>(material);
        }
        engine->step(1.0 / 60);
        ToolUtils::CaptureScreen();  // the target and the texture are made once
    }
    ~CaptureScene() { ToolUtils::ReleaseLastScreenshot(); }
    std::unique_ptr<Engine> engine;
    std::unique_ptr<RenderSystem> render;
};

void Capture(benchmark::State& state) {
    CaptureScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!scene.render->drawsPixels()) {
        state.SkipWithError("no OpenGL on this machine");
        return;
    }
    for (auto _ : state) {
        // Captures come between frames, as in a game: the frame itself is not timed.
        state.PauseTiming();
        scene.engine->step(1.0 / 60);
        scene.render->finish();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ToolUtils::CaptureScreen());
        scene.render->finish();
    }
    state.counters["pixels"] = static_cast<double>(state.range(0) * state.range(1));
}
BENCHMARK(Capture)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameWithCapture(benchmark::State& state) {
    CaptureScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!scene.render->drawsPixels()) {
        state.SkipWithError("no OpenGL on this machine");
        return;
    }
    for (auto _ : state) {
        scene.engine->step(1.0 / 60);
        benchmark::DoNotOptimize(ToolUtils::CaptureScreen());
        scene.render->finish();
    }
}
BENCHMARK(FrameWithCapture)->Args({540, 960})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
