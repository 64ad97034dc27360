#pragma once
// An engine with the platform's ad screen and social service installed the way main installs them (after
// the input), a data folder of its own, a 540 x 960 screen, and a simulated ad network that answers
// quickly. Frames wait for the network's answers that fell due, so every run gives the same lines.
#include <memory>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "engine/core/log.h"
#include "engine/services/ad_network.h"
#include "engine/services/ad_screen.h"
#include "engine/services/social.h"
#include "tests/support/test_support.h"

namespace ads_testing {

inline constexpr double kDt = 1.0 / 60.0;
inline constexpr double kLatency = 0.1;

class AdsTest : public testing_support::EngineTest {
  protected:
    AdsTest();
    ~AdsTest() override;

    // Frames of kDt; after each one the answers of the network that fell due have been given.
    void step(int n = 1);
    void stepFor(double seconds) { step(static_cast<int>(seconds / kDt + 0.5)); }
    // An ad service on an object that survives scene loads, started (its start step has run).
    AdsManager& attachService();
    // Info lines of the service (not the network's own), in order, keeping those that contain a needle.
    std::vector<std::string> lines(const std::vector<std::string>& needles) const;
    int count(const std::string& exact) const { return logSink->count(engine::LogLevel::Info, exact); }

    std::string dataDir;
    std::unique_ptr<engine::ads::AdScreen> adScreen;
    std::unique_ptr<engine::social::Social> social;
};

}  // namespace ads_testing
