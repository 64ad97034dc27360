#include "app/ManagerBase.h"

#include "app/SoundManager.h"
#include "engine/core/scene_object.h"

SoundManager* ManagerBase::soundManager() {
    if (_soundManager) return _soundManager.get();
    _soundManager = engine::Ref<SoundManager>(engine::findObjectOfType<SoundManager>());
    return _soundManager.get();
}
