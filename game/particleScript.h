#pragma once
// On the sparkle template: every copy removes itself one second after it appeared.
#include "engine/core/component.h"

class particleScript : public engine::Behaviour {
    ENGINE_COMPONENT(particleScript)
  public:
    void start() override;
};
