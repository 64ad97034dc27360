/*
 * Schedules its own object's destruction at start, so nothing has to track it.
 */
#include "game/particleScript.h"

#include "engine/core/scene_object.h"

void particleScript::start() {
    engine::destroy(&sceneObject(), 1.0f);
}
