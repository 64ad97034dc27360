#pragma once
// Spins a gem about the vertical axis, one step per frame.
#include "engine/core/component.h"

class gemRotate : public engine::Behaviour {
    ENGINE_COMPONENT(gemRotate)
  private:
    float speed = 1;  // degrees per frame
    float angle = 0;

  public:
    void update() override;
    float currentAngle() const { return angle; }
};
