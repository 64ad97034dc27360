/*
 * Turns the command line into an Options value and throws, with a message meant for the user, when
 * part of it cannot be used. parse() walks the arguments once and leaves the figures to small
 * readers that check form and range, so main gets numbers already within their limits. The help
 * text and some messages spell those limits out by hand and have to be changed along with the
 * constants.
 */
#include "main/options.h"

#include <cmath>
#include <stdexcept>

#include "engine/services/ad_network.h"

namespace cli {

namespace {
// Limits of the options that take a number. A frame shorter than kMinFrameTime would make a run of a few
// seconds take billions of frames (and below double precision the clock would stop altogether).
constexpr double kMinFrameTime = 1e-4;
// 604800 seconds, the figure written out in the help text and in two messages of parse().
constexpr double kMaxSeconds = 7 * 24 * 3600.0;  // a week of game time
constexpr int kMinSize = 64, kMaxSize = 16384;

// Returns the exception for the caller to throw, so both failures in number() share one wording.
std::invalid_argument needsNumber(const std::string& opt, const std::string& v) {
    return std::invalid_argument(opt + " needs a number, not '" + v + "'");
}

// stod stops at the first character it cannot use, so '12abc' gives 12 with used at 2 of 5 and is
// refused. 'nan' and 'inf' do parse and are turned down by isfinite, while '1e999' is out of
// range, throws, and ends in the same message.
double number(const std::string& opt, const std::string& v) {
    size_t used = 0;
    double d;
    try {
        d = std::stod(v, &used);
    } catch (...) {
        throw needsNumber(opt, v);
    }
    if (used != v.size() || !std::isfinite(d)) throw needsNumber(opt, v);
    return d;
}

// Both bounds are themselves allowed. range is the same pair in words for the message, so it has
// to follow low and high.
double numberIn(const std::string& opt, const std::string& v, double low, double high, const char* range) {
    double d = number(opt, v);
    if (d < low || d > high) throw std::invalid_argument(opt + " must be " + range + ", not " + v);
    return d;
}

// '12.5' is refused because stol stops after 2 of its 4 characters. Empty text, or a number too
// large for a long, makes stol throw, which leaves used at 0 and gives the same message.
int whole(const std::string& opt, const std::string& v, int low, int high) {
    size_t used = 0;
    long n = 0;
    try {
        n = std::stol(v, &used);
    } catch (...) {
        used = 0;
    }
    if (used == 0 || used != v.size())
        throw std::invalid_argument(opt + " needs a whole number, not '" + v + "'");
    if (n < low || n > high)
        throw std::invalid_argument(opt + " must be between " + std::to_string(low) + " and " +
                                    std::to_string(high) + ", not " + v);
    return static_cast<int>(n);
}
}  // namespace

const char* usage() {
    return "usage: switchback [options]\n"
           "  --headless               run without a window (also chosen by itself when there is no "
           "display)\n"
           "  --autoplay               let the built-in player play through the input\n"
           "  --autoplay-lose-after S  autoplay, but stop steering each run after S seconds (S > 0)\n"
           "  --seconds S              stop after S seconds of game time (0 < S <= 604800); default: until "
           "quit\n"
           "  --fixed-dt D             every frame lasts D seconds (0.0001 <= D <= 1); default: 1/60 "
           "headless\n"
           "  --seed N                 seed of the random generator (a whole number >= 0); default: the "
           "clock\n"
           "  --data-dir DIR           folder of the saved progress and the log\n"
           "  --offline                behave as if there were no network\n"
           "  --no-render              draw nothing (headless only; the game still runs)\n"
           "  --screenshot T:FILE      write a PNG of the screen at T seconds of game time (may repeat)\n"
           "  --report FILE|-          write a JSON summary of the run to FILE, or to standard output\n"
           "  --record FILE            write the input of the run to FILE, frame by frame\n"
           "  --replay FILE            play the input recorded in FILE instead of the live input\n"
           "  --width W, --height H    window or picture size in pixels (64 to 16384; default 540 x 960)\n"
           "  --fullscreen             fill the screen\n"
           "  --mute                   no sound\n"
           "  --help, -h               show this help\n";
}

// Arguments are applied from left to right: a repeated option replaces its earlier value, except
// --screenshot, which adds to a list. The first bad argument throws, even when --help came before
// it.
Options parse(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, so each call uses up one argument; branches that need the text
        // twice keep it in v. a still names the option, as it was bound before i moved.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--headless")
            o.headless = true;
        else if (a == "--autoplay")
            o.autoplay = true;
        else if (a == "--autoplay-lose-after") {
            o.autoplay = true;
            // 0 is refused below because Autoplay takes it to mean no limit.
            o.autoplayLoseAfter = number(a, value());
            if (o.autoplayLoseAfter <= 0)
                throw std::invalid_argument("--autoplay-lose-after must be above 0");
        } else if (a == "--seconds") {
            const std::string& v = value();
            o.seconds = number(a, v);
            // Without --seconds a run goes on until it is quit; 0 is not a way of saying that.
            if (o.seconds <= 0 || o.seconds > kMaxSeconds)
                throw std::invalid_argument("--seconds must be above 0 and at most 604800 (a week), not " +
                                            v);
        } else if (a == "--fixed-dt")
            o.fixedDt = numberIn(a, value(), kMinFrameTime, 1, "between 0.0001 and 1 seconds");
        else if (a == "--seed") {
            const std::string& v = value();
            size_t used = 0;
            try {
                o.seed = std::stoull(v, &used);
            } catch (...) {
                used = 0;
            }
            // Empty text would pass the length test, with used and size both 0, so it is tested by
            // itself. The minus sign is tested because stoull accepts '-1' and wraps it to the
            // largest value.
            if (used != v.size() || v.empty() || v[0] == '-')
                throw std::invalid_argument("--seed needs a whole number, not '" + v + "'");
        } else if (a == "--data-dir")
            o.dataDir = value();
        else if (a == "--offline")
            o.offline = true;
        else if (a == "--ad-network") {
            o.adNetwork = value();
            // The result is dropped here; main parses the text again for the configuration.
            engine::ads::AdNetwork::parse(o.adNetwork);  // refuses what it cannot read
        } else if (a == "--sign-in-fails")
            o.signInFails = true;
        else if (a == "--no-render")
            o.noRender = true;
        else if (a == "--screenshot") {
            const std::string& v = value();
            // The first colon splits, so '2.5:out:1.png' means 2.5 seconds and the file out:1.png.
            size_t colon = v.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == v.size())
                throw std::invalid_argument("--screenshot needs T:FILE, not '" + v + "'");
            double t = numberIn(a, v.substr(0, colon), 0, kMaxSeconds, "taken at 0 to 604800 seconds");
            o.screenshots.push_back({t, v.substr(colon + 1)});
        } else if (a == "--report")
            o.report = value();
        else if (a == "--record")
            o.record = value();
        else if (a == "--replay")
            o.replay = value();
        else if (a == "--width")
            o.width = whole(a, value(), kMinSize, kMaxSize);
        else if (a == "--height")
            o.height = whole(a, value(), kMinSize, kMaxSize);
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--mute")
            o.mute = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else
            throw std::invalid_argument("unknown option " + a);
    }
    if (o.record && o.replay && *o.record == *o.replay)
        throw std::invalid_argument("--record and --replay cannot name the same file");
    return o;
}

}  // namespace cli
