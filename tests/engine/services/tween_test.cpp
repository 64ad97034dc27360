// Tweening: float and colour properties over game time with easing, the permanent instance, overwrites.
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/services/tween.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
using TweenTest = testing_support::EngineTest;

// Puts the options together in one expression so that a test can pass them straight to Tweens::to.
// Left out, the property stays an empty string and onComplete an empty std::function.
TweenOptions options(Ease ease, std::string property = "", std::function<void()> done = {}) {
    TweenOptions o;
    o.ease = ease;
    o.property = std::move(property);
    o.onComplete = std::move(done);
    return o;
}
TweenSettings overwrite(bool on) {
    TweenSettings s;
    s.useOverwriteManager = on;
    return s;
}
}  // namespace

TEST_F(TweenTest, AFloatRunsToItsTargetOverGameTimeWithItsCurve) {
    Tweens::init();
    Ref<SceneObject> o = SceneObject::create("o");
    float value = 0;
    bool done = false;
    Tweens::to(
        o, [&] { return value; }, [&](float v) { value = v; }, 10.0f, 1.0f,
        options(Ease::Linear, "", [&] { done = true; }));
    EXPECT_EQ(Tweens::running(), 1);
    EXPECT_EQ(Tweens::instance()->name(), "[Tweens] 1 running");
    // Half of a one-second linear run from 0 to 10 gives 5. One step of 0.01 moves the value by
    // 0.1, so the margin of 0.15 allows for one frame more or less.
    runFor(0.5, 0.01);
    EXPECT_NEAR(value, 5.0f, 0.15f);
    Time::setTimeScale(0);
    runFor(1.0, 0.01);
    EXPECT_NEAR(value, 5.0f, 0.15f) << "paused with the game";
    Time::setTimeScale(1);
    // Half a second was left, so this runs past the end by 0.1 s. The value must stop exactly on
    // the target, which is why the check below has no wide margin.
    runFor(0.6, 0.01);
    EXPECT_FLOAT_EQ(value, 10.0f);
    EXPECT_TRUE(done);
    EXPECT_EQ(Tweens::running(), 0);
    EXPECT_EQ(Tweens::instance()->name(), "[Tweens] 0 running");
    // At half time OutQuad gives 1 - 0.5 * 0.5 = 0.75 and InQuad gives 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(Tweens::evaluate(Ease::OutQuad, 0.5f), 0.75f, 1e-5);
    EXPECT_NEAR(Tweens::evaluate(Ease::InQuad, 0.5f), 0.25f, 1e-5);
}

TEST_F(TweenTest, AColourTweenStopsWhenItsTargetDies) {
    Tweens::init();
    Ref<SceneObject> o = SceneObject::create("fader");
    Color c{0, 0, 0, 1};
    Tweens::to(
        o, [&] { return c; }, [&](Color v) { c = v; }, Color{1, 1, 1, 0}, 1.0f, options(Ease::Linear));
    // After a quarter of the run alpha has gone from 1 to 0.75 and red from 0 to 0.25, so channels
    // can rise and fall in the same tween.
    runFor(0.25, 0.01);
    EXPECT_NEAR(c.a, 0.75f, 0.02f);
    EXPECT_NEAR(c.r, 0.25f, 0.02f);
    o->destroy();
    // Two frames pass before the value is sampled, so the test does not depend on whether the
    // tween stops at once or a frame after the destroy.
    frames(2);
    float frozen = c.a;
    runFor(0.5, 0.01);
    EXPECT_EQ(c.a, frozen);
    EXPECT_EQ(Tweens::running(), 0);
}

TEST_F(TweenTest, WithoutTheOverwriteManagerBothTweensOfAPropertyRun) {
    Tweens::init(overwrite(false));
    Ref<SceneObject> o = SceneObject::create("o");
    float v = 0;
    Tweens::to(
        o, [&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f, options(Ease::OutQuad, "alpha"));
    Tweens::to(
        o, [&] { return v; }, [&](float x) { v = x; }, 2.0f, 1.0f, options(Ease::OutQuad, "alpha"));
    EXPECT_EQ(Tweens::running(), 2);
    // A second init while two tweens are running switches the setting. The next tween on the same
    // object and property then leaves one of the three running.
    Tweens::init(overwrite(true));
    Tweens::to(
        o, [&] { return v; }, [&](float x) { v = x; }, 3.0f, 1.0f, options(Ease::OutQuad, "alpha"));
    EXPECT_EQ(Tweens::running(), 1);
    // The permanent instance survives scene loads.
    engine_->registerScene("next", [](Scene&) {});
    engine_->loadSceneNow("next");
    EXPECT_TRUE(Tweens::instance());
}
