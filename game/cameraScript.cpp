/*
 * Adds the target's x and z movement since the last call to the camera's position; setup must run
 * first to record where that movement starts.
 */
#include "game/cameraScript.h"

#include "engine/core/scene_object.h"

void cameraScript::setup(engine::SceneObject& ball) {
    target = engine::Ref<engine::Transform>(&ball.transform());
    oldPosition = target->position();
}

void cameraScript::lateUpdate() {
    if (!target) return;
    engine::Vector3 p = target->position();
    transform().setPosition(transform().position() +
                            engine::Vector3{p.x - oldPosition.x, 0, p.z - oldPosition.z});
    oldPosition = p;
}
