#pragma once
// Keeps the watermark job going once the application root is gone. The root runs ToolUtils::LateUpdate
// after every frame, but it lives in the splash scene, which the game scene replaces; from then on this
// component of the library object (which survives every scene load) runs it in the root's stead.
#include "engine/core/component.h"

class WatermarkPump : public engine::Behaviour {
    ENGINE_COMPONENT(WatermarkPump)
  public:
    void lateUpdate() override;
};
