// The engine context: every module started from one configuration, reached through the running engine, and
// an engine started, run, stopped and started again in one process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/context/engine_context.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "engine/render/render_system.h"
#include "engine/services/ad_screen.h"
#include "engine/ui/ui_system.h"
#include "main/autoplay.h"
#include "scenes/Scenes.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Counts its updates and notes whether the input saw this frame's tap.
class Counter : public Behaviour {
    ENGINE_COMPONENT(Counter)
  public:
    int updates = 0;
    int taps = 0;
    void update() override {
        ++updates;
        taps += Input::tapDown();
    }
};

class EngineContextTest : public ::testing::Test {
  protected:
    EngineContextTest() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        log::setStderrEnabled(false);
        dataDir = testing_support::makeTempDir();
        Application::configure({dataDir, SWITCHBACK_TEST_ASSET_DIR, true});
        config.drawing = EngineConfig::Drawing::Nothing;
        config.width = 320;
        config.height = 480;
        config.audio.forceNull = true;
        config.seed = 7;
    }
    ~EngineContextTest() override {
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
        log::setStderrEnabled(true);
    }

    // Nothing of an engine is left running.
    static void expectStopped() {
        EXPECT_EQ(Engine::instance(), nullptr);
        EXPECT_EQ(RenderSystem::current(), nullptr);
        EXPECT_EQ(UiSystem::current(), nullptr);
        EXPECT_EQ(AudioSystem::current(), nullptr);
        EXPECT_EQ(ads::AdScreen::current(), nullptr);
        EXPECT_EQ(social::Social::current(), nullptr);
        EXPECT_EQ(PhysicsWorld::current(), nullptr);
    }

    std::string dataDir;
    EngineConfig config;
};

TEST_F(EngineContextTest, StartsRunsStopsAndStartsAgainInOneProcess) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::optional<EngineContext> context(std::in_place, config);
        Engine& engine = context->engine();
        // Each module is the running engine's, reached the one way.
        ASSERT_EQ(Engine::instance(), &engine);
        EXPECT_NE(RenderSystem::current(), nullptr);
        EXPECT_EQ(RenderSystem::current(), context->module<RenderSystem>());
        EXPECT_NE(UiSystem::current(), nullptr);
        EXPECT_NE(AudioSystem::current(), nullptr);
        EXPECT_NE(ads::AdScreen::current(), nullptr);
        EXPECT_NE(social::Social::current(), nullptr);
        ASSERT_NE(PhysicsWorld::current(), nullptr);
        EXPECT_EQ(screenSize().width, 320);
        EXPECT_EQ(screenSize().height, 480);
        EXPECT_TRUE(context->host().headless());

        // The second run finds what the first one stored: the store was closed and opened again.
        EXPECT_EQ(Preferences::getInt("runs"), run);
        Preferences::setInt("runs", run + 1);

        // Behaviours, input and physics run in the frames of each start.
        Counter* counter = SceneObject::create("Counter")->addComponent<Counter>();
        Ref<SceneObject> floor = SceneObject::create("Floor");
        floor->addComponent<BoxCollider>();
        Ref<SceneObject> ball = SceneObject::create("Ball");
        ball->transform().setPosition({0, 3, 0});
        ball->addComponent<SphereCollider>();
        ball->addComponent<RigidBody>();
        Input::tapKey(Key::Space);
        RunOptions options;
        options.seconds = 1;
        RunResult result = runFrames(engine, context->host(), options);
        EXPECT_EQ(result.frames, 60);
        EXPECT_EQ(counter->updates, 60);
        EXPECT_EQ(counter->taps, 1);
        EXPECT_EQ(PhysicsWorld::current()->stats().steps, 50);
        // Fallen onto the floor and resting there (the box's top is at 0.5, the sphere's radius 0.5).
        EXPECT_NEAR(ball->transform().position().y, 1.0f, 0.05f);

        context.reset();
        expectStopped();
        EXPECT_FALSE(Input::getKey(Key::Space));
    }
}

TEST_F(EngineContextTest, TheGameRunsAgainAfterARestartInTheSameProcess) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        EngineContext context(config);
        scenes::registerAll(context.engine());
        context.engine().loadSceneNow(scenes::kGameScene);
        // The autoplay presses PLAY once the menu is up and then steers the ball along the path by taps.
        cli::Autoplay autoplay;
        int framesWithBall = 0;
        RunOptions options;
        options.seconds = 8;
        options.afterFrame = [&] {
            autoplay.afterFrame();
            framesWithBall += SceneObject::find("Sphere") != nullptr;
        };
        runFrames(context.engine(), context.host(), options);
        EXPECT_GE(autoplay.clicks(), 1);
        EXPECT_GE(autoplay.taps(), 1);
        EXPECT_GT(framesWithBall, 60);
        EXPECT_FALSE(SceneObject::findAllWithTag("Tile").empty());
    }
    expectStopped();
}

// A host that cannot start leaves nothing behind, and the next start works.
TEST_F(EngineContextTest, AFailedStartStopsWhatItStartedAndSaysWhy) {
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    struct Case {
        EngineConfig::HostKind host;
        const char* says;
    };
    for (Case c :
         {Case{EngineConfig::HostKind::Web, "no web host"}, Case{EngineConfig::HostKind::Window, ""}}) {
        SCOPED_TRACE(c.says);
        // No display: the window cannot open.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        EngineConfig failing = config;
        failing.host = c.host;
        try {
            EngineContext context(failing);
            ADD_FAILURE() << "started without a display";
        } catch (const EngineStartError& e) {
            const std::string why = e.what();
            EXPECT_FALSE(why.empty());
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
        if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
        expectStopped();
        EngineContext again(config);
        EXPECT_NE(RenderSystem::current(), nullptr);
    }
}

}  // namespace
