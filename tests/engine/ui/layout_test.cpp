// Layout: canvas scaling, anchors, pivots, offsets and nesting give the expected screen rectangles.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/render_system.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using ui_test::UiTest;

namespace {

// Compares edge by edge with a small tolerance, since scaled positions are worked out in floats
// and need not come out exact.
void expectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.min.x, want.min.x, 1e-3f);
    EXPECT_NEAR(got.min.y, want.min.y, 1e-3f);
    EXPECT_NEAR(got.max.x, want.max.x, 1e-3f);
    EXPECT_NEAR(got.max.y, want.max.y, 1e-3f);
}

class LayoutTest : public UiTest {};

}  // namespace

TEST(CanvasScale, ReferenceResolutionScalesToTheScreen) {
    struct Case {
        int w, h;
        float match;
        float scale;
    };
    const Case cases[] = {
        {540, 960, 0.5f, 1},                 // the reference itself
        {1080, 1920, 0.5f, 2},               // same shape, twice the size
        {1080, 960, 0, 2},                   // follows the width
        {1080, 960, 1, 1},                   // follows the height
        {1080, 960, 0.5f, std::sqrt(2.0f)},  // between them, in log space
        {1080, 480, 0.5f, 1},                // twice as wide and half as high balance out
        {270, 480, 0.25f, 0.5f},
    };
    // Left at its defaults, so the table relies on a default reference of 540 by 960. At 1080 by
    // 960 the width ratio is 2 and the height ratio 1, and a match of 0.5 gives 2^0.5 * 1^0.5, the
    // square root of 2. At 1080 by 480 the ratios 2 and 0.5 cancel out to 1.
    Canvas c;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " match " << k.match);
        c.setMatchWidthOrHeight(k.match);
        EXPECT_NEAR(c.scaleFactorFor(k.w, k.h), k.scale, 1e-4f);
    }
    c.setScaleMode(CanvasScaleMode::ConstantPixelSize);
    c.setConstantScale(1.5f);
    // In this mode the screen size plays no part, which the odd shape of 4000 by 100 brings out.
    EXPECT_FLOAT_EQ(c.scaleFactorFor(4000, 100), 1.5f);
    // The scale is a ratio to the reference size, so a width of 0 cannot be accepted.
    EXPECT_THROW(c.setReferenceResolution({0, 960}), std::invalid_argument);
}

TEST_F(LayoutTest, AnchorsPivotsAndOffsetsGiveTheseRectangles) {
    // The anchors span a part of the parent, sizeDelta is added to that span, and the pivot says
    // which point of the box sits at the anchor plus the position. For the stretch across, the
    // width is 540 - 40 = 500, centred on 270, so x runs from 20 to 520. With the pivot at the
    // bottom, y starts at 480 and ends at 540.
    struct Case {
        const char* what;
        int screenW, screenH;
        Vector2 anchorMin, anchorMax, pivot, position, sizeDelta;
        Rect want;
    };
    const Case cases[] = {
        {"centred box",
         540,
         960,
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 50},
         {{220, 455}, {320, 505}}},
        {"bottom-left corner", 540, 960, {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {{10, 20}, {110, 70}}},
        {"top-right corner, pivot there",
         540,
         960,
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {100, 50},
         {{430, 900}, {530, 950}}},
        {"pivot at the bottom of a centred box",
         540,
         960,
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0},
         {0, 0},
         {100, 50},
         {{220, 480}, {320, 530}}},
        {"full stretch", 540, 960, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {{0, 0}, {540, 960}}},
        {"stretch across, fixed height, 20 in from each side",
         540,
         960,
         {0, 0.5f},
         {1, 0.5f},
         {0.5f, 0},
         {0, 0},
         {-40, 60},
         {{20, 480}, {520, 540}}},
        {"top band", 540, 960, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 100}, {{0, 860}, {540, 960}}},
        {"centred box on a screen twice the size",
         1080,
         1920,
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {50, 0},
         {100, 50},
         {{540, 910}, {740, 1010}}},
        {"stretch keeps the edges; the insets scale with the canvas",
         1080,
         1920,
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -20},
         {{20, 20}, {1060, 1900}}},
    };
    SceneObject& canvas = makeCanvas();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On the screen of twice the size the canvas scale is 2 and applies to positions and sizes
        // alike. The centred box moves 50 * 2 to x = 640 and is 200 wide, so it spans 540 to 740.
        Application::setScreen(c.screenW, c.screenH, 160);
        // The objects of earlier cases stay on the canvas as siblings. They do not matter here,
        // because a rectangle depends on its parents and not on its siblings.
        SceneObject* o = canvas.addChild(c.what);
        auto* rt = o->addComponent<RectTransform>();
        rt->setAnchors(c.anchorMin, c.anchorMax);
        rt->setPivot(c.pivot);
        rt->setAnchoredPosition(c.position);
        rt->setSizeDelta(c.sizeDelta);
        std::optional<Rect> r = screenRect(*o);
        ASSERT_TRUE(r);
        expectRect(*r, c.want);
    }
}

