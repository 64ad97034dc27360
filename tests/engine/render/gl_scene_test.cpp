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

#define REQUIRE_GL(...)          \
    if (!installGl(__VA_ARGS__)) \
    GTEST_SKIP() << "no OpenGL on this machine (EGL surfaceless context unavailable)"

using render_testing::expectNear;
using render_testing::grabScreen;

Color32 at(const Texture2D& t, Vector3 screen) {
    return t.getPixel32(static_cast<int>(screen.x), static_cast<int>(screen.y));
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
    lightObj->transform().setEulerAngles(
        {0, 60, 0});  // travels along (sin 60, 0, cos 60): half on the front face
    Light* light = lightObj->addComponent<Light>();

    frames(1);
    auto shot = grabScreen();
    // The front face of the cube: colour x (ambient 0.2 + 0.5 of the light).
    expectNear(at(*shot, cam->worldToScreenPoint({-1, 0, -0.5f})), toColor32({0.63f, 0.35f, 0.07f, 1}), 3,
               "lit cube");
    expectNear(at(*shot, cam->worldToScreenPoint({1.3f, 0, -0.5f})), toColor32({0.1f, 0.8f, 0.2f, 1}), 1,
               "unlit sphere");
    expectNear(shot->getPixel32(2, 2), toColor32({0.2f, 0.3f, 0.6f, 1}), 1, "background");
    expectNear(shot->getPixel32(64, 90), toColor32({0.2f, 0.3f, 0.6f, 1}), 1, "background above the shapes");

    // The light's intensity drives the shading: without it only the ambient part is left.
    light->setIntensity(0);
    frames(1);
    expectNear(at(*grabScreen(), cam->worldToScreenPoint({-1, 0, -0.5f})), toColor32({0.18f, 0.1f, 0.02f, 1}),
               3, "cube in ambient light only");

    // Through a PNG file and back, the pixels stay.
    std::string dir = testing_support::makeTempDir();
    ASSERT_TRUE(shot->savePNG(dir + "/scene.png"));
    auto loaded = Texture2D::fromFile(dir + "/scene.png");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getPixels32(), shot->getPixels32());
    std::filesystem::remove_all(dir);
}

TEST_F(GlSceneTest, CamerasDrawByDepthWithTheirClearFlagsAndCullingMasks) {
    REQUIRE_GL(64, 48);
    auto red = Material::create("unlit", {1, 0, 0, 1});
    auto blue = Material::create("unlit", {0, 0, 1, 1});
    // A big quad on layer 0 fills the left half; one on layer 8 fills the right half.
    MeshRenderer* left = makeObject("Left", Mesh::quad(), red, {-1, 0, 0});
    left->transform().setLocalScale({2, 4, 1});
    MeshRenderer* right = makeObject("Right", Mesh::quad(), blue, {1, 0, 0});
    right->transform().setLocalScale({2, 4, 1});
    right->sceneObject().setLayer(8);

    // Enabled first but deeper: the overlay camera draws last although it was made first.
    Camera* over = makeCamera({0, 0, -2}, {}, "Untagged");
    over->setDepth(10);
    over->setClearFlags(ClearFlags::DepthOnly);
    over->setCullingMask(1 << 8);
    Camera* scene = makeCamera({0, 0, -2});
    scene->setBackgroundColor({0, 1, 0, 1});
    scene->setCullingMask(~(1 << 8));

    frames(1);
    ASSERT_EQ(render->stats().cameraOrder.size(), 2u);
    EXPECT_EQ(render->stats().cameraOrder[0], scene);
    EXPECT_EQ(render->stats().cameraOrder[1], over);
    auto shot = grabScreen();
    expectNear(shot->getPixel32(16, 24), {255, 0, 0, 255}, 0, "layer 0 through the scene camera");
    expectNear(shot->getPixel32(48, 24), {0, 0, 255, 255}, 0, "layer 8 through the overlay camera");

    // The overlay camera clearing the colour hides the scene camera's picture.
    over->setClearFlags(ClearFlags::SolidColor);
    over->setBackgroundColor({1, 1, 0, 1});
    frames(1);
    shot = grabScreen();
    expectNear(shot->getPixel32(16, 24), {255, 255, 0, 255}, 0, "cleared by the later camera");
    expectNear(shot->getPixel32(48, 24), {0, 0, 255, 255}, 0, "drawn after its clear");

    // A camera that sees neither layer shows its background alone.
    over->setEnabled(false);
    scene->setCullingMask(0);
    frames(1);
    shot = grabScreen();
    expectNear(shot->getPixel32(16, 24), {0, 255, 0, 255}, 0, "nothing drawn");
    expectNear(shot->getPixel32(48, 24), {0, 255, 0, 255}, 0, "nothing drawn");
}

