#include "main/options.h"

#include <cmath>
#include <stdexcept>

namespace cli {

namespace {
double number(const std::string& opt, const std::string& v) {
    size_t used = 0;
    double d;
    try {
        d = std::stod(v, &used);
    } catch (...) {
        throw std::invalid_argument(opt + " needs a number, not '" + v + "'");
    }
    if (used != v.size() || !std::isfinite(d))
        throw std::invalid_argument(opt + " needs a number, not '" + v + "'");
    return d;
}
}  // namespace

const char* usage() {
    return "usage: switchback [--headless] [--autoplay] [--autoplay-pixels] [--autoplay-lose-after S] "
           "[--seconds S] [--fixed-dt "
           "D]\n"
           "                  [--seed N] [--data-dir DIR]\n"
           "                  [--offline] [--no-render] [--screenshot T:FILE]... [--report FILE|-]\n"
           "                  [--width W --height H] [--fullscreen] [--mute]\n";
}

Options parse(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--headless")
            o.headless = true;
        else if (a == "--autoplay")
            o.autoplay = true;
        else if (a == "--autoplay-pixels")
            o.autoplay = o.autoplayPixels = true;
        else if (a == "--autoplay-lose-after") {
            o.autoplay = true;
            o.autoplayLoseAfter = number(a, value());
            if (o.autoplayLoseAfter <= 0)
                throw std::invalid_argument("--autoplay-lose-after must be above 0");
        } else if (a == "--seconds") {
            o.seconds = number(a, value());
            if (o.seconds < 0) throw std::invalid_argument("--seconds must not be negative");
        } else if (a == "--fixed-dt") {
            o.fixedDt = number(a, value());
            if (o.fixedDt <= 0 || o.fixedDt > 1)
                throw std::invalid_argument("--fixed-dt must be in (0, 1] seconds");
        } else if (a == "--seed") {
            const std::string& v = value();
            size_t used = 0;
            try {
                o.seed = std::stoull(v, &used);
            } catch (...) {
                used = 0;
            }
            if (used != v.size() || v.empty() || v[0] == '-')
                throw std::invalid_argument("--seed needs a whole number");
        } else if (a == "--data-dir")
            o.dataDir = value();
        else if (a == "--offline")
            o.offline = true;
        else if (a == "--no-render")
            o.noRender = true;
        else if (a == "--screenshot") {
            const std::string& v = value();
            size_t colon = v.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == v.size())
                throw std::invalid_argument("--screenshot needs T:FILE, not '" + v + "'");
            o.screenshots.push_back({number(a, v.substr(0, colon)), v.substr(colon + 1)});
        } else if (a == "--report")
            o.report = value();
        else if (a == "--width")
            o.width = static_cast<int>(number(a, value()));
        else if (a == "--height")
            o.height = static_cast<int>(number(a, value()));
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--mute")
            o.mute = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else
            throw std::invalid_argument("unknown option " + a);
    }
    if (o.width < 64 || o.height < 64 || o.width > 16384 || o.height > 16384)
        throw std::invalid_argument("--width and --height must be between 64 and 16384");
    return o;
}

}  // namespace cli
