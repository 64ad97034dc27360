// The panels at every window shape: what a shown panel holds lies inside the window, nothing over anything
// else, taken from the layout (the resolved rectangles), not from pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/platform/application.h"
#include "engine/render/overlay.h"
#include "engine/services/ad_screen.h"
#include "engine/services/ad_sdk.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/gameScript.h"
#include "scenes/ScreenLayout.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::Rect;
using engine::SceneObject;

namespace {

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{360, 640}, {540, 960}, {768, 1024}, {1280, 720}, {2560, 1080}};

// The elements of a panel: the active children of its card or its column, and anything else placed on the
// panel itself beside its column (the camera button), each with its screen rectangle.
std::vector<std::pair<std::string, Rect>> elements(SceneObject& panel) {
    std::vector<std::pair<std::string, Rect>> out;
    auto collect = [&out](SceneObject& parent, const SceneObject* skip) {
        for (size_t i = 0; i < parent.childCount(); ++i)
            if (SceneObject* child = parent.child(i); child != skip && child->activeInHierarchy())
                if (auto r = engine::screenRect(*child)) out.emplace_back(child->name(), *r);
    };
    SceneObject* column = panel.findChild("Column");
    SceneObject* card = column ? column->findChild("Card") : nullptr;
    collect(panel, column);
    if (column) collect(*column, card);
    if (card) collect(*card, nullptr);
    return out;
}

bool overlap(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

class LayoutTest : public GameTest {
  public:
    void resize(Size s) {
        engine::Application::setScreen(s.width, s.height, 160);
        engine::setScreenSize(s.width, s.height);
        frame();
    }

    // topFree: pixels at the top that must stay clear (a banner's); the backdrop covers the rest.
    void expectLaidOut(const char* panelName, Size s, float topFree = 0) {
        SCOPED_TRACE(std::string(panelName) + " at " + std::to_string(s.width) + " x " +
                     std::to_string(s.height));
        SceneObject* panel = object(panelName);
        ASSERT_TRUE(panel && panel->activeInHierarchy());
        auto items = elements(*panel);
        ASSERT_GE(items.size(), 3u);
        const Rect screen{{0, 0}, {static_cast<float>(s.width), static_cast<float>(s.height)}};
        for (size_t i = 0; i < items.size(); ++i) {
            const Rect& r = items[i].second;
            EXPECT_TRUE(r.min.x >= screen.min.x - 0.5f && r.min.y >= screen.min.y - 0.5f &&
                        r.max.x <= screen.max.x + 0.5f && r.max.y <= screen.max.y - topFree + 0.5f)
                << items[i].first << " leaves the screen";
            for (size_t j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(overlap(r, items[j].second))
                    << items[i].first << " lies over " << items[j].first;
        }
        // The backdrop covers the whole window below the top strip.
        auto backdrop = engine::screenRect(*panel);
        ASSERT_TRUE(backdrop);
        EXPECT_EQ(*backdrop, (Rect{screen.min, {screen.max.x, screen.max.y - topFree}}));
    }
};

TEST_F(LayoutTest, MenuBallPanelExitQuestionAndGameOverFitEveryWindowShape) {
    finishFade();
    for (Size s : kSizes) {
        resize(s);
        expectLaidOut("MenuPanel", s);
    }
    ASSERT_TRUE(click("BallsButton"));
    for (Size s : kSizes) {
        resize(s);
        expectLaidOut("BallPanel", s);
    }
    pressEscape();
    for (Size s : kSizes) {
        resize(s);
        expectLaidOut("ExitPanel", s);
    }
    ASSERT_TRUE(click("ResumeButton"));
    resize(kSizes[1]);
    ASSERT_TRUE(click("PlayBallButton"));
    waitForGameOver();
    // The new-best mark as well: the fullest the panel gets.
    object("NewBest")->setActive(true);
    for (Size s : kSizes) {
        resize(s);
        expectLaidOut("GameOverPanel", s);
    }
}

// The ad service keeps the canvases below a banner on screen (the canvas's top inset, the banner's height in
// pixels); the smart banner is 50 or 90 points high by the window's height.
TEST_F(LayoutTest, EveryPanelFitsBelowTheBannerAtEveryShape) {
    struct NoInsetAfter {
        ~NoInsetAfter() { engine::Canvas::setScreenTopInset(0); }
    } reset;
    auto withBanner = [this](Size s) {
        resize(s);
        const float banner = engine::ads::AdScreen::bannerHeightPixels(engine::ads::AdSize::smartBanner());
        engine::Canvas::setScreenTopInset(banner);
        frame();
        return banner;
    };
    finishFade();
    const std::vector<float> expectedBanner{50, 90, 90, 50, 90};
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        EXPECT_EQ(withBanner(kSizes[i]), expectedBanner[i]);
        expectLaidOut("MenuPanel", kSizes[i], expectedBanner[i]);
    }
    ASSERT_TRUE(click("BallsButton"));
    for (Size s : kSizes) expectLaidOut("BallPanel", s, withBanner(s));
    pressEscape();
    for (Size s : kSizes) expectLaidOut("ExitPanel", s, withBanner(s));
    ASSERT_TRUE(click("ResumeButton"));
    withBanner(kSizes[1]);
    ASSERT_TRUE(click("PlayBallButton"));
    waitForGameOver();
    object("NewBest")->setActive(true);
    for (Size s : kSizes) expectLaidOut("GameOverPanel", s, withBanner(s));
}

TEST(ScreenLayoutFit, FollowsTheWidthOnNarrowWindowsAndTheHeightOnWideOnes) {
    EXPECT_EQ(scenes::ScreenLayout::fitMatch(540, 960), 1.0f);
    EXPECT_EQ(scenes::ScreenLayout::fitMatch(360, 800), 0.0f);
    EXPECT_EQ(scenes::ScreenLayout::fitMatch(1280, 720), 1.0f);
    EXPECT_EQ(scenes::ScreenLayout::fitMatch(768, 1024), 1.0f);
}

}  // namespace
