/*
 * Turns the brightness of the camera's background colour into a sheen in the global render
 * settings, which is why disabling the component has to set it back to black.
 */
#include "scenes/NightSheen.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"

namespace scenes {

void NightSheen::lateUpdate() {
    if (!camera_) camera_ = engine::Ref<engine::Camera>(sceneObject().getComponent<engine::Camera>());
    if (!camera_ || daySky <= 0) return;
    engine::Camera* camera = camera_.get();
    engine::Color sky = camera->backgroundColor();
    float brightness = std::max({sky.r, sky.g, sky.b});
    // With daySky at 0.75, a brightest channel of 0.3 gives 1 - 0.4 = 0.6 of the night sheen.
    float dark = std::clamp(1 - brightness / daySky, 0.0f, 1.0f);
    engine::RenderSettings::setSheen({night.r * dark, night.g * dark, night.b * dark, 1});
}

void NightSheen::onDisable() {
    engine::RenderSettings::setSheen(engine::Color::black());
}

}  // namespace scenes
