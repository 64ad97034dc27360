#pragma once
// The main camera follows the ball in the horizontal plane, keeping its height and its offset.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"

namespace engine {
class SceneObject;
}

class cameraScript : public engine::Behaviour {
    ENGINE_COMPONENT(cameraScript)
  public:
    engine::Ref<engine::Transform> target;

  private:
    engine::Vector3 oldPosition{0, 0, 0};

  public:
    void setup(engine::SceneObject& ball);
    void lateUpdate() override;
};
