// A panel with a button and a text label drawn by OpenGL through the headless (EGL) path, read back pixel by
// pixel. Skips itself where the machine has no OpenGL at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "tests/engine/render/render_fixture.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using render_testing::expectNear;
using render_testing::grabScreen;
using ui_test::kSystemFont;
using ui_test::UiTest;

namespace {

class UiScreenshotTest : public UiTest {
  protected:
    ~UiScreenshotTest() override { render.reset(); }
    bool installGl(int w, int h) {
        render = RenderSystem::install(*engine_, RenderConfig::headless(w, h));
        Application::setScreen(w, h, 160);
        return render->drawsPixels();
    }
    std::unique_ptr<RenderSystem> render;
};

}  // namespace

TEST_F(UiScreenshotTest, PanelWithAButtonAndALabelShowsTheText) {
    if (!installGl(540, 960))
        GTEST_SKIP() << "no OpenGL on this machine (EGL surfaceless context unavailable)";
    Font::setDefaultFontPaths({kSystemFont});

    auto cam = SceneObject::create("Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>()->setBackgroundColor({0, 0, 0, 1});

    const Color panelColor{0.1f, 0.2f, 0.4f, 1}, buttonColor{0.8f, 0.1f, 0.1f, 1};
    SceneObject& canvas = makeCanvas();
    SceneObject& panel = addPanel(canvas, "menuPanel");
    panel.addComponent<Image>()->setColor(panelColor);
    Button& play = addButton(panel, "btnPlay", {270, 480}, {400, 160}, "PLAY");
    play.sceneObject().getComponent<Image>()->setColor(buttonColor);
    TextLabel* caption = play.label();
    ASSERT_NE(caption, nullptr);
    caption->setFontSize(96);
    caption->setAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
    caption->setColor(Color::white());
    // A second label with glyphs the font lacks: boxes, no crash.
    SceneObject* tip = panel.addChild("tipText");
    tip->addComponent<RectTransform>()->place({0.5f, 0}, {0, 100}, {540, 80});
    tip->addComponent<TextLabel>()->setText("红色钻石不够");

    frames(1);
    ASSERT_GT(render->stats().overlayQuads, 2);
    auto shot = grabScreen();

    // The panel around the button, and the button outside its caption.
    expectNear(shot->getPixel32(20, 900), toColor32(panelColor), 2, "panel");
    expectNear(shot->getPixel32(80, 410), toColor32(buttonColor), 2, "button, left of the caption");

    // Inside every glyph of PLAY: a texel the font fills completely shows as white on the screen, and one it
    // leaves empty inside the glyph's box shows the button through.
    std::vector<OverlayQuad> glyphQuads;
    for (const OverlayQuad& q : UiSystem::drawList())
        if (q.texture == caption->font()->page(0) && q.min.y > 300) glyphQuads.push_back(q);  // the caption's
    ASSERT_EQ(glyphQuads.size(), 4u);
    // Kerned neighbours' boxes overlap (A and Y); an empty texel there may be the neighbour's ink.
    auto inAnotherGlyph = [&](const OverlayQuad& self, int x, int y) {
        for (const OverlayQuad& o : glyphQuads)
            if (&o != &self && x >= o.min.x && x < o.max.x && y >= o.min.y && y < o.max.y) return true;
        return false;
    };
    for (const OverlayQuad& q : glyphQuads) {
        const int w = int(q.max.x - q.min.x), h = int(q.max.y - q.min.y);
        const int tx = int(q.uvMin.x * Font::kPageSize), ty = int(q.uvMin.y * Font::kPageSize);
        int inked = 0, empty = 0;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3) {
                uint8_t cover = q.texture->getPixel32(tx + x, ty + y).a;
                const int sx = int(q.min.x) + x, sy = int(q.min.y) + y;
                Color32 px = shot->getPixel32(sx, sy);
                if (cover == 255 && inked < 5) {
                    expectNear(px, {255, 255, 255, 255}, 3, "inside a glyph");
                    ++inked;
                } else if (cover == 0 && empty < 5 && !inAnotherGlyph(q, sx, sy)) {
                    expectNear(px, toColor32(buttonColor), 3, "inside a glyph's box, off its ink");
                    ++empty;
                }
            }
        EXPECT_EQ(inked, 5);
        EXPECT_GT(empty, 0);
    }

    // The picture reaches a PNG file intact.
    std::string dir = testing_support::makeTempDir();
    ASSERT_TRUE(shot->savePNG(dir + "/menu.png"));
    auto loaded = Texture2D::fromFile(dir + "/menu.png");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getPixel32(80, 410), shot->getPixel32(80, 410));
    std::filesystem::remove_all(dir);
}

TEST_F(UiScreenshotTest, TheFadersAlphaOfThisFrameIsWhatIsDrawn) {
    if (!installGl(64, 64)) GTEST_SKIP() << "no OpenGL on this machine (EGL surfaceless context unavailable)";
    auto cam = SceneObject::create("Camera");
    cam->addComponent<Camera>()->setBackgroundColor({1, 1, 1, 1});
    SceneObject& canvas = makeCanvas();
    canvas.getComponent<Canvas>()->setScaleMode(CanvasScaleMode::ConstantPixelSize);
    SceneObject& fader = addPanel(canvas, "fader");
    Image* image = fader.addComponent<Image>();
    image->setColor({0, 0, 0, 1});

    // A behaviour lowers the alpha in its update, as the game's fade does; the same frame shows it.
    struct Fade : Behaviour {
        ENGINE_COMPONENT(Fade)
      public:
        Image* target = nullptr;
        void update() override {
            Color c = target->color();
            c.a -= 0.25f;
            target->setColor(c);
        }
    };
    fader.addComponent<Fade>()->target = image;
    frames(1);
    expectNear(grabScreen()->getPixel32(32, 32), toColor32({0.25f, 0.25f, 0.25f, 1}), 2,
               "alpha 0.75 over white");
    frames(1);
    expectNear(grabScreen()->getPixel32(32, 32), toColor32({0.5f, 0.5f, 0.5f, 1}), 2, "alpha 0.5 over white");
}
