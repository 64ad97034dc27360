#pragma once
// The simulated ad network behind the advertising SDK. It answers initialisation and loads after a latency,
// on a thread of its own, and says whether a full-screen ad may be shown. What it answers is set by its
// settings: from the command line (`--ad-network`) or by tests.
//
// Its clock is the host's real time: the ad screen moves it on at the start of every frame, so a headless
// run with a fixed frame time gets the same answers at the same frames every time. Tests that run without
// an engine move it themselves.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine::ads {

class Ad;

struct AdNetworkSettings {
    bool fill = true;       // loads find an ad; without fill they fail with "No fill."
    bool failLoad = false;  // loads fail with failLoadText
    std::string failLoadText = "Network error: the request failed.";
    bool failShow = false;     // full-screen ads fail to show
    double latency = 0.25;     // seconds of real time before each answer
    double videoSeconds = 5;   // length of a rewarded video
    double rewardAmount = 10;  // amount of the reward the network grants
    bool operator==(const AdNetworkSettings&) const = default;
};

class AdNetwork {
  public:
    static void configure(const AdNetworkSettings& settings);
    static AdNetworkSettings settings();
    // Reads "fill=1,latency=0.5,fail-load,fail-show,video=5,reward=10" (any subset, in any order).
    // Throws std::invalid_argument naming the piece it cannot read.
    static AdNetworkSettings parse(const std::string& text);

    // The network's clock, in seconds; answers fall due when it reaches their time.
    static void advanceClock(double now);
    static double clock();
    // Whether the device can reach the network; initialisation waits for it and loads fail without it.
    static void setReachable(bool reachable);
    static bool reachable();

    // Runs fn on the network's thread once `delay` seconds of its clock have passed.
    static void dispatch(std::function<void()> fn, double delay = 0);
    // Blocks until every answer due by the current clock has been given (tests).
    static void waitIdle();
    // Drops the answers not given yet and stops the thread; the next dispatch starts it again.
    static void shutdown();

    // Loads started since the process began (reports, tests).
    static long loadsStarted();

  private:
    friend class Ad;
    static void load(std::shared_ptr<Ad> ad);
};

}  // namespace engine::ads
