#pragma once
// A running engine with a render system and helpers to build small scenes and to check what they show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "tests/support/test_support.h"

namespace render_testing {

inline void expectVec(engine::Vector3 got, engine::Vector3 want, float tol, const std::string& what = "") {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The colour channels within tol of each other (alpha is not compared).
inline void expectNear(engine::Color32 got, engine::Color32 want, int tol, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
}

// Reads the whole screen as it is after the last frame.
inline std::shared_ptr<engine::Texture2D> grabScreen() {
    engine::ScreenSize s = engine::screenSize();
    auto t = engine::Texture2D::create(s.width, s.height);
    engine::RenderTexture::setActive(nullptr);
    EXPECT_TRUE(t->readPixels(0, 0, s.width, s.height));
    return t;
}

class RenderTest : public testing_support::EngineTest {
  protected:
    void install(engine::RenderConfig config) { render = engine::RenderSystem::install(*engine_, config); }
    void installNull(int w = 64, int h = 48) { install(engine::RenderConfig::null(w, h)); }
    // Headless OpenGL; false when the machine has none (the caller skips).
    bool installGl(int w = 64, int h = 48) {
        install(engine::RenderConfig::headless(w, h));
        return render->drawsPixels();
    }

    engine::Camera* makeCamera(engine::Vector3 pos, engine::Vector3 euler = {},
                               std::string tag = "MainCamera") {
        auto o = engine::SceneObject::create("Camera");
        o->setTag(tag);
        o->transform().setPosition(pos);
        o->transform().setEulerAngles(euler);
        return o->addComponent<engine::Camera>();
    }
    engine::MeshRenderer* makeObject(const std::string& name, std::shared_ptr<engine::Mesh> mesh,
                                     std::shared_ptr<engine::Material> mat, engine::Vector3 pos) {
        auto o = engine::SceneObject::create(name);
        o->transform().setPosition(pos);
        o->addComponent<engine::MeshFilter>(std::move(mesh));
        return o->addComponent<engine::MeshRenderer>(std::move(mat));
    }

    // Declared after the engine (in the base), so it goes first.
    std::unique_ptr<engine::RenderSystem> render;
};

}  // namespace render_testing
