#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "scenes/Scenes.h"

namespace scenes {

// The game scene. Its controller, panels and templates come with the game itself; until then the scene
// holds the controller's object so that the start-up sequence has somewhere to arrive.
void buildBallScene(engine::Scene&) { engine::SceneObject::create("GameController"); }

}  // namespace scenes
