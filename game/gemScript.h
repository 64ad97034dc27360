#pragma once
// A gem: rolling through it plays the gem sound, gives 5 points and one gem of its colour, and leaves a
// sparkle behind.
#include <cstdint>

#include "app/ManagerBase.h"
#include "engine/core/object.h"

namespace engine {
class ParticleSystem;
}
class gameScript;

class gemScript : public ManagerBase {
    ENGINE_COMPONENT(gemScript)
  private:
    engine::Ref<gameScript> gameScriptReference;

  public:
    engine::Ref<engine::ParticleSystem> sparkle;
    int32_t Tag = 0;  // 1 purple, 2 blue, 3 red, 4 yellow, 5 green

    void start() override;
    void onTriggerEnter(engine::Collider& other) override;
};
