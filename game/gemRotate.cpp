#include "game/gemRotate.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/core/transform.h"

void gemRotate::update() {
    angle = std::fmod(angle + speed, 360.0f);
    transform().setLocalRotation(engine::Quaternion::euler(0, angle, 0));
}

void gemRotate::onBecameInvisible() {
    restingSince = engine::Time::frameCount();
    setFrameHooksPaused(true);
}

void gemRotate::onBecameVisible() {
    if (restingSince >= 0) {
        // One step for each frame since: told in this frame's drawing, after its update.
        const double missed = static_cast<double>(engine::Time::frameCount() - restingSince);
        angle = static_cast<float>(std::fmod(angle + speed * missed, 360.0));
        restingSince = -1;
    }
    setFrameHooksPaused(false);
}
