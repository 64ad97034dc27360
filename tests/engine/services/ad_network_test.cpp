// The simulated ad network's settings as the command line gives them.
#include <gtest/gtest.h>

#include "engine/services/ad_network.h"

using engine::ads::AdNetwork;
using engine::ads::AdNetworkSettings;

// Whole settings are compared, so a piece that disturbs a field it does not name fails as well.
// The last case expects plain defaults, which shows that off and yes are read as values and not
// merely as the presence of a name.
TEST(AdNetworkSettingsTest, PiecesSetTheirValuesAndLeaveTheRest) {
    struct Case {
        const char* text;
        AdNetworkSettings expected;
    };
    // Each expected value is the defaults plus one change, so the table need not repeat the
    // defaults.
    auto with = [](auto change) {
        AdNetworkSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"", {}},
        {"fill=0", with([](auto& s) { s.fill = false; })},
        {"no-fill", with([](auto& s) { s.fill = false; })},
        {"fail-load,fail-show", with([](auto& s) { s.failLoad = s.failShow = true; })},
        {"latency=0.5,video=2,reward=7.5", with([](auto& s) {
             s.latency = 0.5;
             s.videoSeconds = 2;
             s.rewardAmount = 7.5;
         })},
        {"fail-show=off,fill=yes", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(AdNetwork::parse(c.text), c.expected) << c.text;
}

TEST(AdNetworkSettingsTest, WhatCannotBeReadIsRefusedByName) {
    // An empty piece between commas is refused, although a wholly empty text is accepted above.
    for (const char* bad : {"latency=-1", "latency=61", "latency=abc", "video=", "fill=maybe", "bogus", ",fill",
                            "latency=1,,video=2", "reward=nan"}) {
        try {
            AdNetwork::parse(bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("--ad-network"), std::string::npos) << e.what();
        }
    }
}
