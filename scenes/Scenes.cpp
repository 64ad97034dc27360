/*
 * Registers the scenes' build functions with the engine under their names, followed by the
 * resource templates.
 */
#include "scenes/Scenes.h"

#include "engine/core/engine.h"

namespace scenes {

// Scenes.h does not declare these builders, so a changed signature has to be changed here too.
void buildSplashScene(engine::Scene& scene);
void buildBallScene(engine::Scene& scene);
void buildLoadingScene(engine::Scene& scene);
void registerFadeTemplate();

void registerResources() {
    registerFadeTemplate();
}

void registerAll(engine::Engine& engine) {
    engine.registerScene(kSplashScene, buildSplashScene);
    engine.registerScene(kGameScene, buildBallScene);
    engine.registerScene(kLoadingScene, buildLoadingScene);
    registerResources();
}

}  // namespace scenes
