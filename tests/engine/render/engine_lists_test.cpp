// The cameras, lights and renderers that the render system walks belong to the engine they live in: an
// engine started after another one sees none of the first one's, and no engine's are left once it stops.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/skinned_mesh_renderer.h"

using namespace engine;

namespace {

void expectNothingListed(const char* when) {
    EXPECT_EQ(Camera::main(), nullptr) << when;
    EXPECT_TRUE(Camera::allCameras().empty()) << when;
    EXPECT_TRUE(Light::allLights().empty()) << when;
    EXPECT_TRUE(SkinnedMeshRenderer::all().empty()) << when;
}

TEST(EngineListsTest, EnginesOneAfterTheOtherDoNotShareTheirLists) {
    log::setStderrEnabled(false);
    // The first engine has more of everything, and its render system outlives it; the second stops the
    // other way round.
    struct Round {
        const char* name;
        int renderers;
        int cameras;
        bool engineStopsFirst;
    };
    for (const Round& round : {Round{"first engine", 5, 2, false}, Round{"second engine", 1, 1, true}}) {
        expectNothingListed(round.name);
        auto engine = std::make_unique<Engine>();
        auto render = RenderSystem::install(*engine, RenderConfig::null(64, 48));

        std::vector<Camera*> cameras;
        for (int i = 0; i < round.cameras; ++i) {
            auto o = SceneObject::create("Camera");
            o->setTag(i == 0 ? "MainCamera" : "Untagged");
            o->transform().setPosition({0, 0, -10});
            cameras.push_back(o->addComponent<Camera>());
        }
        SceneObject::create("Sun")->addComponent<Light>();
        auto mesh = Mesh::cube();
        auto material = std::make_shared<Material>();
        std::vector<MeshRenderer*> renderers;
        for (int i = 0; i < round.renderers; ++i) {
            auto o = SceneObject::create("Box");
            o->transform().setPosition({static_cast<float>(i) - 2, 0, 0});
            o->addComponent<MeshFilter>(mesh);
            renderers.push_back(o->addComponent<MeshRenderer>(material));
        }

        // The order of enabling is counted per engine.
        EXPECT_EQ(cameras.front()->enableOrder(), 1u) << round.name;
        EXPECT_EQ(Camera::main(), cameras.front()) << round.name;
        EXPECT_EQ(Camera::allCameras(), cameras) << round.name;
        EXPECT_EQ(Light::allLights().size(), 1u) << round.name;

        engine->step(1.0 / 60.0);
        const RenderStats& stats = render->stats();
        EXPECT_EQ(stats.camerasRendered, round.cameras) << round.name;
        // Every camera considers this engine's renderers and no others.
        EXPECT_EQ(stats.renderersConsidered, round.renderers * round.cameras) << round.name;
        for (MeshRenderer* r : renderers) EXPECT_TRUE(r->isVisible()) << round.name;

        if (round.engineStopsFirst) {
            engine.reset();
            render.reset();
        } else {
            render.reset();
            engine.reset();
        }
        expectNothingListed(round.name);
    }
    log::setStderrEnabled(true);
}

}  // namespace
