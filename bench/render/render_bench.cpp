// One rendered frame of a zig-zag path of N tiles (unit boxes sharing one mesh and one material) seen by an
// isometric camera at the start of the path, at 540 x 960, through the headless OpenGL device (llvmpipe on
// a machine without a GPU). glFinish ends each frame, so the GPU's work is counted. The null-device case
// measures the CPU side alone: culling and batching.
//
// The camera sees about 230 tiles of a long path: with 5,000 tiles the rest is culled. The 232-tile case
// draws the same tiles without the culled ones, so 5000 against 232 is the price of culling, and 232
// against 50 the price of drawing more tiles.
//
// The camera stands still: from the second frame on, the device draws the merged path it kept from the
// frame before (it merges again when a box, the set in view or the sides facing the camera change). The
// Playing case is a frame as in a run: the camera moves along the path and a tile in view sinks, so the
// path is merged again every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/face_merge.h"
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
            path.push_back(t.get());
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
    std::vector<SceneObject*> path;
};

void frame(benchmark::State& state, RenderConfig::Mode mode, bool playing = false) {
    PathScene scene(static_cast<int>(state.range(0)), mode);
    if (mode != RenderConfig::Mode::Null && !scene.render->drawsPixels()) {
        state.SkipWithError("no OpenGL on this machine");
        return;
    }
    scene.render->renderFrame(1.0f / 60);
    scene.render->finish();
    Transform& cam = scene.camera->sceneObject().transform();
    const Vector3 camStart = cam.position();
    Transform& sinking = scene.path[std::min<size_t>(3, scene.path.size() - 1)]->transform();
    const Vector3 sinkStart = sinking.position();
    int step = 0;
    for (auto _ : state) {
        if (playing) {
            // 3 units a second along the path, back to the start every 5 seconds; the tile sinks meanwhile.
            const float t = static_cast<float>(step++ % 300) / 60;
            cam.setPosition(camStart + Vector3{-1, 0, 1} * (3 * t / 1.41421356f));
            sinking.setPosition(sinkStart - Vector3{0, t, 0});
        }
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
void BM_PathFrameGlPlaying(benchmark::State& state) {
    frame(state, RenderConfig::Mode::HeadlessGL, true);
}
void BM_PathFrameNull(benchmark::State& state) {
    frame(state, RenderConfig::Mode::Null);
}

BENCHMARK(BM_PathFrameGl)->Arg(50)->Arg(232)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PathFrameGlPlaying)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PathFrameNull)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Joining the tops of a path of boxes into polygons, as the device does when the batch changed.
void BM_JoinPathFaces(benchmark::State& state) {
    const int tiles = static_cast<int>(state.range(0));
    std::vector<QuadFace> faces;
    Random random(7);
    int x = 0, z = 0;
    for (int i = 0; i < tiles; ++i) {
        const float fx = static_cast<float>(x), fz = static_cast<float>(z), h = 0.5f;
        faces.push_back({{{fx - h, 0, fz - h}, {fx - h, 0, fz + h}, {fx + h, 0, fz + h}, {fx + h, 0, fz - h}},
                         {0, 1, 0}});
        if (random.range(0, 2) == 0)
            --x;
        else
            ++z;
    }
    FaceMerger merger;
    for (auto _ : state) {
        merger.merge(faces);
        benchmark::DoNotOptimize(merger.indices().data());
    }
    state.counters["triangles"] = static_cast<double>(merger.indices().size() / 3);
}
BENCHMARK(BM_JoinPathFaces)->Arg(50)->Arg(232);

}  // namespace
