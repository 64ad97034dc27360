// Pictures drawn by OpenGL through the headless (EGL) path, checked pixel by pixel. Every test skips itself
// where the machine has no OpenGL at all.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/render/overlay.h"
#include "engine/render/particle_system.h"
#include "render_fixture.h"

using namespace engine;

namespace {

#define REQUIRE_GL(...)                                                                  \
    if (!installGl(__VA_ARGS__)) GTEST_SKIP() << "no OpenGL on this machine (EGL surfaceless context unavailable)"

// Reads the whole screen as it is after the last frame.
std::shared_ptr<Texture2D> grabScreen() {
    ScreenSize s = screenSize();
    auto t = Texture2D::create(s.width, s.height);
    RenderTexture::setActive(nullptr);
    EXPECT_TRUE(t->readPixels(0, 0, s.width, s.height));
    return t;
}

Color32 at(const Texture2D& t, Vector3 screen) {
    return t.getPixel32(static_cast<int>(screen.x), static_cast<int>(screen.y));
}

void expectNear(Color32 got, Color32 want, int tol, const char* what) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
}

class GlSceneTest : public render_testing::RenderTest {};

TEST_F(GlSceneTest, LitCubeUnlitSphereAndBackgroundReachThePngFile) {
    REQUIRE_GL(128, 96);
    RenderSettings::setAmbientMode(AmbientMode::Flat);
    RenderSettings::setAmbientLight({0.2f, 0.2f, 0.2f, 1});
    RenderSettings::setAmbientIntensity(1);

    Camera* cam = makeCamera({0, 0, -5});
    cam->setBackgroundColor({0.2f, 0.3f, 0.6f, 1});
    auto cubeMat = Material::create("lit", {0.9f, 0.5f, 0.1f, 1});
    auto sphereMat = Material::create("unlit", {0.1f, 0.8f, 0.2f, 1});
    makeObject("Cube", Mesh::cube(), cubeMat, {-1, 0, 0});
    makeObject("Sphere", Mesh::sphere(), sphereMat, {1.3f, 0, 0});
    auto lightObj = SceneObject::create("Light");
    lightObj->transform().setEulerAngles({0, 60, 0});  // travels along (sin 60, 0, cos 60): half on the front face
    Light* light = lightObj->addComponent<Light>();

    frames(1);
    auto shot = grabScreen();
    // The front face of the cube: colour x (ambient 0.2 + 0.5 of the light).
    expectNear(at(*shot, cam->worldToScreenPoint({-1, 0, -0.5f})), toColor32({0.63f, 0.35f, 0.07f, 1}), 3, "lit cube");
    expectNear(at(*shot, cam->worldToScreenPoint({1.3f, 0, -0.5f})), toColor32({0.1f, 0.8f, 0.2f, 1}), 1, "unlit sphere");
    expectNear(shot->getPixel32(2, 2), toColor32({0.2f, 0.3f, 0.6f, 1}), 1, "background");
    expectNear(shot->getPixel32(64, 90), toColor32({0.2f, 0.3f, 0.6f, 1}), 1, "background above the shapes");

    // The light's intensity drives the shading: without it only the ambient part is left.
    light->setIntensity(0);
    frames(1);
    expectNear(at(*grabScreen(), cam->worldToScreenPoint({-1, 0, -0.5f})), toColor32({0.18f, 0.1f, 0.02f, 1}), 3,
               "cube in ambient light only");

    // Through a PNG file and back, the pixels stay.
    std::string dir = testing_support::makeTempDir();
    ASSERT_TRUE(shot->savePNG(dir + "/scene.png"));
    auto loaded = Texture2D::fromFile(dir + "/scene.png");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getPixels32(), shot->getPixels32());
    std::filesystem::remove_all(dir);
}

}  // namespace
