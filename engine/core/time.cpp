/*
 * Forwards each call to the TimeState of the running engine, so nothing is cached here and a
 * changed time scale is seen by the next read.
 */
#include "engine/core/time.h"

#include "engine/core/engine.h"

namespace engine {

float Time::deltaTime() {
    return Engine::get().time().deltaTime;
}
float Time::unscaledDeltaTime() {
    return Engine::get().time().unscaledDeltaTime;
}
float Time::time() {
    // The float loses fine steps as the game time grows; timeAsDouble keeps them.
    return static_cast<float>(Engine::get().time().time);
}
double Time::timeAsDouble() {
    return Engine::get().time().time;
}
float Time::timeScale() {
    return Engine::get().time().timeScale;
}
void Time::setTimeScale(float scale) {
    // A negative scale is stored as 0, so time can stop but not run backwards.
    Engine::get().time().timeScale = scale < 0 ? 0 : scale;
}
float Time::fixedDeltaTime() {
    return Engine::get().time().fixedDeltaTime;
}
float Time::realtimeSinceStartup() {
    return static_cast<float>(Engine::get().time().realtimeSinceStartup);
}
int64_t Time::frameCount() {
    return Engine::get().time().frameCount;
}

}  // namespace engine
