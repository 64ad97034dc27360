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
    double seconds = 0;            // 0 (not given): until the window closes or the game quits
    double fixedDt = 0;  // 0 (not given): the host's own frame time (1/60 headless, measured in a window)
    std::optional<unsigned long long> seed;
    std::string dataDir;
    bool offline = false;
    std::string adNetwork;  // settings of the simulated ad network (see usage); empty: the defaults
    bool signInFails = false;
    bool noRender = false;
    std::vector<Screenshot> screenshots;
    std::optional<std::string> report;  // a file, or "-" for standard output
    std::optional<std::string> record;  // where the input of the run is written
    std::optional<std::string> replay;  // input recorded earlier, played instead of the live input
    int width = 540, height = 960;
    bool fullscreen = false;
    bool mute = false;
    bool help = false;
};

// Throws std::invalid_argument with a one-line message naming the bad option.
Options parse(const std::vector<std::string>& args);
const char* usage();

}  // namespace cli
