/*
 * Takes a tile from rest to removal. start() fixes both ends of a 10 unit drop, may hang a random
 * gem on the tile, and pauses the frame hooks. The ball's exit resumes them, and update() then
 * lowers the tile until it destroys itself.
 */
#include "game/tileScript.h"

#include "app/SoundManager.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"

void tileScript::start() {
    triggerLeft = false;
    startMarker = transform().position();
    endMarker = startMarker - engine::Vector3{0, 10, 0};
    int r = engine::random().range(0, 101);
    if (r < 40 && sceneObject().name() != "Plane") {
        int g = engine::random().range(0, 5);
        engine::Ref<engine::SceneObject> copy =
            engine::instantiate(*gem.at(g), transform().position(), engine::Quaternion::identity());
        copy->transform().setPosition(copy->transform().position() + engine::Vector3{0, 2, 0});
        copy->setParent(&sceneObject(), true);
    }
    if (!triggerLeft) setFrameHooksPaused(true);  // nothing to do until the ball has left
}

void tileScript::onTriggerExit(engine::Collider& other) {
    if (other.sceneObject().name() != "Sphere") return;
    journeyLength = engine::distance(startMarker, endMarker);
    triggerLeft = true;
    setFrameHooksPaused(false);
    if (SoundManager* s = soundManagerToPlay("shatter")) s->playShatterSound();
}

void tileScript::update() {
    if (!triggerLeft) return;
    timer += engine::Time::deltaTime();
    // With the defaults t is negative for the first 0.2 s, so the clamp holds the tile still; at
    // 1.2 s it is 1 * 3 / 10 = 0.3, which is 3 units down.
    float t = (timer - timerInterval) * speed / journeyLength;
    transform().setPosition(startMarker + (endMarker - startMarker) * engine::clamp01(t));
    if (t > 0.98f) sceneObject().destroy();
}
