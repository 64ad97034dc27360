#pragma once
// Keeps the path readable at night. The night tile colour is close to black and the night sky is black, so
// no amount of light on the tiles sets them apart; the sheen (a light that does not depend on a surface's
// colour) grows as the sky darkens and is gone by full day. Sits on the main camera and reads its sky after
// the frame's updates have set it.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"

namespace scenes {

class NightSheen : public engine::Behaviour {
    ENGINE_COMPONENT(NightSheen)
  public:
    // The sheen under a black sky; a sky as bright as daySky or brighter gets none.
    engine::Color night{0.15f, 0.21f, 0.3f, 1};
    float daySky = 0.75f;

    void lateUpdate() override;
    void onDisable() override;

  private:
    engine::Ref<engine::Camera> camera_;
};

}  // namespace scenes