// The host, the render system and the canvases see one screen: whoever set it last, the others read the same.
TEST_F(LayoutTest, TheHostTheRendererAndTheCanvasesShareOneScreen) {
    Canvas& canvas = *makeCanvas().getComponent<Canvas>();
    auto expectScreen = [&](int w, int h, const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(screenSize().width, w);
        EXPECT_EQ(screenSize().height, h);
        EXPECT_EQ(Application::screenWidth(), w);
        EXPECT_EQ(Application::screenHeight(), h);
        // The root rectangle is in screen pixels and covers the whole screen, whatever scale the
        // canvas works out for its children.
        expectRect(canvas.rootRect().rect, {{0, 0}, {float(w), float(h)}});
    };
    Application::setScreen(800, 600, 160);
    expectScreen(800, 600, "the host's size");
    // A render system of its own frame size makes that the screen.
    auto render = RenderSystem::install(*engine_, RenderConfig::null(64, 48));
    expectScreen(64, 48, "the render system's frame");
    // The render system is still installed, yet the later size wins. Neither side keeps a size of
    // its own that could go stale.
    Application::setScreen(100, 50, 96);  // the window was resized
    expectScreen(100, 50, "a resize");
    EXPECT_FLOAT_EQ(Application::screenDpi(), 96);
}

TEST_F(LayoutTest, StretchInsetsAreMarginsFromTheParentsEdges) {
    SceneObject& canvas = makeCanvas();
    SceneObject* o = canvas.addChild("inset");
    o->addComponent<RectTransform>()->stretch({10, 20}, {30, 40});
    // The first pair holds the left and bottom margins, the second the right and top ones: 540 -
    // 30 = 510 and 960 - 40 = 920.
    expectRect(*screenRect(*o), {{10, 20}, {510, 920}});
}

TEST_F(LayoutTest, NestedRectanglesResolveThroughTheirParents) {
    SceneObject& canvas = makeCanvas();
    SceneObject* panel = canvas.addChild("panel");
    panel->addComponent<RectTransform>()->place({0, 0}, {0, 0}, {200, 200}, {0, 0});
    SceneObject* corner = panel->addChild("corner");
    // Anchor and pivot are both the top-right corner, so the box hangs inward from the panel's
    // corner at {200, 200} and starts at 200 - 50 = 150.
    corner->addComponent<RectTransform>()->place({1, 1}, {0, 0}, {50, 50}, {1, 1});
    SceneObject* filler = corner->addChild("filler");  // no RectTransform: fills its parent
    expectRect(*screenRect(*corner), {{150, 150}, {200, 200}});
    expectRect(*screenRect(*filler), {{150, 150}, {200, 200}});

    Application::setScreen(1080, 1920, 160);  // every offset and size doubles
    // No frame runs after the change of screen, so the rectangle has to be worked out from the
    // current screen when it is asked for.
    expectRect(*screenRect(*corner), {{300, 300}, {400, 400}});
}

