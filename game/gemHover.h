#pragma once
// Bobs a gem up and down at the height it started at, in world space. The height follows the time, so
// out of view it rests, and is right again from its first frame back in view.
#include "engine/core/component.h"

class gemHover : public engine::Behaviour {
    ENGINE_COMPONENT(gemHover)
  private:
    float startY = 0;
    float hover = 0.1f;
    float speed = 2;

  public:
    void start() override;
    void update() override;
    void onBecameVisible() override { setFrameHooksPaused(false); }
    void onBecameInvisible() override { setFrameHooksPaused(true); }
};
