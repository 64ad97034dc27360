#pragma once
// The ad service: the one component that talks to the advertising SDK. It owns the banner view, the
// interstitial, the rewarded ad and the rewarded interstitial, configures and initialises the SDK, loads
// and shows the ads, turns the SDK's ad events into events of its own, and reports a granted reward through
// OnCompleteRewardVideoEvent on the main thread. The application root attaches it to its library object.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/shared_atomic.h"
#include "engine/services/ad_sdk.h"

// The reward event: callbacks that take the reward amount, keyed by their subscriber so that a subscriber
// can take itself out again. Raised on the main thread only.
class RewardVideoCompleteEvent {
  public:
    using Callback = std::function<void(int32_t)>;
    void add(const void* subscriber, Callback callback) {
        subscribers_.emplace_back(subscriber, std::move(callback));
    }
    void remove(const void* subscriber) {
        std::erase_if(subscribers_, [subscriber](const auto& s) { return s.first == subscriber; });
    }
    bool empty() const { return subscribers_.empty(); }
    size_t size() const { return subscribers_.size(); }
    void raise(int32_t amount) const {
        // A subscriber may take itself out (or add another) while it is called.
        auto copy = subscribers_;
        for (auto& [who, callback] : copy) callback(amount);
    }

  private:
    std::vector<std::pair<const void*, Callback>> subscribers_;
};

class AdsManager : public engine::Behaviour {
    ENGINE_COMPONENT(AdsManager)
  public:
    // Deployment settings of the service.
    static constexpr const char* BANNER_AD_UNIT_ID = "test/banner/switchback-top";
    static constexpr const char* INTERSTITIAL_AD_UNIT_ID = "test/interstitial/switchback";
    static constexpr const char* REWARDED_AD_UNIT_ID = "test/rewarded/switchback-gems";
    // Empty in this system unless a deployer supplies one.
    static inline std::string REWARDED_INTERSTITIAL_AD_UNIT_ID;
    static constexpr const char* TEST_DEVICE_ID = "2077ef9a63d2b398840261c8221a0c9b";
    static constexpr const char* REQUEST_KEYWORD = "arcade-game";

    AdsManager() = default;
    AdsManager(const AdsManager& other);

  private:
    std::shared_ptr<engine::ads::BannerView> bannerView;
    std::shared_ptr<engine::ads::InterstitialAd> interstitialAd;
    std::shared_ptr<engine::ads::RewardedAd> rewardedAd;
    // Written by the SDK's callbacks, read by ShowRewardInterstitial on the main thread.
    engine::SharedAtomic<engine::ads::RewardedInterstitialAd> rewardedInterstitialAd;

  public:
    // Raised on the thread on which the SDK reports the ad event: a listener must not assume the main thread.
    engine::ads::AdEvent<> OnAdLoadedEvent;
    engine::ads::AdEvent<> OnAdFailedToLoadEvent;
    engine::ads::AdEvent<> OnAdOpeningEvent;
    engine::ads::AdEvent<> OnAdFailedToShowEvent;
    engine::ads::AdEvent<> OnUserEarnedRewardEvent;
    engine::ads::AdEvent<> OnAdClosedEvent;
    engine::ads::AdEvent<> OnAdLeavingApplicationEvent;
    static inline RewardVideoCompleteEvent OnCompleteRewardVideoEvent;

  private:
    int32_t rewardCount = 100;

  public:
    void start() override;
    void ResetUITopSize();
    void RequestBannerAd();
    void ShowBanner();
    void HideBanner();
    void DestroyBannerAd();
    void RequestAndLoadInterstitialAd();
    void ShowInterstitial();
    void DestroyInterstitialAd();
    void RequestAndLoadRewardedAd();
    void ShowRewardVideo();
    void RequestAndLoadRewardedInterstitialAd();
    void ShowRewardInterstitial();
    bool callByName(std::string_view name, const std::optional<std::string>& arg) override;

    // Read-only views for the facade, the layout and tests.
    bool hasBannerView() const { return bannerView != nullptr; }
    const std::shared_ptr<engine::ads::BannerView>& banner() const { return bannerView; }
    const std::shared_ptr<engine::ads::InterstitialAd>& interstitial() const { return interstitialAd; }
    const std::shared_ptr<engine::ads::RewardedAd>& rewarded() const { return rewardedAd; }
    std::shared_ptr<engine::ads::RewardedInterstitialAd> rewardedInterstitial() const {
        return rewardedInterstitialAd.load();
    }

  private:
    void HandleInitCompleteAction(const engine::ads::InitializationStatus& status);
    engine::ads::AdRequest CreateAdRequest();
    void raiseRewardOnMainThread();
};
