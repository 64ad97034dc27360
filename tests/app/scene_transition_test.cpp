// Scene changes behind a screen fade, through the real frame loop: the two fades, the scene request behind
// the opaque overlay, additive loads, the loading scene and dropped requests.
#include <gtest/gtest.h>

#include "app/ApplicationScene.h"
#include "app/ScreenFade.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "scenes/Scenes.h"
#include "tests/engine/render/render_fixture.h"
#include "util/ToolUtils.h"

using namespace engine;

namespace {

// Steps scene changes through the engine and checks when the old scene goes, when the new one
// comes and what the overlay shows meanwhile. A transition fades in, requests the scene behind the
// opaque overlay, then either fades out or, with releaseScene, waits for HideSceneLoading. Its
// state lives in the one shared ToolUtils object, so only one can run at a time and each test must
// leave it idle. Each small scene creates an object named after itself, which is how loaded()
// recognises it.
class SceneTransitionTest : public render_testing::RenderTest {
  protected:
    void SetUp() override {
        installNull();
        scenes::registerResources();
        for (const char* name : {"A", "B", "C"})
            engine_->registerScene(name, [name](Scene&) { SceneObject::create(std::string("In") + name); });
        engine_->loadSceneNow("A");
    }
    ~SceneTransitionTest() override {
        // The shared object lives for the process; a test's transition must not leak into the next one.
        if (ToolUtils::SharedInstance().IsShowingScene()) ToolUtils::SharedInstance().HideSceneLoading();
    }
    // Null when no overlay exists, which the tests use as a sign that nothing was started or that
    // all has been released.
    static ScreenFade* fade() { return findObjectOfType<ScreenFade>(); }
    // May be called only while a transition has its overlay, since every step of the lookup is
    // used unchecked.
    static float overlayAlpha() {
        ScreenFade* f = fade();
        return f->sceneObject()
            .findChild(ScreenFade::OVERLAY_NAME)
            ->getComponent<MeshRenderer>()
            ->material()
            ->color()
            .a;
    }
    static bool loaded(const std::string& name) { return SceneObject::find("In" + name) != nullptr; }
    // Frames until the transition is over (at most `limit`); the number it took.
    int framesUntilIdle(int limit, double dt = 1.0 / 60.0) {
        // A result equal to the limit can mean that the transition never ended, so callers compare
        // with something smaller or check the state afterwards.
        int n = 0;
        while (ToolUtils::SharedInstance().IsShowingScene() && n < limit) {
            engine_->step(dt);
            ++n;
        }
        return n;
    }
};

TEST_F(SceneTransitionTest, DefaultsAreTwoFadesOfAQuarterSecond) {
    ToolUtils::ShowScene("B");
    ASSERT_NE(fade(), nullptr);
    EXPECT_EQ(fade()->m_fadeTime, 0.25f);
    EXPECT_EQ(fade()->m_waitTime, 0);
    EXPECT_EQ(fade()->m_fadeColor, (Color{0, 0, 0, 1}));
    EXPECT_EQ(fade()->m_texture, nullptr);
    // 0.2 s is inside the first fade of 0.25 s, so the old scene must still be there; another 0.07
    // s passes its end.
    runFor(0.2, 0.01);
    EXPECT_TRUE(loaded("A"));
    EXPECT_GT(overlayAlpha(), 0.5f);
    runFor(0.07, 0.01);  // fade-in over: B replaced A behind the opaque overlay
    EXPECT_FALSE(loaded("A"));
    EXPECT_TRUE(loaded("B"));
    EXPECT_TRUE(ToolUtils::SharedInstance().IsShowingScene());
    EXPECT_EQ(fade()->m_fadeMode, ScreenFade::FadeMode::FadeOut);
    EXPECT_EQ(fade()->m_fadeTime, 0.25f);
    // The second fade is 25 steps of 0.01 s. One or two of them may have run already and the sums
    // are rounded, hence the range from 22 to 28.
    const int n = framesUntilIdle(100, 0.01);
    EXPECT_GE(n, 22);
    EXPECT_LE(n, 28);
    // The transition counts as over a frame before its overlay object is gone.
    frames(1);
    EXPECT_EQ(fade(), nullptr);
}

TEST_F(SceneTransitionTest, TimeZeroEndsWithinAFewFramesAndANewTransitionMayStart) {
    struct Case {
        std::string target;
        bool additive;
        std::vector<std::string> after;
    };
    // The cases build on one another: B replaces A, C is added beside B, and a plain load of A
    // follows. Each one starting at all proves that the transition before it had ended.
    for (const Case& c : {Case{"B", false, {"B"}}, Case{"C", true, {"B", "C"}}, Case{"A", false, {"A"}}}) {
        // Additive ignores releaseScene.
        ToolUtils::ShowScene(c.target, 0, 0, Color{0.2f, 0.2f, 0.2f, 1}, nullptr, 0, c.additive, c.additive);
        frames(1);
        EXPECT_EQ(overlayAlpha(), 1) << c.target;  // opaque from the first frame
        const int n = framesUntilIdle(10);
        EXPECT_LE(n, 3) << c.target;
        EXPECT_FALSE(ToolUtils::SharedInstance().IsShowingScene());
        for (const std::string& s : c.after) EXPECT_TRUE(loaded(s)) << c.target << " leaves " << s;
        frames(1);
        EXPECT_EQ(fade(), nullptr) << "the overlay is released";
    }
}

TEST_F(SceneTransitionTest, ASecondRequestDuringATransitionIsDropped) {
    ToolUtils::ShowScene("B", 0.4f);
    // Five frames are about 0.08 s, so the first fade is still running when the other requests
    // come.
    frames(5);
    ScreenFade* first = fade();
    // Both forms of the call are tried, the one that starts with a time and the one that starts
    // with a colour; neither may replace the overlay or the stored target.
    ToolUtils::ShowScene("C", 0);
    ToolUtils::ShowScene("C", Color::white(), 0);
    EXPECT_EQ(fade(), first);
    EXPECT_EQ(ToolUtils::SharedInstance().ShowSceneTarget(), "B");
    framesUntilIdle(200);
    EXPECT_TRUE(loaded("B"));
    EXPECT_FALSE(loaded("C"));
    int fades = 0;
    forEachSceneObject([&](SceneObject& o) { fades += o.getComponent<ScreenFade>() ? 1 : 0; });
    // At most one and not zero, because the finished overlay can still exist in the frame where
    // the transition ends.
    EXPECT_LE(fades, 1);
}

TEST_F(SceneTransitionTest, ReleaseSceneHoldsTheOpaqueOverlayUntilHideSceneLoading) {
    // A loading scene of the test's own that does nothing.
    engine_->registerScene("LoadingScene", [](Scene&) { SceneObject::create("InLoading"); });
    ToolUtils::ShowScene("B", 0.2f, 0, true);
    // One second is far beyond the 0.2 s asked for, so only the wait for HideSceneLoading can
    // still hold the overlay. This loading scene never calls it and never loads B.
    runFor(1.0);
    EXPECT_NE(SceneObject::find("InLoading"), nullptr);
    EXPECT_FALSE(loaded("A"));
    EXPECT_FALSE(loaded("B"));
    EXPECT_TRUE(ToolUtils::SharedInstance().IsShowingScene());
    EXPECT_EQ(overlayAlpha(), 1);
    EXPECT_EQ(ToolUtils::SharedInstance().ShowSceneTarget(), "B");
    ToolUtils::SharedInstance().HideSceneLoading();  // without an argument: the stored overlay
    EXPECT_EQ(fade()->m_fadeMode, ScreenFade::FadeMode::FadeOut);
    // The 0.2 s are shared by the two fades, so the second takes 0.1 s, or 6 frames of 1/60 s; two
    // more are allowed.
    EXPECT_LE(framesUntilIdle(20), 8);
}

TEST_F(SceneTransitionTest, TheGamesLoadingSceneLoadsTheTargetAndFadesOut) {
    // Brings in the game's own loading scene, which must load the target and hide the overlay
    // without help from the test.
    scenes::registerAll(*engine_);
    ToolUtils::ShowScene("C", 0.1f, 0, true);
    bool sawLoading = false;
    // The limit of 120 frames, 2 s, keeps a transition that never ends from hanging the test.
    for (int i = 0; i < 120 && ToolUtils::SharedInstance().IsShowingScene(); ++i) {
        frames(1);
        // The text exists for only part of the transition, so one sighting in any frame is
        // remembered.
        sawLoading |= SceneObject::find("LoadingText") != nullptr;
    }
    EXPECT_TRUE(sawLoading);
    EXPECT_FALSE(ToolUtils::SharedInstance().IsShowingScene());
    EXPECT_TRUE(loaded("C"));
    EXPECT_EQ(SceneObject::find("LoadingText"), nullptr);
}

TEST_F(SceneTransitionTest, PicturesComeFromTheResourcesOrTheCallDoesNothing) {
    auto picture = Texture2D::create(8, 8);
    Resources::add("UI/Loading", picture);
    // An unknown picture stops the whole call: no fade starts and the scene is not changed.
    ToolUtils::ShowScene("B", "UI/Missing");
    EXPECT_FALSE(ToolUtils::SharedInstance().IsShowingScene());
    EXPECT_EQ(fade(), nullptr);
    ToolUtils::ShowScene("B", "UI/Loading", 0);
    ASSERT_NE(fade(), nullptr);
    EXPECT_EQ(fade()->m_texture, picture);
    // With a picture the overlay colour is white and not the black used by default.
    EXPECT_EQ(fade()->m_fadeColor, Color::white());
    framesUntilIdle(10);
    EXPECT_TRUE(loaded("B"));
}

}  // namespace

