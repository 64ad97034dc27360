#pragma once
// Screenshots of the game: F12, or the camera button of the game-over panel, shows the watermark (the game's
// name and the run's score) in front of the main camera, captures the frame with it, and when the watermark
// job is over saves the picture into the writable data folder, which shows the library's message.
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"

class gameScript;
namespace engine {
class MeshRenderer;
}

class gameScreenshot : public engine::Behaviour {
    ENGINE_COMPONENT(gameScreenshot)
  public:
    static constexpr float WATERMARK_TIME = 0.1f;
    static constexpr float SCORE_LINE_HEIGHT = 0.55f;  // world units in front of the camera

    engine::Ref<engine::SceneObject> watermark;   // inactive until a screenshot; a child of the main camera
    engine::Ref<engine::MeshRenderer> scoreLine;  // the watermark's quad that shows the score
    engine::Ref<gameScript> game;

    void update() override;
    void TakeScreenshot();

  private:
    void showScore();
};