// The screen's clears are made when something is drawn after them (or the frame is read or shown): each
// camera's clear still holds for what that camera draws. The later camera's quad lies behind the earlier
// one's.
TEST_F(GlSceneTest, EachCamerasClearHoldsForWhatItDraws) {
    REQUIRE_GL(32, 32);
    makeObject("Near", Mesh::quad(), Material::create("unlit", {1, 0, 0, 1}), {0, 0, 0})
        ->transform()
        .setLocalScale({5, 5, 1});
    MeshRenderer* far = makeObject("Far", Mesh::quad(), Material::create("unlit", {0, 0, 1, 1}), {0, 0, 1});
    far->transform().setLocalScale({5, 5, 1});
    far->sceneObject().setLayer(8);
    Camera* scene = makeCamera({0, 0, -2});
    scene->setBackgroundColor({0, 1, 0, 1});
    scene->setCullingMask(~(1 << 8));
    Camera* over = makeCamera({0, 0, -2}, {}, "Untagged");
    over->setDepth(10);
    over->setBackgroundColor({1, 1, 0, 1});

    struct Case {
        const char* what;
        bool sceneDraws;
        ClearFlags overClear;
        bool overDraws;
        Color32 want;
    };
    const Case cases[] = {
        {"depth cleared for the later camera", true, ClearFlags::DepthOnly, true, {0, 0, 255, 255}},
        {"no clear: the earlier depth hides it", true, ClearFlags::Nothing, true, {255, 0, 0, 255}},
        {"a colour clear with nothing drawn after it",
         true,
         ClearFlags::SolidColor,
         false,
         {255, 255, 0, 255}},
        {"a depth clear with nothing after it", true, ClearFlags::DepthOnly, false, {255, 0, 0, 255}},
        {"two colour clears, the later one drawn on", false, ClearFlags::SolidColor, true, {0, 0, 255, 255}},
        {"the earlier background under a depth clear", false, ClearFlags::DepthOnly, false, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        scene->setCullingMask(c.sceneDraws ? ~(1 << 8) : 0);
        over->setClearFlags(c.overClear);
        over->setCullingMask(c.overDraws ? 1 << 8 : 0);
        frames(1);
        expectNear(grabScreen()->getPixel32(16, 16), c.want, 0, c.what);
    }
    // Without cameras the screen is black, whatever the frame before showed.
    scene->setEnabled(false);
    over->setEnabled(false);
    frames(1);
    expectNear(grabScreen()->getPixel32(16, 16), {0, 0, 0, 255}, 0, "no camera");
}

// A headless frame takes at most as many samples as 540 x 960 at four per pixel: fewer per pixel as it grows,
// none from 1080 x 1920. Its pixels read back right at every size it passes through.
TEST_F(GlSceneTest, LargerFramesTakeFewerSamplesPerPixel) {
    REQUIRE_GL(64, 48);
    const int most = render->device().screenSamples();
    if (most == 0) GTEST_SKIP() << "this OpenGL has no multisampled framebuffer";
    makeCamera({0, 0, -2})->setBackgroundColor({0, 0, 1, 1});
    struct Case {
        int width, height, samples;
    };
    const Case cases[] = {{540, 960, 4}, {720, 1280, 2}, {1080, 1920, 0}, {64, 48, 4}, {2160, 3840, 0}};
    for (const Case& c : cases) {
        setScreenSize(c.width, c.height);
        frames(1);
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(render->device().screenSamples(), std::min(c.samples, most)) << size;
        auto shot = grabScreen();
        ASSERT_EQ(shot->width(), c.width) << size;
        expectNear(shot->getPixel32(c.width - 1, c.height - 1), {0, 0, 255, 255}, 0, size);
    }
}

TEST_F(GlSceneTest, TransparentMaterialBlendsOverWhatIsBehind) {
    REQUIRE_GL(32, 32);
    Camera* cam = makeCamera({0, 0, -2});
    cam->setBackgroundColor({0, 0, 0, 1});
    auto back = makeObject("Back", Mesh::quad(), Material::create("unlit", {0, 0, 1, 1}), {0, 0, 1});
    back->transform().setLocalScale({5, 5, 1});
    auto front =
        makeObject("Front", Mesh::quad(), Material::create("transparent", {1, 0, 0, 0.25f}), {0, 0, 0});
    front->transform().setLocalScale({5, 5, 1});
    frames(1);
    expectNear(grabScreen()->getPixel32(16, 16), toColor32({0.25f, 0, 0.75f, 1}), 2, "25% red over blue");

    // A renderer's own material changes that renderer only; the shared one stays as it was.
    front->material()->setColor({1, 0, 0, 1});
    frames(1);
    expectNear(grabScreen()->getPixel32(16, 16), {255, 0, 0, 255}, 1, "opaque red from the own material");
}

TEST_F(GlSceneTest, MainTextureIsSampledAndTintedByTheColour) {
    REQUIRE_GL(32, 32);
    makeCamera({0, 0, -1});
    auto tex = Texture2D::create(2, 1);
    tex->setFilterMode(FilterMode::Point);
    tex->setPixel(0, 0, {1, 1, 1, 1});
    tex->setPixel(1, 0, {0, 1, 0, 1});
    tex->apply();
    auto mat = Material::create("unlit", {1, 0.5f, 1, 1});
    mat->setMainTexture(tex);
    // A 1 x 1 quad one unit away fills the width of a 60 degree view only partly; scale it to cover.
    makeObject("Picture", Mesh::quad(), mat, {0, 0, 0})->transform().setLocalScale({4, 4, 1});
    frames(1);
    auto shot = grabScreen();
    expectNear(shot->getPixel32(4, 16), toColor32({1, 0.5f, 1, 1}), 1, "white texel x tint");
    expectNear(shot->getPixel32(28, 16), toColor32({0, 0.5f, 0, 1}), 1, "green texel x tint");

    // Changed pixels show after apply().
    tex->setPixel(0, 0, {0, 0, 1, 1});
    tex->apply();
    frames(1);
    expectNear(grabScreen()->getPixel32(4, 16), toColor32({0, 0, 1, 1}), 1, "re-uploaded texel");
}

TEST_F(GlSceneTest, CameraRendersIntoARenderTextureThatReadsBack) {
    REQUIRE_GL(64, 48);
    Camera* cam = makeCamera({0, 0, -3});
    cam->setBackgroundColor({0.5f, 0.25f, 1, 1});
    makeObject("Cube", Mesh::cube(), Material::create("unlit", {1, 1, 0, 1}), {0, 0, 0});
    auto target = RenderTexture::create(40, 30);
    cam->setEnabled(false);  // drawn on demand only
    cam->setTargetTexture(target.get());
    cam->render();
    EXPECT_EQ(target->renderCount(), 1);

    auto picture = Texture2D::create(40, 30, TextureFormat::RGB24);
    RenderTexture::setActive(target.get());
    ASSERT_TRUE(picture->readPixels(0, 0, 40, 30));
    RenderTexture::setActive(nullptr);
    expectNear(picture->getPixel32(20, 15), {255, 255, 0, 255}, 0, "cube in the middle");
    expectNear(picture->getPixel32(1, 1), toColor32({0.5f, 0.25f, 1, 1}), 1, "background in the corner");
    // The screen itself was not drawn by the camera.
    frames(1);
    expectNear(grabScreen()->getPixel32(32, 24), {0, 0, 0, 255}, 0, "screen without a camera is black");
}

TEST_F(GlSceneTest, OverlayQuadsBlendInSortOrderOverTheCameras) {
    REQUIRE_GL(64, 48);
    makeCamera({0, 0, -3})->setBackgroundColor({0, 0, 1, 1});
    auto glyph = Texture2D::create(2, 2, TextureFormat::Alpha8);
    glyph->setFilterMode(FilterMode::Point);
    glyph->setAlpha8(std::vector<uint8_t>{255, 0, 0, 255});  // a diagonal: opaque at (0,0) and (1,1)

    // Submitted out of order: the sort order decides.
    Overlay::submit({{0, 0}, {32, 48}, {1, 0, 0, 0.5f}, nullptr, {0, 0}, {1, 1}, 2});
    Overlay::submit({{0, 0}, {64, 48}, {0, 1, 0, 1}, nullptr, {0, 0}, {1, 1}, 1});
    Overlay::submit({{40, 0}, {64, 24}, {1, 1, 1, 1}, glyph.get(), {0, 0}, {1, 1}, 3});
    frames(1);
    EXPECT_TRUE(Overlay::pending().empty());
    EXPECT_EQ(render->stats().overlayQuads, 3);
    auto shot = grabScreen();
    expectNear(shot->getPixel32(16, 40), toColor32({0.5f, 0.5f, 0, 1}), 2, "half red over green");
    expectNear(shot->getPixel32(48, 40), {0, 255, 0, 255}, 0, "green over the camera's blue");
    expectNear(shot->getPixel32(44, 4), {255, 255, 255, 255}, 0, "opaque texel of the atlas");
    expectNear(shot->getPixel32(60, 4), {0, 255, 0, 255}, 0, "transparent texel of the atlas");
    expectNear(shot->getPixel32(60, 20), {255, 255, 255, 255}, 0, "opaque texel of the atlas");
}

// Quads that cannot show are left out and opaque plain ones are written without blending: what shows is what
// drawing every quad in order would show.
TEST_F(GlSceneTest, OverlayQuadsHiddenByLaterOnesOrClearShowNothing) {
    REQUIRE_GL(64, 48);
    makeCamera({0, 0, -3})->setBackgroundColor({0, 0, 1, 1});
    Overlay::submit({{0, 0}, {64, 48}, {1, 0, 0, 1}, nullptr, {0, 0}, {1, 1}, 1});  // hidden by the next
    Overlay::submit({{0, 0}, {64, 48}, {0, 1, 0, 1}, nullptr, {0, 0}, {1, 1}, 2});
    Overlay::submit({{0, 0}, {32, 48}, {1, 1, 1, 0}, nullptr, {0, 0}, {1, 1}, 3});      // clear
    Overlay::submit({{32, 0}, {64, 48}, {1, 0, 0, 0.5f}, nullptr, {0, 0}, {1, 1}, 4});  // half over green
    Overlay::submit({{10, 10}, {21, 20}, {1, 1, 1, 1}, nullptr, {0, 0}, {1, 1}, 5});    // one pixel wider
    Overlay::submit({{10, 10}, {20, 20}, {0, 0, 0, 1}, nullptr, {0, 0}, {1, 1}, 6});    // than this one
    Overlay::submit({{40, 30}, {50, 40}, {1, 1, 1, 1}, nullptr, {0, 0}, {1, 1}, 7});
    Overlay::submit({{40, 30}, {50, 40}, {1, 0, 1, 0.5f}, nullptr, {0, 0}, {1, 1}, 8});  // over the white
    frames(1);
    auto shot = grabScreen();
    expectNear(shot->getPixel32(5, 40), {0, 255, 0, 255}, 0, "the later opaque quad over the first");
    expectNear(shot->getPixel32(60, 5), toColor32({0.5f, 0.5f, 0, 1}), 2, "half red over green");
    expectNear(shot->getPixel32(15, 15), {0, 0, 0, 255}, 0, "black over white");
    expectNear(shot->getPixel32(20, 15), {255, 255, 255, 255}, 0, "the white quad's column past the black");
    expectNear(shot->getPixel32(45, 35), toColor32({1, 0.5f, 1, 1}), 2, "half magenta over white");
}

// Over a screen no camera drew on, a full-screen panel and a fade over everything show as drawing each
// quad in turn would show them (they are folded into the clear and into the quads under the fade).
TEST_F(GlSceneTest, PanelsAndFadesOverAnUndrawnScreenShowAsDrawn) {
    REQUIRE_GL(64, 48);
    makeCamera({0, 0, -3})->setBackgroundColor({0, 0, 1, 1});
    auto glyph = Texture2D::create(2, 2, TextureFormat::Alpha8);
    glyph->setFilterMode(FilterMode::Point);
    glyph->setAlpha8(std::vector<uint8_t>{255, 0, 0, 255});
    Overlay::submit({{0, 0}, {64, 40}, {1, 0, 0, 0.5f}, nullptr, {0, 0}, {1, 1}, 1});   // panel
    Overlay::submit({{8, 8}, {24, 24}, {0, 1, 0, 1}, glyph.get(), {0, 0}, {1, 1}, 2});  // label
    Overlay::submit({{0, 0}, {64, 40}, {0, 0, 0, 0.5f}, nullptr, {0, 0}, {1, 1}, 3});   // fade
    Overlay::submit({{0, 40}, {64, 48}, {1, 1, 0, 1}, nullptr, {0, 0}, {1, 1}, 4});     // banner
    frames(1);
    auto shot = grabScreen();
    expectNear(shot->getPixel32(40, 30), toColor32({0.25f, 0, 0.25f, 1}), 2, "panel over blue, faded");
    expectNear(shot->getPixel32(10, 10), toColor32({0, 0.5f, 0, 1}), 2, "opaque texel of the label, faded");
    expectNear(shot->getPixel32(20, 10), toColor32({0.25f, 0, 0.25f, 1}), 2, "clear texel of the label");
    expectNear(shot->getPixel32(30, 44), {255, 255, 0, 255}, 0, "the banner over the fade");
}

// A texture changed in a few texels and applied for that rectangle shows the change and keeps the rest.
TEST_F(GlSceneTest, TextureChangedInARectangleShowsTheChangeAndKeepsTheRest) {
    REQUIRE_GL(64, 48);
    makeCamera({0, 0, -3})->setBackgroundColor({0, 0, 0, 1});
    auto tex = Texture2D::create(4, 4);
    tex->setFilterMode(FilterMode::Point);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) tex->setPixel32(x, y, {255, 0, 0, 255});
    tex->apply();
    auto draw = [&] {
        Overlay::submit({{0, 0}, {64, 48}, {1, 1, 1, 1}, tex.get(), {0, 0}, {1, 1}, 1});
        frames(1);
        return grabScreen();
    };
    draw();
    tex->setPixel32(1, 1, {0, 255, 0, 255});
    tex->setPixel32(2, 1, {0, 0, 255, 255});
    tex->apply(1, 1, 2, 1);
    auto shot = draw();
    expectNear(shot->getPixel32(16 + 8, 12 + 6), {0, 255, 0, 255}, 0, "texel (1, 1), changed");
    expectNear(shot->getPixel32(32 + 8, 12 + 6), {0, 0, 255, 255}, 0, "texel (2, 1), changed");
    expectNear(shot->getPixel32(8, 6), {255, 0, 0, 255}, 0, "texel (0, 0), as it was");
    expectNear(shot->getPixel32(48 + 8, 36 + 6), {255, 0, 0, 255}, 0, "texel (3, 3), as it was");
    // A change of the whole texture after the rectangles reaches the device whole.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) tex->setPixel32(x, y, {255, 255, 255, 255});
    tex->apply();
    shot = draw();
    expectNear(shot->getPixel32(8, 6), {255, 255, 255, 255}, 0, "texel (0, 0) after a whole apply");
    expectNear(shot->getPixel32(16 + 8, 12 + 6), {255, 255, 255, 255}, 0, "texel (1, 1) after a whole apply");
}

