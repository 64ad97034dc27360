#pragma once
// Turns its object steadily about the world's vertical axis through the origin.
#include "engine/core/component.h"

class Orbit : public engine::Behaviour {
    ENGINE_COMPONENT(Orbit)
  public:
    float degreesPerSecond = 10;
    void update() override;
};
