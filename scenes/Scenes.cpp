#include "scenes/Scenes.h"

#include "engine/core/engine.h"

namespace scenes {

void buildSplashScene(engine::Scene& scene);
void buildBallScene(engine::Scene& scene);

void registerAll(engine::Engine& engine) {
    engine.registerScene(kSplashScene, buildSplashScene);
    engine.registerScene(kGameScene, buildBallScene);
}

}  // namespace scenes
