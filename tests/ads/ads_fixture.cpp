/*
 * Sets up a simulated platform for the ad tests and runs it frame by frame. The constructor fixes
 * the screen, storage and network before a test attaches the service. Each step runs a frame and
 * then waits for the network, so tests can count frames and expect the same log each time.
 */
#include "tests/ads/ads_fixture.h"

#include "engine/core/scene_object.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/render/overlay.h"

namespace ads_testing {

AdsTest::AdsTest() {
    dataDir = testing_support::makeTempDir();
    engine::Application::configure({dataDir, "", false});
    engine::Application::overrideReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    engine::Application::setScreen(540, 960, 160);
    engine::setScreenSize(540, 960);
    engine::Input::reset();
    engine::Input::install(*engine_);
    engine::ads::AdNetworkSettings network;
    network.latency = kLatency;
    network.videoSeconds = 2;
    engine::ads::AdNetwork::configure(network);
    adScreen = engine::ads::AdScreen::install(*engine_);
    social = engine::social::Social::install(*engine_);
}

// Both go while the base fixture's engine, which they were installed on, still exists.
AdsTest::~AdsTest() {
    social.reset();
    adScreen.reset();
}

void AdsTest::step(int n) {
    for (int i = 0; i < n; ++i) {
        frames(1, kDt);
        engine::ads::AdNetwork::waitIdle();
    }
}

AdsManager& AdsTest::attachService() {
    auto holder = engine::SceneObject::create("AdsHolder");
    engine::dontDestroyOnLoad(*holder);
    AdsManager* ads = holder->addComponent<AdsManager>();
    // One frame is needed for the component's start step.
    step();
    return *ads;
}

std::vector<std::string> AdsTest::lines(const std::vector<std::string>& needles) const {
    std::vector<std::string> out;
    for (const auto& e : logSink->entries()) {
        if (e.level != engine::LogLevel::Info || e.message.starts_with("ad network: ")) continue;
        for (const auto& n : needles)
            if (e.message.find(n) != std::string::npos) {
                out.push_back(e.message);
                // A line that matches several needles is kept once.
                break;
            }
    }
    return out;
}

}  // namespace ads_testing
