#include "engine/platform/host.h"

#include <chrono>

#include "engine/core/engine.h"

namespace engine {

RunResult runFrames(Engine& engine, Host& host, const RunOptions& options) {
    RunResult r;
    auto start = std::chrono::steady_clock::now();
    while (!engine.quitRequested()) {
        if (!host.pumpEvents()) break;
        double dt = host.nextFrameDelta();
        if (options.seconds > 0 && r.frameSeconds + 1e-9 >= options.seconds) break;
        engine.step(dt);
        ++r.frames;
        r.frameSeconds += dt;
        if (options.afterFrame) options.afterFrame();
        host.endFrame();
    }
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

}  // namespace engine
