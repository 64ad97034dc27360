#pragma once
// The game's content: the splash scene (the application root), the game scene "Ball", the loading scene of
// scene transitions, and the templates of the application's resources.
namespace engine {
class Engine;
}

namespace scenes {

inline constexpr const char* kSplashScene = "Splash";
inline constexpr const char* kGameScene = "Ball";
inline constexpr const char* kLoadingScene = "LoadingScene";

// The layer of screen fades: only the fade camera sees it. Its rig stands this high above the world.
inline constexpr int kFadeLayer = 30;
inline constexpr float kFadeRigHeight = 10000;

// Registers every scene of the game with the engine, and the templates of the resources.
void registerAll(engine::Engine& engine);
// Starts decoding the game scene's sounds in the background, so that building the scene finds them ready
// (the splash scene asks for them while it shows).
void preloadBallSceneSounds();
// The resources alone (the fade template), for tests of the framework without the game.
void registerResources();

}  // namespace scenes