TEST_F(GlSceneTest, ScreenshotIsTakenOfTheFirstFrameAtItsTime) {
    REQUIRE_GL(48, 32);
    Camera* cam = makeCamera({0, 0, -3});
    cam->setBackgroundColor({1, 0, 0, 1});
    std::string dir = testing_support::makeTempDir();
    render->screenshots().schedule(0.05, dir + "/a.png");
    render->screenshots().schedule(0.05, dir + "/b.png");
    render->screenshots().schedule(10, dir + "/late.png");
    frames(2, 0.02);  // up to 0.04: nothing yet
    EXPECT_TRUE(render->screenshots().written().empty());
    cam->setBackgroundColor({0, 1, 0, 1});
    frames(1, 0.02);  // 0.06: both
    ASSERT_EQ(render->screenshots().written().size(), 2u);
    EXPECT_EQ(render->screenshots().pendingCount(), 1u);
    for (const char* name : {"/a.png", "/b.png"}) {
        auto t = Texture2D::fromFile(dir + name);
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(t->width(), 48);
        EXPECT_EQ(t->height(), 32);
        expectNear(t->getPixel32(10, 10), {0, 255, 0, 255}, 0, name);
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/late.png"));
    std::filesystem::remove_all(dir);
}

// A slanted white edge on black: the headless frame is multisampled, so the pixels the edge crosses are
// shades between the two, as they are in a window; a plain frame has black and white only. The picture on
// file is the same frame, not smoothed a second time.
TEST_F(GlSceneTest, SlantedEdgesComeOutSmoothedInTheFrameAndItsScreenshot) {
    REQUIRE_GL(64, 64);
    if (render->device().screenSamples() == 0) GTEST_SKIP() << "this OpenGL has no multisampled framebuffer";
    Camera* cam = makeCamera({0, 0, -3});
    cam->setBackgroundColor({0, 0, 0, 1});
    SceneObject& quad =
        makeObject("Quad", Mesh::quad(), Material::create("unlit", Color::white()), {0, 0, 0})->sceneObject();
    quad.transform().setEulerAngles({0, 0, 20});
    std::string dir = testing_support::makeTempDir();
    render->screenshots().schedule(0, dir + "/edge.png");
    frames(1);
    auto countShades = [](const Texture2D& t, int& white) {
        int shades = 0;
        white = 0;
        for (const Color32& c : t.getPixels32()) {
            if (c.r > 8 && c.r < 247) ++shades;
            if (c.r >= 247) ++white;
        }
        return shades;
    };
    int white = 0;
    const int shades = countShades(*grabScreen(), white);
    EXPECT_GT(white, 200) << "the quad is drawn";
    EXPECT_GT(shades, 40) << "its four edges are shaded";
    auto file = Texture2D::fromFile(dir + "/edge.png");
    ASSERT_TRUE(file);
    int fileWhite = 0;
    EXPECT_EQ(countShades(*file, fileWhite), shades);
    EXPECT_EQ(fileWhite, white);
    std::filesystem::remove_all(dir);
}

TEST_F(GlSceneTest, ParticleBurstIsDrawnAndFades) {
    REQUIRE_GL(64, 64);
    makeCamera({0, 0, -3})->setBackgroundColor({0, 0, 0, 1});
    auto fx = SceneObject::create("Sparkle");
    auto* ps = fx->addComponent<ParticleSystem>();
    // Larger than usual so that the burst covers the middle of the picture.
    ps->settings().size = 0.6f;
    ps->settings().speed = 0.1f;
    ps->settings().gravity = 0;
    ps->settings().startColor = {1, 1, 1, 1};
    ps->settings().endColor = {1, 1, 1, 0};
    ps->settings().lifetime = 1;
    ps->stop();
    ps->play();
    frames(1, 0.01);
    EXPECT_EQ(render->stats().particleSystemsDrawn, 1);
    Color32 early = grabScreen()->getPixel32(32, 32);
    EXPECT_GT(early.r, 150);
    runFor(1.1, 0.05);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(grabScreen()->getPixel32(32, 32), (Color32{0, 0, 0, 255}));
}

TEST_F(GlSceneTest, BatchedRenderersLookLikeSingleOnes) {
    REQUIRE_GL(96, 64);
    RenderSettings::setAmbientLight({0.1f, 0.1f, 0.1f, 1});
    auto sun = SceneObject::create("Sun");
    sun->transform().setEulerAngles({40, 30, 0});
    sun->addComponent<Light>();
    Camera* cam = makeCamera({0, 3, -6}, {25, 0, 0});
    auto mesh = Mesh::cube();
    auto shared = Material::create("lit", {0.9f, 0.9f, 0.9f, 1});
    // A stretched and turned box: its lit faces must match whether drawn alone or with others.
    const Vector3 origin{0, 0, 0}, stretch{2, 0.5f, 1};
    auto place = [&](MeshRenderer* r) {
        r->transform().setLocalScale(stretch);
        r->transform().setEulerAngles({0, 30, 0});
    };
    MeshRenderer* alone = makeObject("Alone", mesh, shared, origin);
    place(alone);
    frames(1);
    ASSERT_EQ(render->stats().batches, 1);
    const Vector3 probes[] = {{0, 0.25f, 0}, {-0.5f, 0.0f, -0.5f}, {0.6f, 0.1f, -0.3f}};
    auto shot = grabScreen();
    std::vector<Color32> single;
    for (Vector3 p : probes)
        single.push_back(at(*shot, cam->worldToScreenPoint(alone->transform().transformPoint(p * 0.5f))));

    for (int i = 0; i < 6; ++i) makeObject("Other", mesh, shared, {float(i) * 2.5f - 6, -3, 6});
    frames(1);
    EXPECT_EQ(render->stats().batches, 1);
    EXPECT_EQ(render->stats().renderersDrawn, 7);
    shot = grabScreen();
    for (size_t i = 0; i < single.size(); ++i)
        expectNear(at(*shot, cam->worldToScreenPoint(alone->transform().transformPoint(probes[i] * 0.5f))),
                   single[i], 2, "the same pixel alone and in a batch");
    // Distinct faces really are shaded differently (the probes are not all one colour).
    EXPECT_NE(single[0], single[1]);
}

TEST_F(GlSceneTest, TouchingBoxesInABatchHideOnlyTheFacesTheyCoverWhole) {
    REQUIRE_GL(96, 96);
    RenderSettings::setAmbientLight({0.5f, 0.5f, 0.5f, 1});
    Camera* cam = makeCamera({8, 0, 0}, {0, -90, 0});  // looking along -x at the +x faces
    cam->setOrthographic(true);
    cam->setOrthographicSize(2);
    cam->setBackgroundColor({0, 0, 0, 1});
    auto mesh = Mesh::cube();
    auto mat = Material::create("lit", {0.9f, 0.6f, 0.3f, 1});
    makeObject("A", mesh, mat, {0, 0, 0});
    // Beside A, where a box of its size would hide A's +x face whole; turned about x, it leaves the corners
    // of that face open, and those must still be drawn.
    MeshRenderer* b = makeObject("B", mesh, mat, {1, 0, 0});
    b->transform().setEulerAngles({45, 0, 0});
    // A pair side by side in z: the faces they share are hidden, and nothing shows between them.
    makeObject("C", mesh, mat, {0, 1.3f, -0.5f});
    makeObject("D", mesh, mat, {0, 1.3f, 0.5f});
    frames(1);
    ASSERT_EQ(render->stats().batches, 1);
    auto shot = grabScreen();
    const Color32 black = toColor32({0, 0, 0, 1});
    for (Vector3 corner : {Vector3{0.5f, 0.42f, -0.42f}, Vector3{0.5f, -0.42f, 0.42f}})
        EXPECT_NE(at(*shot, cam->worldToScreenPoint(corner)), black)
            << "A's face shows where B leaves it open";
    EXPECT_EQ(at(*shot, cam->worldToScreenPoint({0.5f, 0.65f, 0.3f})), black) << "between the rows";
    for (float z : {-0.9f, -0.03f, 0.03f, 0.9f})
        EXPECT_NE(at(*shot, cam->worldToScreenPoint({0.5f, 1.3f, z})), black) << "the pair at z = " << z;
}

// A zig-zag path of boxes as the game lays it, seen from above and to the side.
class GlPathTest : public GlSceneTest {
  protected:
    void makePath(std::shared_ptr<Material> mat, int tiles) {
        auto mesh = Mesh::cube();
        auto sun = SceneObject::create("Sun");
        sun->transform().setEulerAngles({50, -30, 0});
        sun->addComponent<Light>();
        Vector3 at{0, -0.5f, 0};
        for (int i = 0; i < tiles; ++i) {
            path.push_back(makeObject("Tile", mesh, mat, at));
            if ((i * 7 + i / 3) % 3 == 0)  // turns now and then, runs of one to three
                at.x -= 1;
            else
                at.z += 1;
        }
    }
    std::vector<MeshRenderer*> path;
};

// Quads of untextured boxes are joined into polygons; textured ones are not (their pictures would stretch),
// so a white texture shows what the path looks like drawn face by face.
TEST_F(GlPathTest, JoinedFacesDrawTheSamePixelsAsSeparateOnes) {
    REQUIRE_GL(160, 240);
    RenderSettings::setAmbientLight({0.4f, 0.4f, 0.4f, 1});
    Camera* cam = makeCamera({5, 5, -5}, {30, -45, 0});
    cam->setBackgroundColor({0, 0, 0, 1});
    auto mat = Material::create("lit", {0.04f, 0.54f, 0.79f, 1});
    makePath(mat, 60);
    frames(1);
    auto joined = grabScreen();
    auto white = Texture2D::create(1, 1);
    white->setPixel32(0, 0, {255, 255, 255, 255});
    white->apply();
    mat->setMainTexture(white);
    frames(1);
    auto separate = grabScreen();
    int differing = 0, covered = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 160; ++x) {
            const Color32 a = joined->getPixel32(x, y), b = separate->getPixel32(x, y);
            covered += b.r + b.g + b.b > 0;
            differing += std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2;
        }
    EXPECT_GT(covered, 160 * 240 / 10) << "the path fills a good part of the picture";
    // Edges of the same line drawn between other corners may round a pixel differently, no more.
    EXPECT_LE(differing, 3) << "of " << covered << " pixels of path";
}

