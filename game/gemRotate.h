#pragma once
// Spins a gem about the vertical axis, one step per frame. Out of view it rests, and catches up on the
// frames it missed when it comes back into view.
#include <cstdint>

#include "engine/core/component.h"

class gemRotate : public engine::Behaviour {
    ENGINE_COMPONENT(gemRotate)
  private:
    float speed = 1;  // degrees per frame
    float angle = 0;
    int64_t restingSince = -1;  // the last frame it turned in before it went out of view

  public:
    void update() override;
    void onBecameVisible() override;
    void onBecameInvisible() override;
    float currentAngle() const { return angle; }
};
