// The ad service's shared state under the SDK's threads: the rewarded interstitial's atomic reference,
// written by the SDK's callbacks and read by show requests on the main thread, and the ad facade's events,
// whose subscriber lists are swapped whole from any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ads/AdsManager.h"
#include "engine/services/ad_network.h"
#include "tests/ads/ads_fixture.h"
#include "util/ToolUtils.h"

using namespace engine::ads;
using ads_testing::AdsTest;

TEST_F(AdsTest, TheRewardedInterstitialReferenceIsSharedSafelyWithTheSdksThread) {
    AdsManager::REWARDED_INTERSTITIAL_AD_UNIT_ID = "test/rewarded-interstitial";
    auto settings = AdNetwork::settings();
    settings.latency = 0;
    settings.videoSeconds = 0;
    settings.failShow = true;  // every show fails at once, so the SDK clears the reference again
    AdNetwork::configure(settings);
    AdsManager& ads = attachService();
    // Loads and failed presentations store and clear the reference on the network's thread while the main
    // thread keeps reading it.
    for (int i = 0; i < 200; ++i) {
        ads.ShowRewardInterstitial();
        if (auto ad = ads.rewardedInterstitial()) {
            EXPECT_EQ(ad->format(), AdFormat::RewardedInterstitial);
        }
        engine::ads::MainThreadQueue::drain();
        if (i % 10 == 0) step();
    }
    step(2);
    EXPECT_GT(count("RewardedInterstitialAd loaded"), 0);
    EXPECT_GT(count("Rewarded Interstitial failed to present."), 0);
    // Once the network is quiet, a stored ad that fails to present leaves the reference empty.
    if (ads.rewardedInterstitial()) {
        ads.ShowRewardInterstitial();
        step(2);
    }
    EXPECT_FALSE(ads.rewardedInterstitial());
}

TEST(AdFacadeThreads, SubscribersComeAndGoFromManyThreadsWithoutLosingAny) {
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::thread> threads;
    std::atomic<int> kept{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto id =
                    ToolUtils::OnGetFreeRewardVideoCallback.subscribe([](const std::string&, int32_t) {});
                // Every other subscription stays.
                if ((i + t) % 2 == 0)
                    ++kept;
                else
                    EXPECT_TRUE(ToolUtils::OnGetFreeRewardVideoCallback.unsubscribe(id));
            }
        });
    std::atomic<bool> done{false};
    std::thread raiser([&] {
        while (!done) ToolUtils::OnGetFreeRewardVideoCallback.raise("key", 1);
    });
    for (auto& t : threads) t.join();
    done = true;
    raiser.join();
    EXPECT_EQ(ToolUtils::OnGetFreeRewardVideoCallback.subscriberCount(), static_cast<size_t>(kept.load()));
}