// The geometry of a merged batch is kept from frame to frame only while nothing it was made of changed:
// after a box or the camera moved, the frame is what a first frame from there would be.
TEST_F(GlPathTest, KeptGeometryFollowsMovedBoxesAndTheCamera) {
    REQUIRE_GL(160, 240);
    Camera* cam = makeCamera({}, {});
    cam->setBackgroundColor({0, 0, 0, 1});
    makePath(Material::create("lit", {0.9f, 0.6f, 0.3f, 1}), 10);
    Vector3 centre;
    for (MeshRenderer* r : path) centre += r->transform().position() * (1.0f / path.size());
    auto view = [&](Vector3 offset, float yaw) {
        cam->transform().setPosition(centre + offset);
        cam->transform().setEulerAngles({30, yaw, 0});
    };
    // A camera that has not drawn for two frames starts afresh.
    auto fresh = [&] {
        cam->setEnabled(false);
        frames(2);
        cam->setEnabled(true);
        frames(1);
        return grabScreen();
    };
    auto expectSame = [](const Texture2D& a, const Texture2D& b, const char* what) {
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differing += !(a.getPixel32(x, y) == b.getPixel32(x, y));
        EXPECT_EQ(differing, 0) << what;
    };
    view({12.2f, 10, -12.2f}, -45);
    frames(2);
    // From the other side every box is still in view, but other faces turn to the camera.
    view({-12.2f, 10, 12.2f}, 135);
    frames(1);
    ASSERT_EQ(render->stats().renderersDrawn, 10);
    auto moved = grabScreen();
    expectSame(*moved, *fresh(), "after the camera moved");

    frames(1);
    path.back()->transform().setPosition(path.back()->transform().position() + Vector3{0, 1, 0});
    frames(1);
    moved = grabScreen();
    expectSame(*moved, *fresh(), "after a box moved");
}

}  // namespace

