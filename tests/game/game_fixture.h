#pragma once
// The game scene "Ball" running in the engine's real frame loop, brought up the way main brings it up: input,
// a preferences store in a temporary folder, the null render device, the null audio device on a clock that
// moves with the frames, the UI system and the registered scenes. Buttons are pressed through the pointer
// path (a click at the button's centre on screen), keys through the input queue.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "game/GameState.h"
#include "tests/support/test_support.h"

class gameScript;
class SoundManager;
class tileScript;

namespace engine {
class AudioSystem;
class RenderSystem;
class UiSystem;
}  // namespace engine

namespace game_testing {

inline constexpr double kDt = 1.0 / 60.0;

// The helpers are public so that tables of cases can drive the game through them.
class GameTest : public testing_support::EngineTest {
  public:
    GameTest();
    // drawsPixels: the frames are drawn by headless OpenGL (the null device where the machine has none).
    explicit GameTest(bool drawsPixels);
    ~GameTest() override;

    // A new engine on the same preferences file, as when the game is started again.
    void restart();

    // Frames of the real loop; the audio clock moves with the frame time.
    void frames(int n, double dt = kDt);
    void frame(double dt = kDt) { frames(1, dt); }
    void runFor(double seconds, double dt = kDt);
    // Runs frames until the condition holds (checked after each frame); false when it did not within the
    // time.
    bool runUntil(const std::function<bool()>& condition, double maxSeconds, double dt = kDt);

    engine::Random& rng() { return engine_->random(); }
    gameScript& game() const;
    SoundManager& sounds() const;
    GameState state() const;
    // An object of the loaded scenes by name, active or not (the engine's own lookup sees active ones only).
    static engine::SceneObject* object(std::string_view name);
    // The object exists and is active in the hierarchy.
    static bool shown(std::string_view name);
    // The ball of the current run, or nullptr.
    static engine::SceneObject* ball();
    // Every path object alive (tiles, and the start plane, which the scene tags "Tile" too).
    static std::vector<engine::SceneObject*> pathObjects();

    // A click at the centre of the named button, then one frame. Fails when the button is not on screen or
    // something above it would take the click.
    ::testing::AssertionResult click(std::string_view buttonName);
    void pressEscape();  // the back key, then one frame
    void tapSpace();     // a tap by the space key, then one frame
    // A tap by the pointer on a spot of the screen that holds no button (the middle, during a run).
    void tapPointer();

    // Runs the fade-in to its end.
    void finishFade();
    // From the menu after the fade: PLAY.
    void startRun();
    // Runs until the run has ended (the ball left alone rolls off the start plane within a few seconds).
    void waitForGameOver(double maxSeconds = 10);
    // A run on a path that goes straight along +z from the first tile, without gems (every draw is 50), with
    // the ball steered onto it by one tap: it lasts as long as the test likes.
    void startStraightRun();
    // Rolls the ball (already on its way along -x) to x = -2, the line of the first tile, and turns it there.
    void turnOntoFirstTile();

    // Loads the scene "Ball" again, with a change made to it after it is built and before its components
    // wake up, as if the scene had been authored that way.
    void reloadBallWith(const std::function<void()>& change);

    // The gem template of the tile's list (0 purple, 1 blue, 2 red, 3 yellow, 4 green).
    engine::SceneObject& gemTemplate(int index) const;
    // A copy of a gem template at a position, with its colour Tag replaced.
    engine::SceneObject& spawnGem(int tag, engine::Vector3 position) const;
    // A body that is not the ball unless named "Sphere": a kinematic sphere of the ball's size.
    static engine::SceneObject& probe(const std::string& name, engine::Vector3 position);
    // The sparkle copies alive in the scene.
    static std::vector<engine::SceneObject*> sparkles();

    std::string dataDir;
    std::string prefsPath;
    double audioClock = 0;
    std::unique_ptr<engine::RenderSystem> render;
    std::unique_ptr<engine::AudioSystem> audio;
    std::unique_ptr<engine::UiSystem> ui;

  private:
    void boot();
    void shutDown();
    bool drawsPixels_ = false;
};

// Vectors and colours compared with a tolerance.
::testing::AssertionResult near(engine::Vector3 actual, engine::Vector3 expected, float tolerance = 1e-4f);
::testing::AssertionResult near(engine::Color actual, engine::Color expected, float tolerance = 1e-4f);

}  // namespace game_testing
