// The command line: every option that takes a value checks its range, and the message names the option.
#include <gtest/gtest.h>

#include <stdexcept>

#include "main/options.h"

namespace {

// Takes the vector by value, so the tests can pass a braced list of words.
cli::Options parse(std::vector<std::string> args) {
    return cli::parse(args);
}

}  // namespace

TEST(OptionsTest, ValuesOutOfRangeAreRefusedNamingTheOption) {
    // Several rows sit just past a limit: 63 and 16385 for the width, 0.00009 for the step.
    // 4294967360 is 2^32 + 64 and would pass as 64 if cut to 32 bits. "nan" compares false with
    // everything, so a plain below-or-above test would miss it. The last two rows lack their
    // value.
    const std::vector<std::vector<std::string>> refused = {
        {"--seconds", "0"},
        {"--seconds", "-1"},
        {"--seconds", "1e300"},
        {"--seconds", "nan"},
        {"--seconds", "inf"},
        {"--seconds", "3s"},
        {"--fixed-dt", "1e-300"},
        {"--fixed-dt", "0"},
        {"--fixed-dt", "0.00009"},
        {"--fixed-dt", "1.5"},
        {"--fixed-dt", "-0.01"},
        {"--autoplay-lose-after", "0"},
        {"--width", "63"},
        {"--width", "16385"},
        {"--width", "100.5"},
        {"--width", "1e10"},
        {"--height", "4294967360"},
        {"--height", ""},
        {"--screenshot", "-1:a.png"},
        {"--screenshot", "1e300:a.png"},
        {"--seed", "-4"},
        {"--seed", "99999999999999999999999"},
        {"--seconds"},
        {"--report"},
    };
    for (const auto& args : refused) {
        try {
            parse(args);
            // Not fatal, so the remaining rows are still tried. The size check covers the rows
            // without a value.
            ADD_FAILURE() << args[0] << " " << (args.size() > 1 ? args[1] : "") << " was taken";
        } catch (const std::invalid_argument& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(args[0]), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << "one line: " << what;
        }
    }
}

TEST(OptionsTest, ValuesAtTheLimitsAreTaken) {
    // Each value is itself a limit and must be accepted; the seed is 2^64 - 1, the largest 64-bit
    // value.
    cli::Options o = parse({"--seconds", "604800", "--fixed-dt", "0.0001", "--width", "64", "--height",
                            "16384", "--screenshot", "0:a.png", "--seed", "18446744073709551615"});
    EXPECT_EQ(o.seconds, 604800);
    EXPECT_EQ(o.fixedDt, 0.0001);
    EXPECT_EQ(o.width, 64);
    EXPECT_EQ(o.height, 16384);
    ASSERT_EQ(o.screenshots.size(), 1u);
    EXPECT_EQ(o.screenshots[0].time, 0);
    EXPECT_EQ(*o.seed, 18446744073709551615ull);
    o = parse({"--fixed-dt", "1", "--seconds", "0.01"});
    EXPECT_EQ(o.fixedDt, 1);
    EXPECT_EQ(o.seconds, 0.01);
}

TEST(OptionsTest, HelpGivesEachOptionALine) {
    std::string help = cli::usage();
    // The space after "--autoplay" keeps it from matching the line of "--autoplay-lose-after".
    for (const char* opt : {"--headless", "--autoplay ", "--autoplay-lose-after", "--seconds", "--fixed-dt",
                            "--seed", "--data-dir", "--offline", "--no-render", "--screenshot", "--report",
                            "--record", "--replay", "--width", "--fullscreen", "--mute", "--help"}) {
        size_t at = help.find(std::string("\n  ") + opt);
        ASSERT_NE(at, std::string::npos) << opt;
        // The search starts one further on because at is itself a line break.
        size_t end = help.find('\n', at + 1);
        // The option and its explanation on the one line.
        EXPECT_GT(end - at, std::string(opt).size() + 12) << opt;
    }
}
