#pragma once
// Base of the components that play sounds: finds the scene's sound manager on first use and keeps it.
#include "engine/core/component.h"
#include "engine/core/object.h"

class SoundManager;

class ManagerBase : public engine::Behaviour {
  public:
    // The cached sound manager while it lives; otherwise the first of the enabled ones on active objects
    // (looked for again on every access while there is none).
    SoundManager* soundManager();

  protected:
    // The sound manager for a sound about to be played. Without one the sound is skipped: the component
    // says so in one line (the first time only) and goes on.
    SoundManager* soundManagerToPlay(const char* sound);

  private:
    engine::Ref<SoundManager> _soundManager;
    bool missingSoundManagerLogged_ = false;
};
