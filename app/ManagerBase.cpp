#include "app/ManagerBase.h"

#include "app/SoundManager.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

SoundManager* ManagerBase::soundManager() {
    if (_soundManager) return _soundManager.get();
    // Sound managers keep a list of themselves: every tile asks once, and a walk of a long path per tile
    // would cost more than the rest of its frame.
    for (SoundManager* s : SoundManager::active())
        if (s->alive() && s->isActiveAndEnabled()) {  // one destroyed this frame leaves at its end
            _soundManager = engine::Ref<SoundManager>(s);
            break;
        }
    return _soundManager.get();
}

SoundManager* ManagerBase::soundManagerToPlay(const char* sound) {
    SoundManager* s = soundManager();
    if (!s && !missingSoundManagerLogged_) {
        missingSoundManagerLogged_ = true;
        engine::log::warning(std::string(typeName()) + " on " + sceneObject().name() +
                                 ": no active SoundManager in the scene; skipping the " + sound + " sound",
                             this);
    }
    return s;
}
