// Screen fades through the real frame loop: immediate and timed fades, their callbacks and waits, and the
// layout of the overlay, checked on what OpenGL (EGL) draws where the machine has it.
#include <gtest/gtest.h>

#include "app/ScreenFade.h"
#include "engine/render/overlay.h"
#include "engine/services/tween.h"
#include "scenes/Scenes.h"
#include "tests/engine/render/render_fixture.h"

using namespace engine;
using Mode = ScreenFade::FadeMode;

namespace {

#define REQUIRE_GL(...)          \
    if (!installGl(__VA_ARGS__)) \
    GTEST_SKIP() << "no OpenGL on this machine (EGL surfaceless context unavailable)"

class ScreenFadeTest : public render_testing::RenderTest {
  protected:
    void SetUp() override { scenes::registerResources(); }

    // A scene camera that shows a grey background, under the fade.
    void sceneCamera() { makeCamera({0, 0, -5})->setBackgroundColor({0.5f, 0.5f, 0.5f, 1}); }
    static Material* overlay(ScreenFade* f) {
        return f->sceneObject().findChild(ScreenFade::OVERLAY_NAME)->getComponent<MeshRenderer>()->material();
    }
    static Vector3 overlayScale(ScreenFade* f) {
        return f->sceneObject().findChild(ScreenFade::OVERLAY_NAME)->transform().localScale();
    }
};

TEST_F(ScreenFadeTest, ImmediateFadeInIsOpaqueAtOnceAndCallsBackOneFrameLater) {
    REQUIRE_GL(40, 60);
    sceneCamera();
    int calls = 0;
    ScreenFade* seen = nullptr;
    // The colour's own alpha plays no part: the mode decides the opacity.
    ScreenFade* fade =
        ScreenFade::ShowScreenFade(Mode::FadeIn, {0.9f, 0.1f, 0.2f, 0.3f}, 0, [&](ScreenFade& f) {
            ++calls;
            seen = &f;
        });
    frames(1);
    EXPECT_EQ(calls, 0);
    auto shot = render_testing::grabScreen();
    // The 20 x 20 overlay covers the whole screen, corners included.
    for (auto [x, y] : {std::pair{0, 0}, {39, 59}, {0, 59}, {39, 0}, {20, 30}})
        render_testing::expectNear(shot->getPixel32(x, y), toColor32({0.9f, 0.1f, 0.2f, 1}), 1,
                                   "opaque overlay");
    render_testing::expectVec(overlayScale(fade), {20, 20, 1}, 1e-6f);
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, fade);
    frames(3);
    EXPECT_EQ(calls, 1);
    // It stays, showing its end state, until released.
    render_testing::expectNear(render_testing::grabScreen()->getPixel32(5, 5),
                               toColor32({0.9f, 0.1f, 0.2f, 1}), 1, "still opaque");
    fade->Release();
    frames(1);
    render_testing::expectNear(render_testing::grabScreen()->getPixel32(5, 5),
                               toColor32({0.5f, 0.5f, 0.5f, 1}), 1, "released");
}

TEST_F(ScreenFadeTest, ImmediateFadesCallBackAfterTheirWait) {
    installNull();
    struct Case {
        float wait;
        int firstFrame;  // at 1/50 s per frame: the frame of the callback
    };
    for (Case c : {Case{0, 2}, Case{2, 101}, Case{0.5f, 26}}) {
        int calledAt = -1, frame = 0;
        ScreenFade::ShowScreenFade(Mode::FadeOut, Color::black(), nullptr, 0, 0, c.wait, [&](ScreenFade& f) {
            calledAt = frame;
            f.Release();
        });
        while (frame < 200 && calledAt < 0) {
            ++frame;
            engine_->step(0.02);
        }
        EXPECT_EQ(calledAt, c.firstFrame) << "wait " << c.wait;
    }
    // Without a callback an immediate fade just ends.
    ScreenFade* quiet = ScreenFade::ShowScreenFade(Mode::FadeIn, Color::white(), 0, nullptr);
    frames(3);
    EXPECT_EQ(overlay(quiet)->color().a, 1);
    EXPECT_EQ(logSink->count(LogLevel::Exception, "", false), 0);
}