TEST_F(GlSceneTest, SheenLightsNearBlackSurfacesWhateverTheirColourAndSparesTheSky) {
    REQUIRE_GL(128, 96);
    RenderSettings::setAmbientMode(AmbientMode::Flat);
    RenderSettings::setAmbientLight({0.2f, 0.2f, 0.2f, 1});
    RenderSettings::setAmbientIntensity(1);
    Camera* cam = makeCamera({0, 0, -5});
    cam->setBackgroundColor(Color::black());
    // An upright face of a black lit cube, seen head-on, and an unlit sphere beside it.
    makeObject("Cube", Mesh::cube(), Material::create("lit", Color::black()), {-1, 0, 0});
    makeObject("Sphere", Mesh::sphere(), Material::create("unlit", {0.1f, 0.8f, 0.2f, 1}), {1.3f, 0, 0});
    const Color sheen{0.4f, 0.6f, 0.8f, 1};
    RenderSettings::setSheen(sheen);
    frames(1);
    auto shot = grabScreen();
    // Upright faces get a third-or-so (0.35) of the sheen; the unlit sphere and the sky get none of it.
    expectNear(at(*shot, cam->worldToScreenPoint({-1, 0, -0.5f})), toColor32({0.14f, 0.21f, 0.28f, 1}), 2,
               "black cube under the sheen");
    expectNear(at(*shot, cam->worldToScreenPoint({1.3f, 0, -0.5f})), toColor32({0.1f, 0.8f, 0.2f, 1}), 1,
               "unlit sphere");
    expectNear(shot->getPixel32(2, 2), toColor32(Color::black()), 0, "sky");
    RenderSettings::setSheen(Color::black());
    frames(1);
    expectNear(at(*grabScreen(), cam->worldToScreenPoint({-1, 0, -0.5f})), toColor32(Color::black()), 0,
               "black cube without the sheen");
}