namespace {

// Kept apart from the fixture above so that its scenes are not loaded first; the test registers
// its own Ball and Splash.
class SplashFadeTest : public render_testing::RenderTest {};

TEST_F(SplashFadeTest, WithTheOptionTheSplashGoesToTheGameBehindAFade) {
    installNull();
    scenes::registerResources();
    engine_->registerScene("Ball", [](Scene&) { SceneObject::create("InBall"); });
    engine_->registerScene("Splash",
                           [](Scene&) { SceneObject::create("Root")->addComponent<ApplicationScene>(); });
    // The option is static and is set before the splash scene loads. It is cleared at the end,
    // since it would otherwise carry over to later tests in the same process.
    ApplicationScene::s_fadeToFirstScene = true;
    engine_->loadSceneNow("Splash");
    // 2.9 s is just short of the 3 s splash delay, and the next 0.2 s goes just past it.
    runFor(2.9);
    EXPECT_EQ(findObjectOfType<ScreenFade>(), nullptr);
    runFor(0.2);
    ASSERT_NE(findObjectOfType<ScreenFade>(), nullptr) << "the fade starts when the splash time is up";
    EXPECT_EQ(SceneObject::find("InBall"), nullptr) << "the game waits behind the fade-in";
    // Half of the fade time is the fade-in, after which the game replaces the splash; the extra
    // 0.1 s is slack. The other half, waited for below, is the fade-out.
    runFor(ApplicationScene::FIRST_SCENE_FADE_TIME * 0.5f + 0.1f);
    EXPECT_NE(SceneObject::find("InBall"), nullptr);
    // The library object has to outlive the splash scene on this path as well.
    EXPECT_NE(SceneObject::find(BaseApplication::LIBRARY_OBJECT_NAME), nullptr);
    runFor(ApplicationScene::FIRST_SCENE_FADE_TIME * 0.5f + 0.1f);
    EXPECT_FALSE(ToolUtils::SharedInstance().IsShowingScene());
    ApplicationScene::s_fadeToFirstScene = false;
}

}  // namespace
