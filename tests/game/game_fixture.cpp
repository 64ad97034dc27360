/*
 * Brings up an engine, its subsystems and the game scene for a test, then drives them a frame at a
 * time. Construction and restart both go through boot, and shutDown releases the subsystems before
 * the engine they were installed on. Waits, taps and clicks all end in frames, which moves the
 * audio clock and steps the engine together, so game time passes only when a test asks for it.
 * Objects are looked up afresh by name, tag or component instead of being kept, so a scene reload
 * or restart leaves no stale pointer here.
 */
#include "tests/game/game_fixture.h"

#include <cmath>
#include <filesystem>
#include <sstream>

#include "app/SoundManager.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "engine/render/render_system.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"  // before button.h, which needs the full type
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "game/gameScript.h"
#include "game/gemScript.h"
#include "game/particleScript.h"
#include "game/tileScript.h"
#include "scenes/Scenes.h"

namespace scenes {
// The builder that registerAll registers under the name "Ball".
void buildBallScene(engine::Scene& scene);
}  // namespace scenes

namespace game_testing {

namespace {
constexpr int kScreenWidth = 540, kScreenHeight = 960;
}

GameTest::GameTest() : GameTest(false) {}

GameTest::GameTest(bool drawsPixels) : drawsPixels_(drawsPixels) {
    dataDir = testing_support::makeTempDir();
    prefsPath = dataDir + "/preferences.db";
    boot();
}

GameTest::~GameTest() {
    // Closes the preferences store before its folder is deleted.
    shutDown();
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(dataDir, ec);
}

void GameTest::boot() {
    engine::Application::configure({dataDir, SWITCHBACK_TEST_ASSET_DIR, false});
    engine::Application::setScreen(kScreenWidth, kScreenHeight, 160);
    // A fixed seed makes unscripted draws repeat from test to test, and again after a restart.
    engine_->random().setSeed(12345);
    engine::Input::reset();
    engine::Input::install(*engine_);
    engine::Preferences::open(prefsPath);
    render = engine::RenderSystem::install(
        *engine_, drawsPixels_ ? engine::RenderConfig::headless(kScreenWidth, kScreenHeight)
                               : engine::RenderConfig::null(kScreenWidth, kScreenHeight));
    engine::AudioOptions options;
    options.forceNull = true;
    // dataPath is read here, so configure has to come first.
    options.assetFolder = engine::Application::dataPath();
    // Reads the member at each call, so the audio device sees the time that frames has reached. A
    // restart does not set it back to zero.
    options.clock = [this] { return audioClock; };
    audio = engine::AudioSystem::install(*engine_, options);
    ui = engine::UiSystem::install(*engine_);
    engine::PhysicsWorld::install(*engine_);
    scenes::registerAll(*engine_);
    engine_->loadSceneNow(scenes::kGameScene);
}

// The engine goes after the systems installed on it, and the store closes last, so it is still
// open while the scene's components are torn down.
void GameTest::shutDown() {
    ui.reset();
    audio.reset();
    render.reset();
    engine_.reset();
    engine::Preferences::close();
}

void GameTest::restart() {
    shutDown();
    engine_ = std::make_unique<engine::Engine>();
    boot();
}

void GameTest::frames(int n, double dt) {
    for (int i = 0; i < n; ++i) {
        // The clock moves before the step, so audio work in a frame sees the time at that frame's
        // end.
        audioClock += dt;
        engine_->step(dt);
    }
}

void GameTest::runFor(double seconds, double dt) {
    // The 1e-9 absorbs rounding in the summed t: one second at 1/60 is 60 frames, even if the sum
    // lands a hair below 1.
    for (double t = 0; t + 1e-9 < seconds; t += dt) frame(dt);
}

bool GameTest::runUntil(const std::function<bool()>& condition, double maxSeconds, double dt) {
    for (double t = 0; t + 1e-9 < maxSeconds; t += dt) {
        // The frame comes before the check, so at least one runs even when the condition already
        // holds; a limit of 0 runs none and returns false.
        frame(dt);
        if (condition()) return true;
    }
    return false;
}

gameScript& GameTest::game() const {
    engine::SceneObject* o = object("GameController");
    if (!o || !o->getComponent<gameScript>()) throw std::logic_error("no game controller in the scene");
    return *o->getComponent<gameScript>();
}

SoundManager& GameTest::sounds() const {
    engine::SceneObject* o = object("GameController");
    if (!o || !o->getComponent<SoundManager>()) throw std::logic_error("no sound manager in the scene");
    return *o->getComponent<SoundManager>();
}

GameState GameTest::state() const {
    return game().gameState;
}

engine::SceneObject* GameTest::object(std::string_view name) {
    engine::SceneObject* found = nullptr;
    engine::forEachSceneObject([&](engine::SceneObject& o) {
        // The first living match wins; objects already destroyed are passed over.
        if (!found && o.alive() && o.name() == name) found = &o;
    });
    return found;
}

bool GameTest::shown(std::string_view name) {
    engine::SceneObject* o = object(name);
    return o && o->activeInHierarchy();
}

engine::SceneObject* GameTest::ball() {
    return engine::SceneObject::find("Sphere");
}

std::vector<engine::SceneObject*> GameTest::pathObjects() {
    std::vector<engine::SceneObject*> out;
    for (engine::SceneObject* o : engine::SceneObject::findAllWithTag("Tile"))
        if (o->alive()) out.push_back(o);
    return out;
}

::testing::AssertionResult GameTest::click(std::string_view buttonName) {
    engine::SceneObject* o = object(buttonName);
    if (!o) return ::testing::AssertionFailure() << "no object named " << buttonName;
    if (!o->activeInHierarchy()) return ::testing::AssertionFailure() << buttonName << " is not on screen";
    auto rect = engine::screenRect(*o);
    if (!rect) return ::testing::AssertionFailure() << buttonName << " is not under a canvas";
    engine::Vector2 at = rect->center();
    // Asks the UI which button this point hits, so a covered button fails here and the click is
    // not sent to whatever lies above it.
    engine::Button* target = engine::UiSystem::buttonAt(at);
    if (target != o->getComponent<engine::Button>()) {
        return ::testing::AssertionFailure()
               << "a click on " << buttonName << " would reach "
               << (target ? target->sceneObject().name() : std::string("nothing"));
    }
    engine::Input::click(at);
    frame();
    return ::testing::AssertionSuccess();
}

void GameTest::pressEscape() {
    engine::Input::tapKey(engine::Key::Escape);
    frame();
}

void GameTest::tapSpace() {
    engine::Input::tapKey(engine::Key::Space);
    frame();
}

void GameTest::tapPointer() {
    engine::Input::click({kScreenWidth * 0.5f, kScreenHeight * 0.5f});
    frame();
}

void GameTest::finishFade() {
    // A failed ASSERT leaves only this function; the caller carries on, so later steps may report
    // failures of their own.
    ASSERT_TRUE(runUntil([&] { return state() != GameState::fadeblackout; }, 5)) << "the fade-in did not end";
    ASSERT_EQ(state(), GameState::menu);
}

void GameTest::startRun() {
    if (state() == GameState::fadeblackout) finishFade();
    ASSERT_TRUE(click("PlayButton"));
    ASSERT_EQ(state(), GameState::game);
    ASSERT_NE(ball(), nullptr);
}

void GameTest::waitForGameOver(double maxSeconds) {
    ASSERT_TRUE(runUntil([&] { return state() == GameState::over; }, maxSeconds)) << "the run did not end";
}

void GameTest::startStraightRun() {
    if (state() == GameState::fadeblackout) finishFade();
    // Drops draws a test queued earlier, which would otherwise be used before the 50s.
    engine_->random().clearScript();
    // Queued before PLAY so the run's first draws already use them. A tile takes one draw for
    // direction and one for its gem, so 2000 last about a thousand tiles.
    for (int i = 0; i < 2000; ++i) engine_->random().script({50});
    startRun();
    turnOntoFirstTile();
}

void GameTest::turnOntoFirstTile() {
    // Stops just short of -2 because tapSpace runs one more frame, in which the ball still moves;
    // the check below accepts -2.06 to -1.94.
    ASSERT_TRUE(runUntil([] { return ball() && ball()->transform().position().x <= -1.98f; }, 3));
    tapSpace();
    ASSERT_NEAR(ball()->transform().position().x, -2.0f, 0.06f);
}

void GameTest::reloadBallWith(const std::function<void()>& change) {
    // The builder holds its own copy of change, since it can run after this call returns: later
    // loads of the scene on this engine apply the change again. A restart registers the plain
    // scenes anew.
    engine_->registerScene(scenes::kGameScene, [change](engine::Scene& scene) {
        scenes::buildBallScene(scene);
        change();
    });
    engine_->loadSceneNow(scenes::kGameScene);
}

engine::SceneObject& GameTest::gemTemplate(int index) const {
    // Goes from the controller's tile template to its gem list; at throws on an index outside the
    // list.
    return *game().tile->getComponent<tileScript>()->gem.at(index);
}

engine::SceneObject& GameTest::spawnGem(int tag, engine::Vector3 position) const {
    // Always copies template 0, so mesh, colour and sparkle stay that gem's whatever the tag. Tags
    // run one above the list index: template 2, the red gem, carries Tag 3.
    engine::Ref<engine::SceneObject> gem =
        engine::instantiate(gemTemplate(0), position, engine::Quaternion::identity());
    gem->getComponent<gemScript>()->Tag = tag;
    return *gem;
}

engine::SceneObject& GameTest::probe(const std::string& name, engine::Vector3 position) {
    engine::Ref<engine::SceneObject> o = engine::SceneObject::create(name);
    o->transform().setPosition(position);
    auto* body = o->addComponent<engine::RigidBody>();
    // Kinematic, so gravity and contacts do not move the probe from where the test puts it.
    body->setIsKinematic(true);
    o->addComponent<engine::SphereCollider>()->setRadius(0.25f);
    return *o;
}

std::vector<engine::SceneObject*> GameTest::sparkles() {
    std::vector<engine::SceneObject*> out;
    engine::forEachSceneObject([&](engine::SceneObject& o) {
        if (o.alive() && o.getComponent<particleScript>()) out.push_back(&o);
    });
    return out;
}

::testing::AssertionResult near(engine::Vector3 a, engine::Vector3 e, float tol) {
    // Each axis is compared by itself, not the distance: with a tolerance of 0.1, being 0.1 off on
    // all three still passes. The bound is inclusive, so 0 asks for exact equality, and a NaN
    // fails.
    if (std::fabs(a.x - e.x) <= tol && std::fabs(a.y - e.y) <= tol && std::fabs(a.z - e.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within "
                                         << tol << " of (" << e.x << ", " << e.y << ", " << e.z << ")";
}

::testing::AssertionResult near(engine::Color a, engine::Color e, float tol) {
    if (std::fabs(a.r - e.r) <= tol && std::fabs(a.g - e.g) <= tol && std::fabs(a.b - e.b) <= tol &&
        std::fabs(a.a - e.a) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour (" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") is not within " << tol
           << " of (" << e.r << ", " << e.g << ", " << e.b << ", " << e.a << ")";
}

}  // namespace game_testing
