// A real window hidden for two seconds in the middle of a run (by the X server, as a window manager would
// on minimise) and shown again: the game's frames stop meanwhile, so neither the game time nor the run
// moves on. Needs a display and xdotool; skips itself otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "tests/e2e/run_game.h"
#include "tests/support/test_support.h"

namespace {

bool haveDisplayAndXdotool() {
    const char* d = std::getenv("DISPLAY");
    return d && *d && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

TEST(WindowSuspendTest, HiddenForTwoSecondsTheRunAndTheGameTimeStandStill) {
    if (!haveDisplayAndXdotool()) GTEST_SKIP() << "needs a display and xdotool (run under xvfb-run)";
    std::string data = testing_support::makeTempDir();
    ChildProcess game({SWITCHBACK_EXE, "--autoplay", "--seconds", "10", "--width", "270", "--height", "480",
                       "--data-dir", data, "--report", "-"},
                      {.env = {"SDL_AUDIODRIVER=dummy"}});
    // A second and a half into the game scene (after 3 s of splash), the autoplay's first run is under way.
    // The window is found through this run's process: other tests may have windows on the same display.
    ASSERT_TRUE(game.waitForError("scene loaded: Ball", 1, std::chrono::seconds(60))) << game.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string pid = std::to_string(game.pid());
    const std::string script = "w=$(timeout 20 xdotool search --sync --pid " + pid + " | tail -1); " +
                               "xdotool windowunmap \"$w\" && sleep 2 && xdotool windowmap \"$w\"";
    ASSERT_EQ(std::system(script.c_str()), 0) << "the window was not found or could not be hidden";
    GameRun r{game.waitFor(120), game.out(), game.err()};
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::smatch hidden, back;
    ASSERT_TRUE(std::regex_search(r.err, hidden, std::regex(R"(window hidden at ([0-9.]+) s of game time)")))
        << r.err;
    ASSERT_TRUE(std::regex_search(
        r.err, back, std::regex(R"(window back after ([0-9.]+) s: going on at ([0-9.]+) s of game time)")))
        << r.err;
    EXPECT_GE(std::stod(back[1]), 1.9);
    EXPECT_EQ(std::stod(hidden[1]), std::stod(back[2])) << "no frame ran while the window was hidden";
    EXPECT_GT(std::stod(hidden[1]), 4.0) << "hidden during the run, after the splash";
    // The whole run took the hidden time longer than its game time.
    std::smatch gameTime, wall;
    ASSERT_TRUE(std::regex_search(r.out, gameTime, std::regex(R"("gameSeconds": ([0-9.]+))")));
    ASSERT_TRUE(std::regex_search(r.out, wall, std::regex(R"("wallSeconds": ([0-9.]+))")));
    EXPECT_GE(std::stod(wall[1]) - std::stod(gameTime[1]), 1.9);
}

}  // namespace