TEST_F(LayoutTest, LocalScaleScalesTheRectangleAboutItsPivotAndItsChildren) {
    SceneObject& canvas = makeCanvas();
    SceneObject* panel = canvas.addChild("panel");
    panel->addComponent<RectTransform>()->place({0.5f, 0.5f}, {0, 0}, {100, 100});
    // The size doubles about the pivot in the middle: 270 minus and plus 100 across, 480 minus and
    // plus 100 up. The child inherits the scale, so its centre lies at 270 + 10 * 2 = 290.
    panel->transform().setLocalScale({2, 2, 1});
    SceneObject* child = panel->addChild("child");
    child->addComponent<RectTransform>()->place({0.5f, 0.5f}, {10, 0}, {50, 50});
    expectRect(*screenRect(*panel), {{170, 380}, {370, 580}});
    // 50 units at twice the scale, 10 units to the right at twice the scale.
    expectRect(*screenRect(*child), {{240, 430}, {340, 530}});
}

TEST_F(LayoutTest, ObjectsOutsideACanvasHaveNoScreenRectangle) {
    Ref<SceneObject> loose = SceneObject::create("loose");
    loose->addComponent<RectTransform>();
    EXPECT_FALSE(screenRect(*loose));
    SceneObject& canvas = makeCanvas();
    // A disabled canvas counts as none. The child's lack of a RectTransform is not the reason for
    // the empty result, since such a child otherwise fills its parent.
    canvas.getComponent<Canvas>()->setEnabled(false);
    SceneObject* child = canvas.addChild("child");
    EXPECT_FALSE(screenRect(*child));
}

TEST_F(LayoutTest, ACanvasInsideAnotherIsLaidOutAsItsChild) {
    SceneObject& outer = makeCanvas("outer");
    SceneObject* inner = outer.addChild("inner");
    inner->addComponent<RectTransform>()->place({0, 0}, {0, 0}, {100, 100}, {0, 0});
    inner->addComponent<Canvas>();
    SceneObject* dot = inner->addChild("dot");
    dot->addComponent<RectTransform>()->place({1, 1}, {0, 0}, {10, 10}, {1, 1});
    // The inner canvas keeps its 100 by 100 box. Laid out as a root it would fill the screen, and
    // the dot would sit in the corner at {540, 960} instead.
    expectRect(*screenRect(*dot), {{90, 90}, {100, 100}});
    auto roots = Canvas::rootCanvases();
    // Stops before roots[0] is read if the list is empty. The nested canvas must not be in it.
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(&roots[0]->sceneObject(), &outer);
}

namespace {
TEST_F(LayoutTest, CanvasGroupsFadeTheirWholeSubtreeAndNestedGroupsMultiply) {
    SceneObject& canvas = makeCanvas();
    SceneObject& panel = addPanel(canvas, "Panel");
    addImage(panel, "Back", {270, 480}, {100, 100}, {1, 1, 1, 0.8f});
    SceneObject& inner = addPanel(panel, "Inner");
    addImage(inner, "Dot", {100, 100}, {10, 10});
    addImage(canvas, "Outside", {400, 400}, {10, 10});
    // Collects the alphas in drawing order: Back, Dot, Outside. The panels add no quads of their
    // own, so there are three entries.
    auto alphas = [] {
        std::vector<float> a;
        for (const auto& q : UiSystem::drawList()) a.push_back(q.color.a);
        return a;
    };
    EXPECT_EQ(alphas(), (std::vector<float>{0.8f, 1, 1}));
    panel.addComponent<CanvasGroup>()->setAlpha(0.5f);
    inner.addComponent<CanvasGroup>()->setAlpha(0.5f);
    // Back has one group above it, 0.8 * 0.5 = 0.4. Dot has two, 1 * 0.5 * 0.5 = 0.25.
    EXPECT_EQ(alphas(), (std::vector<float>{0.4f, 0.25f, 1}))
        << "the image outside the groups keeps its alpha";
    // The outer group takes the inner one with it, although that still has an alpha of 0.5. The
    // quads are left out of the list, not kept with an alpha of 0.
    panel.getComponent<CanvasGroup>()->setAlpha(0);
    EXPECT_EQ(alphas(), (std::vector<float>{1})) << "a group at 0 draws nothing";
}
}  // namespace
