#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"

namespace engine {

Component::Component(const Component& other)
    : Object(other), enabled_(other.enabled_), isBehaviour_(other.isBehaviour_) {}

Transform& Component::transform() const {
    return owner_->transform();
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    updateActivity();
}

void Component::updateActivity() {
    bool objectActive = alive() && owner_ && !owner_->isTemplate() && owner_->activeInHierarchy();
    bool now = objectActive && enabled_;
    activeAndEnabled_ = now;
    if (!awoken_) {
        // A component on an inactive object wakes when the object first becomes active.
        if (objectActive && Engine::instance()) Engine::get().awakeComponent(*this);
        return;
    }
    if (now && !enableNotified_) {
        enableNotified_ = true;
        onEnable();
    } else if (!now && enableNotified_) {
        enableNotified_ = false;
        onDisable();
    }
}

void Component::destroy() {
    if (isDestroyed()) return;
    markDead();
    activeAndEnabled_ = false;
    if (owner_ && !owner_->isTemplate() && Engine::instance()) Engine::get().queueDestroy(*this);
}

void Behaviour::invoke(std::string name, float delaySeconds) {
    Engine::get().invoke(*this, std::move(name), delaySeconds);
}

void Behaviour::setFrameHooksPaused(bool paused) {
    if (framePaused_ == paused) return;
    framePaused_ = paused;
    // Pausing takes effect in the walks (which drop the behaviour as they pass it); resuming puts it back.
    if (!paused && Engine::instance()) Engine::get().relist(*this);
}

void Behaviour::startRoutine(Routine routine) {
    Engine::get().startRoutine(*this, std::move(routine));
}

}  // namespace engine
