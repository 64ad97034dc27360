#pragma once
// The game's content: the splash scene (the application root) and the game scene "Ball".
namespace engine {
class Engine;
}

namespace scenes {

inline constexpr const char* kSplashScene = "Splash";
inline constexpr const char* kGameScene = "Ball";

// Registers every scene of the game with the engine.
void registerAll(engine::Engine& engine);

}  // namespace scenes
