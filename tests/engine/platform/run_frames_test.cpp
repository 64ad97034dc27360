// The run loop: a run of S seconds at a fixed frame time is a whole number of frames, however the sum of the
// frame times rounds.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/platform/host.h"

namespace {

struct Case {
    double seconds, frameTime;
    long frames;
};

TEST(RunFrames, RunsWholeFramesForTheTimeAsked) {
    // 1/60 and 1/30 do not add up exactly: the sums drift below and above the exact time.
    const Case cases[] = {
        {14400, 1.0 / 60, 864000}, {3600, 1.0 / 60, 216000}, {60, 1.0 / 60, 3600},
        {1, 1.0 / 30, 30},         {0.1, 0.02, 5},           {0.5, 0.3, 2},
        {0.01, 1.0 / 60, 1},
    };
    for (const Case& c : cases) {
        engine::Engine engine;
        engine::HeadlessHost host(c.frameTime);
        engine::RunOptions options;
        options.seconds = c.seconds;
        long afterFrames = 0;
        options.afterFrame = [&] { ++afterFrames; };
        engine::RunResult r = engine::runFrames(engine, host, options);
        EXPECT_EQ(r.frames, c.frames) << c.seconds << " s at " << c.frameTime;
        EXPECT_EQ(afterFrames, c.frames);
        EXPECT_NEAR(r.frameSeconds, c.frames * c.frameTime, 1e-6);
    }
}

}  // namespace
