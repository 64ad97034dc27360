/*
 * Scales each frame's turn by the frame time, so the speed does not depend on the frame rate.
 */
#include "game/Orbit.h"

#include "engine/core/time.h"
#include "engine/core/transform.h"

void Orbit::update() {
    transform().rotateAround({0, 0, 0}, {0, 1, 0}, degreesPerSecond * engine::Time::deltaTime());
}
