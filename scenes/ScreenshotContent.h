#pragma once
// The screenshot's content in the game scene: the watermark in front of the main camera and the camera
// button of the game-over panel, wired to a gameScreenshot on the controller's object.
#include "engine/core/scene_object.h"

class gameScript;

namespace scenes {

inline constexpr const char* kWatermarkName = "Watermark";
inline constexpr const char* kCameraButtonName = "CameraButton";

void addScreenshotContent(engine::SceneObject& mainCamera, engine::SceneObject& gameOverPanel,
                          gameScript& game);

}  // namespace scenes
