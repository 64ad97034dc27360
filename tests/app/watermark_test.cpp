// The watermark job, advanced by the application root's after-frame step through the real frame loop.
#include <gtest/gtest.h>

#include "app/BaseApplication.h"
#include "tests/engine/render/render_fixture.h"
#include "util/ToolUtils.h"

using namespace engine;

namespace {

// Runs the watermark job of ToolUtils through real frames on the null renderer. A capture must
// exist first; AppendWatermarkTemplate then shows the template and starts a countdown, which the
// application root advances after each frame. When the job ends, the template is hidden and the
// callback receives the last screenshot. The job and the screenshot are static state of ToolUtils,
// not of the fixture, so the fixture releases the screenshot when it is destroyed.
class TestApplication final : public BaseApplication {
    ENGINE_COMPONENT(TestApplication)
};

class WatermarkTest : public render_testing::RenderTest {
  protected:
    void SetUp() override {
        installNull();
        SceneObject::create("Root")->addComponent<TestApplication>();
        camera = makeCamera({0, 0, -5});
        frames(1);
    }
    ~WatermarkTest() override { ToolUtils::ReleaseLastScreenshot(); }

    SceneObject* makeTemplate(const std::string& name) {
        Ref<SceneObject> t = SceneObject::create(name);
        // Starts hidden, so a template found active later was shown by the job.
        t->setActive(false);
        return t.get();
    }
    Camera* camera = nullptr;
};

TEST_F(WatermarkTest, JobEndsOneStepAfterItsCountdownCrossesZero) {
    struct Case {
        float wait;
        int steps;  // after-frame steps at 60 frames per second until the callback (float countdown)
    };
    SceneObject* mark = makeTemplate("Mark");
    // The job ends on the step after the countdown has gone below zero; reaching zero is not
    // enough. Wait -1 is already below and ends on step 1, while 0 drops below on step 1 and ends
    // on step 2. At 1/60 s a step, 0.51 s is 30.6 steps, so step 31 crosses and step 32 ends it.
    for (Case c : {Case{-1, 1}, Case{0, 2}, Case{0.1f, 8}, Case{0.51f, 32}}) {
        ASSERT_NE(ToolUtils::CaptureScreen(), nullptr);
        int calls = 0, steps = 0;
        Texture2D* got = nullptr;
        ToolUtils::AppendWatermarkTemplate(
            mark,
            [&](Texture2D* t) {
                ++calls;
                got = t;
            },
            c.wait);
        EXPECT_TRUE(mark->activeSelf());
        while (calls == 0 && steps < 100) {
            frames(1);
            ++steps;
            if (calls == 0) {
                EXPECT_TRUE(mark->activeSelf()) << "shown while the job runs";
            }
        }
        EXPECT_EQ(steps, c.steps) << "wait " << c.wait;
        EXPECT_FALSE(mark->activeSelf());
        EXPECT_EQ(got, ToolUtils::GetLastScreenshotTexture());
        // Further frames show that a finished job does not call back again.
        frames(3);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(WatermarkTest, TimeScaleZeroHoldsTheTemplate) {
    SceneObject* mark = makeTemplate("Mark");
    ToolUtils::CaptureScreen();
    int calls = 0;
    ToolUtils::AppendWatermarkTemplate(mark, [&](Texture2D*) { ++calls; });
    Time::setTimeScale(0);
    // A whole second of frames passes with no scaled time, so the countdown stands still. The 10
    // frames after the scale is restored are enough to finish it.
    frames(60);
    EXPECT_TRUE(mark->activeSelf());
    EXPECT_EQ(calls, 0);
    Time::setTimeScale(1);
    frames(10);
    EXPECT_FALSE(mark->activeSelf());
    EXPECT_EQ(calls, 1);
}

TEST_F(WatermarkTest, SecondStartInOneFrameReplacesTheFirst) {
    SceneObject* first = makeTemplate("First");
    SceneObject* second = makeTemplate("Second");
    ToolUtils::CaptureScreen();
    int firstCalls = 0, secondCalls = 0;
    ToolUtils::AppendWatermarkTemplate(first, [&](Texture2D*) { ++firstCalls; });
    ToolUtils::AppendWatermarkTemplate(second, [&](Texture2D*) { ++secondCalls; });
    // Checked before any frame runs: the second start itself hides the first template, and the
    // first callback is dropped, not called early.
    EXPECT_FALSE(first->activeSelf());
    EXPECT_TRUE(second->activeSelf());
    frames(20);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_FALSE(second->activeSelf());
}

TEST_F(WatermarkTest, WithoutACaptureTheJobEndsWithTheErrorAndNoCallback) {
    SceneObject* shown = makeTemplate("Shown");
    SceneObject* next = makeTemplate("Next");
    ToolUtils::CaptureScreen();
    int calls = 0;
    ToolUtils::AppendWatermarkTemplate(
        shown, [&](Texture2D*) { ++calls; }, 1.0f);
    // Two frames use only about 0.03 s of the 1 s wait, so the first job is still running when the
    // screenshot is released.
    frames(2);
    ToolUtils::ReleaseLastScreenshot();
    ToolUtils::AppendWatermarkTemplate(next, [&](Texture2D*) { ++calls; });
    EXPECT_EQ(logSink->count(LogLevel::Error, "Please use CaptureScreen before call me!"), 1);
    EXPECT_FALSE(shown->activeSelf()) << "the running job's template is hidden";
    EXPECT_FALSE(next->activeSelf());
    // 90 frames are 1.5 s, longer than the first job's wait, so a job left running would have
    // called back by now.
    frames(90);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(ToolUtils::s_watermarkInfo.NeedAppendWatermark);
    EXPECT_THROW(ToolUtils::AppendWatermarkTemplate(nullptr, nullptr), std::invalid_argument);
}

TEST_F(WatermarkTest, CallbackGetsTheCaptureMadeWhileTheTemplateWasShown) {
    SceneObject* mark = makeTemplate("Mark");
    ToolUtils::CaptureScreen(true);
    Texture2D* got = nullptr;
    ToolUtils::AppendWatermarkTemplate(
        mark, [&](Texture2D* t) { got = t; }, 0.05f);
    // One frame leaves about 0.03 s of the 0.05 s wait, so the clip below is made while the job is
    // running.
    frames(1);
    ASSERT_NE(ToolUtils::ClipCaptureScreenTexture(0, 0, 10, 10), nullptr);  // a new texture, while shown
    Texture2D* clip = ToolUtils::GetLastScreenshotTexture();
    frames(10);
    // The texture is looked up when the job ends, not when it starts: the 10-pixel-wide clip
    // arrives, not the earlier full capture.
    EXPECT_EQ(got, clip);
    EXPECT_EQ(got->width(), 10);
}

}  // namespace