TEST_F(ScreenFadeTest, TimedFadeRunsOnGameTimeThenWaitsAndCallsBack) {
    installNull();
    int calls = 0;
    ScreenFade* fade = ScreenFade::ShowScreenFade(Mode::FadeIn, {0, 0, 1, 1}, nullptr, 0, 1.0f, 0.5f,
                                                  [&](ScreenFade&) { ++calls; });
    frames(1, 0.02);
    EXPECT_LT(overlay(fade)->color().a, 0.01f);  // starts transparent
    runFor(0.5, 0.02);
    EXPECT_NEAR(overlay(fade)->color().a, Tweens::evaluate(ScreenFade::FADE_EASE, 0.5f), 0.05f);
    EXPECT_EQ(calls, 0);
    // Time scale 0 holds it.
    Time::setTimeScale(0);
    runFor(1.0, 0.02);
    EXPECT_NEAR(overlay(fade)->color().a, Tweens::evaluate(ScreenFade::FADE_EASE, 0.5f), 0.05f);
    Time::setTimeScale(1);
    runFor(0.6, 0.02);
    EXPECT_EQ(overlay(fade)->color().a, 1);
    EXPECT_EQ(overlay(fade)->color().b, 1);
    EXPECT_EQ(calls, 0);  // the wait of 0.5 s runs after the fade
    runFor(0.5, 0.02);
    EXPECT_EQ(calls, 1);
}

TEST_F(ScreenFadeTest, InstanceFormKeepsTheLengthOnlyForMinusOne) {
    installNull();
    ScreenFade* fade = ScreenFade::ShowScreenFade(Mode::FadeIn, Color::black(), 0.4f, nullptr);
    frames(1);
    struct Case {
        float time;
        float expected;
    };
    for (Case c : {Case{-1, 0.4f}, Case{0.8f, 0.8f}, Case{-1, 0.8f}, Case{0, 0}, Case{-1, 0}}) {
        fade->ShowScreenFade(Mode::FadeOut, nullptr, c.time);
        EXPECT_EQ(fade->m_fadeTime, c.expected) << "time " << c.time;
        EXPECT_EQ(fade->m_fadeMode, Mode::FadeOut);
    }
    // Same overlay, colour and layout: the last one (time 0) went straight to transparent.
    EXPECT_EQ(overlay(fade)->color().a, 0);
}

TEST_F(ScreenFadeTest, PicturesCoverTheScreenOverflowingEquallyAndMayBeTurned) {
    REQUIRE_GL(60, 120);
    sceneCamera();
    // A square picture: left half red, right half blue, point-sampled.
    auto picture = Texture2D::create(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) picture->setPixel(x, y, x < 16 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1});
    picture->setFilterMode(FilterMode::Point);
    picture->apply();

    struct Case {
        int width, height;
        float rotation;
        float side;  // in the fade's local units: the camera shows 10 units of the screen's height
    };
    for (Case c : {Case{60, 120, 0, 10}, Case{120, 60, 0, 20}, Case{60, 120, 90, 10}, Case{60, 120, -270, 10},
                   Case{120, 60, 270, 20}, Case{60, 120, 45, 10}}) {
        setScreenSize(c.width, c.height);
        ScreenFade* fade =
            ScreenFade::ShowScreenFade(Mode::FadeIn, Color::white(), picture, c.rotation, 0, 0, nullptr);
        frames(1);
        const Vector3 s = overlayScale(fade);
        EXPECT_NEAR(s.x, c.side, 1e-3f) << c.width << " x " << c.height << " turned " << c.rotation;
        EXPECT_NEAR(s.y, c.side, 1e-3f) << "a square stays square";
        // The overlay stays centred: what overflows on one side overflows on the other.
        auto shot = render_testing::grabScreen();
        if (c.rotation == 0 && c.height > c.width) {
            EXPECT_NEAR(s.x, 10,
                        1e-3f);  // the screen's height (10 units) sets the size; 5 units of width show
            render_testing::expectNear(shot->getPixel32(0, 60), {255, 0, 0, 255}, 1, "left edge");
            render_testing::expectNear(shot->getPixel32(59, 60), {0, 0, 255, 255}, 1, "right edge");
            render_testing::expectNear(shot->getPixel32(29, 60), {255, 0, 0, 255}, 1, "left of the middle");
            render_testing::expectNear(shot->getPixel32(30, 60), {0, 0, 255, 255}, 1, "right of the middle");
        }
        if (c.rotation == 90 || c.rotation == -270) {
            // A quarter turn puts the halves at the bottom and the top.
            render_testing::expectNear(shot->getPixel32(30, 5), {255, 0, 0, 255}, 1, "turned: bottom");
            render_testing::expectNear(shot->getPixel32(30, 114), {0, 0, 255, 255}, 1, "turned: top");
        }
        fade->Release();
        frames(1);
    }
}

}  // namespace
