#include "game/gemHover.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/core/transform.h"

void gemHover::start() {
    startY = transform().position().y;
}

void gemHover::update() {
    engine::Vector3 p = transform().position();
    // The height is set in world space, so a gem does not sink with its tile.
    transform().setPosition({p.x, startY + 0.1f * std::sin(engine::Time::time() * speed), p.z});
}
