#include "app/ApplicationScene.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "scenes/Scenes.h"

namespace scenes {

void buildSplashScene(engine::Scene&) {
    auto root = engine::SceneObject::create("ApplicationScene");
    root->addComponent<ApplicationScene>();
}

}  // namespace scenes
