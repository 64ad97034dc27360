#pragma once
// The command line of switchback.
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Screenshot {
    double time;
    std::string file;
};

struct Options {
    bool headless = false;
    bool autoplay = false;
    double autoplayLoseAfter = 0;  // > 0: the autoplay stops steering after this many seconds of each run
    double seconds = 0;            // 0: until the window closes or the game quits
    double fixedDt = 0;            // 0: the host's own frame time (1/60 headless, measured in a window)
    std::optional<unsigned long long> seed;
    std::string dataDir;
    bool offline = false;
    bool noRender = false;
    std::vector<Screenshot> screenshots;
    std::optional<std::string> report;  // a file, or "-" for standard output
    // The report's frames over 2 ms and 16 ms and its minute means count the main thread's CPU time
    // instead of the wall clock (on a busy machine, the time other processes had the core then does not
    // count; reading that clock costs about a microsecond a frame).
    bool reportCpuTime = false;
    int width = 540, height = 960;
    bool fullscreen = false;
    bool mute = false;
    bool help = false;
};

// Throws std::invalid_argument with a message naming the bad option.
Options parse(const std::vector<std::string>& args);
const char* usage();

}  // namespace cli
