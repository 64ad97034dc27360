#pragma once
// A sun that swings up and down once per cycle, dimming and brightening its light.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Light;
}

class DemoTimeOfDay : public engine::Behaviour {
    ENGINE_COMPONENT(DemoTimeOfDay)
  public:
    engine::Ref<engine::Light> lightSource;
    float minAngle = -15;
    float cycleDuration = 10;

  private:
    float maxAngle = 50;
    float yAngle = 60;
    float maxIntensity = 1;

  public:
    void start() override;
    void update() override;
    void remapReferences(const engine::ObjectMap& map) override { lightSource.remap(map); }
};
