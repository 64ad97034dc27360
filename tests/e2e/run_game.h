#pragma once
// Runs the switchback executable and collects what it wrote.
#include <string>
#include <vector>

struct GameRun {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error (the engine log)
};

// A run still going after timeoutSeconds (when above 0) is killed and reports kTimedOut as its exit code.
constexpr int kTimedOut = -2;
GameRun runGame(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                double timeoutSeconds = 0);
