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
        // Whole frames: the run ends with the frame that comes nearest to the time asked for, so a sum of
        // frame times that drifts a little either way neither adds nor drops one.
        if (options.seconds > 0 && r.frameSeconds + dt / 2 > options.seconds) break;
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
