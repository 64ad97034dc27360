#pragma once
// Game time as the behaviours see it. The engine advances it once per frame.
#include <cstdint>

namespace engine {

struct TimeState {
    float deltaTime = 0;          // frame time: real delta x time scale
    float unscaledDeltaTime = 0;  // real delta of this frame
    double time = 0;              // time since start, in game seconds
    double realtimeSinceStartup = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    bool inFixedStep = false;
    int64_t frameCount = 0;
};

// Static view of the running engine's time.
struct Time {
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time();  // time since start
    static double timeAsDouble();
    static float timeScale();
    static void setTimeScale(float scale);
    static float fixedDeltaTime();
    static float realtimeSinceStartup();
    static int64_t frameCount();
};

}  // namespace engine
