/*
 * Swings the object's pitch and the light's intensity together along one cosine of game time;
 * start takes the upper ends from the scene.
 */
#include "game/DemoTimeOfDay.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/light.h"

void DemoTimeOfDay::start() {
    if (!lightSource) {
        setEnabled(false);
        return;
    }
    engine::Vector3 e = transform().eulerAngles();
    maxAngle = e.x;
    yAngle = e.y;
    maxIntensity = lightSource->intensity();
}

void DemoTimeOfDay::update() {
    // k is 1 at time 0 and 0 half a cycle later: with cycleDuration 10, second 5 gives minAngle
    // and no light.
    float k = 0.5f + 0.5f * std::cos(2 * engine::kPi * engine::Time::time() / cycleDuration);
    lightSource->setIntensity(k * maxIntensity);
    transform().setEulerAngles({minAngle + k * (maxAngle - minAngle), yAngle, 0});
    engine::RenderSettings::refreshAmbient();
}
