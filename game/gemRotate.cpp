#include "game/gemRotate.h"

#include <cmath>

#include "engine/core/transform.h"

void gemRotate::update() {
    angle = std::fmod(angle + speed, 360.0f);
    transform().setLocalRotation(engine::Quaternion::euler(0, angle, 0));
}
