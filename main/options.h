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
    bool autoplayPixels = false;   // the autoplay decides from the picture alone
    double autoplayLoseAfter = 0;  // > 0: the autoplay stops steering after this many seconds of each run
    double seconds = 0;            // 0: until the window closes or the game quits
    double fixedDt = 0;            // 0: the host's own frame time (1/60 headless, measured in a window)
    std::optional<unsigned long long> seed;
    std::string dataDir;
    bool offline = false;
    bool noRender = false;
    std::vector<Screenshot> screenshots;
    std::optional<std::string> report;  // a file, or "-" for standard output
    int width = 540, height = 960;
    bool fullscreen = false;
    bool mute = false;
    bool help = false;
};

// Throws std::invalid_argument with a message naming the bad option.
Options parse(const std::vector<std::string>& args);
const char* usage();

}  // namespace cli
