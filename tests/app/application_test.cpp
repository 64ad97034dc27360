// The application root: one instance, the library object, the language line, the splash delay, and the
// native-host messages.
#include <gtest/gtest.h>

#include "app/ApplicationScene.h"
#include "app/DontDestroy.h"
#include "app/NativeDelegate.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/application.h"
#include "engine/services/tween.h"
#include "scenes/Scenes.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Runs the application root through the real scene loads: the cold start, a second root, messages
// from the native host, and objects kept across loads. The fixture registers the game's scenes
// plus two small ones, and each test picks its starting scene. loadSceneNow takes effect at once,
// while loadScene and postMessage need a frame before their result can be checked. CountingApp
// counts its calls in static members, so they can still be read after the object is gone.
class CountingApp : public ApplicationScene {
    ENGINE_COMPONENT(CountingApp)
  public:
    static inline int foreground = 0, background = 0;
    void OnApplicationWillEnterForeground() override { ++foreground; }
    void OnApplicationDidEnterBackground() override { ++background; }
};

// Counting holds a root whose calls can be counted; SecondRoot holds another ApplicationScene,
// meant to be loaded on top of a living one.
class ApplicationTest : public testing_support::EngineTest {
  protected:
    ApplicationTest() {
        PhysicsWorld::install(*engine_);  // the splash scene goes on to the game's
        scenes::registerAll(*engine_);
        engine_->registerScene("Counting",
                               [](Scene&) { SceneObject::create("Root")->addComponent<CountingApp>(); });
        engine_->registerScene(
            "SecondRoot", [](Scene&) { SceneObject::create("Again")->addComponent<ApplicationScene>(); });
    }
    // Goes over all objects and counts the matching names. A find by name would return one object
    // and hide a duplicate.
    int libraries() {
        int n = 0;
        forEachSceneObject([&](SceneObject& o) { n += o.name() == BaseApplication::LIBRARY_OBJECT_NAME; });
        return n;
    }
};

}  // namespace

TEST_F(ApplicationTest, ColdStartLogsTheLanguageOnceAndLoadsBallAfterTheSplashDelay) {
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed; otherwise the setting
    // of the machine could decide the language.
    setenv("LANG", "zh_CN.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    engine_->loadSceneNow(scenes::kSplashScene);
    EXPECT_EQ(logSink->count(LogLevel::Info, "当前语言版本：ChineseSimplified"), 1);
    EXPECT_EQ(Application::targetFrameRate(), 60);
    ASSERT_TRUE(BaseApplication::AppInstance());
    EXPECT_TRUE(Tweens::initialised());
    EXPECT_NE(Tweens::instance().get(), nullptr);
    EXPECT_EQ(libraries(), 1);

    const double dt = 1.0 / 60;
    int loadFrame = -1;
    // Notes the frame in which the game scene arrives, as seen by the engine's own frame counter.
    engine_->onSceneLoaded = [&](const std::string& name) {
        if (name == "Ball") loadFrame = static_cast<int>(engine_->time().frameCount);
    };
    // 240 frames are 4 s, enough for the 3 s delay. With the start in frame 1 the load is due at
    // frame 181, and one frame of tolerance absorbs the rounding of the summed 1/60 steps.
    frames(240, dt);
    // start runs in frame 1; the load happens 3 s of game time later, at the end of that frame.
    EXPECT_NEAR(loadFrame, 1 + 180, 1);
    EXPECT_NE(SceneObject::find("GameController"), nullptr);
    EXPECT_EQ(libraries(), 1) << "the library object lives on";
    EXPECT_EQ(SceneObject::find("ApplicationScene"), nullptr) << "the splash root goes with its scene";
    // AppInstance stays readable, but the validity test now says the root is gone.
    EXPECT_FALSE(BaseApplication::AppInstance());
    // Matches the beginning of the line in any language, so a second line would be found even if
    // it named another one.
    EXPECT_EQ(logSink->count("当前语言版本：", false), 1);
}

TEST_F(ApplicationTest, ASecondRootFailsAndMakesNoSecondLibrary) {
    engine_->loadSceneNow(scenes::kSplashScene);
    BaseApplication* first = BaseApplication::AppInstance().get();
    // The load must be additive: the first root has to be alive when the second one starts, and a
    // plain load would remove it.
    engine_->loadSceneNow("SecondRoot", LoadSceneMode::Additive);
    EXPECT_EQ(logSink->count(LogLevel::Exception, "Library: There can be only one instance for Application.",
                             false),
              1);
    // The failed second root must not have taken over the instance.
    EXPECT_EQ(BaseApplication::AppInstance().get(), first);
    EXPECT_EQ(libraries(), 1);
    EXPECT_EQ(logSink->count("当前语言版本：", false), 1);
}

TEST_F(ApplicationTest, NativeMessagesReachTheRootWhileItLives) {
    engine_->loadSceneNow("Counting");
    frames(1);
    engine_->postMessage(BaseApplication::LIBRARY_OBJECT_NAME, "ApplicationDidEnterBackground");
    engine_->postMessage(BaseApplication::LIBRARY_OBJECT_NAME, "ApplicationWillEnterForeground");
    // This message carries an argument and must be accepted without touching either counter.
    engine_->postMessage(BaseApplication::LIBRARY_OBJECT_NAME, "Native_Callback", std::string("anything"));
    frames(1);
    // Nothing resets the static counters, so the exact values rely on this being the only test
    // that loads the Counting scene.
    EXPECT_EQ(CountingApp::background, 1);
    EXPECT_EQ(CountingApp::foreground, 1);
    // Once the root's object is gone the messages do nothing.
    SceneObject::find("Root")->destroy();
    frames(1);
    engine_->postMessage(BaseApplication::LIBRARY_OBJECT_NAME, "ApplicationDidEnterBackground");
    frames(1);
    EXPECT_EQ(CountingApp::background, 1);
    // The library object outlives the root and goes on receiving, so the engine finds a receiver
    // even though nothing is forwarded any more.
    EXPECT_EQ(logSink->count(LogLevel::Warning, "had no receiver", false), 0)
        << "the library object still takes them";
}

TEST_F(ApplicationTest, DontDestroyKeepsItsObjectAcrossLoads) {
    engine_->registerScene("WithKeeper", [](Scene&) {
        SceneObject::create("Keeper")->addComponent<DontDestroy>();
        SceneObject::create("Plain");
    });
    engine_->loadSceneNow("WithKeeper");
    // The load replaces the current scene at the end of the next frame. Plain goes with its scene,
    // which shows that Keeper stays because of its component.
    engine_->loadScene("Ball");
    frames(1);
    EXPECT_NE(SceneObject::find("Keeper"), nullptr);
    EXPECT_EQ(SceneObject::find("Plain"), nullptr);
}

TEST_F(ApplicationTest, PhotoAlbumCallbackWritesItsMessage) {
    engine_->loadSceneNow(scenes::kSplashScene);
    // sendMessage delivers at once, unlike postMessage, so the line can be checked without running
    // a frame.
    engine_->sendMessage("ApplicationScene", "SaveImageToPhotosAlbumCallBack", std::string("saved"));
    EXPECT_EQ(logSink->count(LogLevel::Info, " -- msg: saved"), 1);
}
