/*
 * Drives the ads from SDK set-up to reward. start() configures and initialises the SDK, and its
 * completion callback schedules the first load of the three full-screen formats by name, which
 * callByName maps back to methods. A request attaches event handlers and loads an ad; the matching
 * show method uses what was stored. SDK callbacks may arrive off the main thread, so work on the
 * canvas and the reward event is posted to MainThreadQueue, with an engine::Ref that is tested
 * again when the task runs.
 */
#include "ads/AdsManager.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/ui/canvas.h"

using namespace engine::ads;

namespace {

// The reward's amount in general decimal form with up to 15 significant digits: 10 -> "10", 2.5 -> "2.5".
std::string amountText(double amount) {
    // The longest finite result has 22 characters (sign, 15 digits, point and an exponent such as
    // e-308), so 40 bytes hold it with its terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", amount);
    return buf;
}

}  // namespace

// The SDK's ads are the service's own: a copy (from a template) starts without any, with the settings
// and the listeners of the original.
AdsManager::AdsManager(const AdsManager& other)
    : engine::Behaviour(other),
      OnAdLoadedEvent(other.OnAdLoadedEvent),
      OnAdFailedToLoadEvent(other.OnAdFailedToLoadEvent),
      OnAdOpeningEvent(other.OnAdOpeningEvent),
      OnAdFailedToShowEvent(other.OnAdFailedToShowEvent),
      OnUserEarnedRewardEvent(other.OnUserEarnedRewardEvent),
      OnAdClosedEvent(other.OnAdClosedEvent),
      OnAdLeavingApplicationEvent(other.OnAdLeavingApplicationEvent),
      rewardCount(other.rewardCount) {}

void AdsManager::start() {
    MobileAds::setiOSAppPauseOnBackground(true);
    std::vector<std::string> deviceIds{kSimulatorDeviceId, TEST_DEVICE_ID};
    RequestConfiguration config =
        RequestConfiguration::Builder()
            .setTagForChildDirectedTreatment(TagForChildDirectedTreatment::Unspecified)
            .setTestDeviceIds(deviceIds)
            .build();
    // Set before initialize, so the configuration is in place before the loads that the completion
    // callback schedules.
    MobileAds::setRequestConfiguration(config);
    MobileAds::initialize([this](const InitializationStatus& status) { HandleInitCompleteAction(status); });
}

void AdsManager::HandleInitCompleteAction(const InitializationStatus& status) {
    (void)status;
    // The task may run after the component has been destroyed; the Ref then tests false and
    // nothing is scheduled.
    engine::Ref<AdsManager> self(this);
    MainThreadQueue::post([self] {
        if (!self) return;
        engine::log::info("Initialization complete");
        // Each name here must match a branch of callByName exactly; another name would fall
        // through to engine::Behaviour.
        self->invoke("RequestAndLoadInterstitialAd", 6);
        self->invoke("RequestAndLoadRewardedAd", 6);
        self->invoke("RequestAndLoadRewardedInterstitialAd", 6);
    });
}

// Shared by all four formats, so a change to the keyword, the test devices or the extras reaches
// every load. The child-directed flag is an explicit false here, while the configuration in
// start() leaves it unspecified.
AdRequest AdsManager::CreateAdRequest() {
    return AdRequest::Builder()
        .addTestDevice(kSimulatorDeviceId)
        .addTestDevice(TEST_DEVICE_ID)
        .addKeyword(REQUEST_KEYWORD)
        .tagForChildDirectedTreatment(false)
        .addExtra("color_bg", "9B30FF")
        .build();
}

// The interface's top margin is the banner's height while the banner is on screen, and nothing otherwise.
void AdsManager::ResetUITopSize() {
    // Callers have either just created bannerView or checked it, so the throw marks a broken call
    // order, not a normal state.
    if (!bannerView) throw std::logic_error("ResetUITopSize needs a banner view");
    const float height = bannerView->getHeightInPixels();
    engine::Canvas::setScreenTopInset(bannerView->onScreen() ? height : 0);
}

// --- Banner ---------------------------------------------------------------------------------------------

void AdsManager::RequestBannerAd() {
    engine::log::info("Requesting Banner Ad.");
    // The old view is destroyed before the pointer is overwritten, because afterwards this class
    // could no longer reach it.
    if (bannerView) bannerView->destroy();
    bannerView = BannerView::create(BANNER_AD_UNIT_ID, AdSize::smartBanner(), AdPosition::Top);
    engine::Ref<AdsManager> self(this);
    // A shared pointer captured by the view's own handler would form an ownership cycle. The weak
    // one also lets the posted task tell the current banner from a replaced one.
    std::weak_ptr<BannerView> view = bannerView;
    bannerView->onAdLoaded += [this, self, view] {
        OnAdLoadedEvent.raise();
        // The margin follows the banner that has just come on screen, if it is still the current one.
        MainThreadQueue::post([self, view] {
            // A late task of a replaced banner fails the comparison and leaves the margin alone.
            // The null test matters too: lock() on an expired view gives null, which would equal
            // an absent bannerView and lead to the throw in ResetUITopSize.
            if (self && self->bannerView && self->bannerView == view.lock()) self->ResetUITopSize();
        });
    };
    bannerView->onAdFailedToLoad += [this](const AdError&) { OnAdFailedToLoadEvent.raise(); };
    bannerView->onAdOpening += [this] { OnAdOpeningEvent.raise(); };
    bannerView->onAdClosed += [this] { OnAdClosedEvent.raise(); };
    bannerView->onAdLeavingApplication += [this] { OnAdLeavingApplicationEvent.raise(); };
    // Loading comes after the handlers are attached, so that no event of this load can be missed.
    bannerView->loadAd(CreateAdRequest());
    // Recomputes the margin from the new view at once; the load handler does so again when the ad
    // has arrived.
    ResetUITopSize();
}

void AdsManager::ShowBanner() {
    if (bannerView) {
        bannerView->show();
        ResetUITopSize();
    } else {
        // The first call has no view to show yet, so it creates one and starts a load;
        // RequestBannerAd updates the margin itself.
        RequestBannerAd();
    }
}

void AdsManager::HideBanner() {
    if (!bannerView) return;
    bannerView->hide();
    ResetUITopSize();
}

void AdsManager::DestroyBannerAd() {
    if (!bannerView) return;
    // The pointer stays set after destroy(), because ResetUITopSize throws without a view.
    bannerView->destroy();
    ResetUITopSize();
}

// --- Interstitial ---------------------------------------------------------------------------------------

void AdsManager::RequestAndLoadInterstitialAd() {
    engine::log::info("Requesting Interstitial Ad.");
    if (interstitialAd) interstitialAd->destroy();
    interstitialAd = InterstitialAd::create(INTERSTITIAL_AD_UNIT_ID);
    interstitialAd->onAdLoaded += [this] { OnAdLoadedEvent.raise(); };
    interstitialAd->onAdFailedToLoad += [this](const AdError&) { OnAdFailedToLoadEvent.raise(); };
    interstitialAd->onAdOpening += [this] { OnAdOpeningEvent.raise(); };
    interstitialAd->onAdClosed += [this] { OnAdClosedEvent.raise(); };
    interstitialAd->onAdLeavingApplication += [this] { OnAdLeavingApplicationEvent.raise(); };
    interstitialAd->loadAd(CreateAdRequest());
}

// Starts no load itself, unlike ShowRewardVideo: without an ad it returns silently, and an ad that
// is still loading only gives a log line.
void AdsManager::ShowInterstitial() {
    if (!interstitialAd) return;
    if (interstitialAd->isLoaded())
        interstitialAd->show();
    else
        engine::log::info("Interstitial ad is not ready yet");
}

void AdsManager::DestroyInterstitialAd() {
    if (interstitialAd) interstitialAd->destroy();
}

// --- Rewarded ad ----------------------------------------------------------------------------------------

void AdsManager::raiseRewardOnMainThread() {
    engine::Ref<AdsManager> self(this);
    MainThreadQueue::post([self] {
        if (!self) return;
        // Subscribers get rewardCount, 100 by default, read when the task runs. The event is
        // static but the amount belongs to the instance, so a destroyed service raises nothing.
        if (!OnCompleteRewardVideoEvent.empty()) OnCompleteRewardVideoEvent.raise(self->rewardCount);
    });
}

void AdsManager::RequestAndLoadRewardedAd() {
    engine::log::info("Requesting Rewarded Ad.");
    // The previous ad, if any, is neither destroyed nor unsubscribed.
    rewardedAd = RewardedAd::create(REWARDED_AD_UNIT_ID);
    rewardedAd->onAdLoaded += [this] { OnAdLoadedEvent.raise(); };
    rewardedAd->onAdFailedToLoad += [this](const AdError&) { OnAdFailedToLoadEvent.raise(); };
    rewardedAd->onAdOpening += [this] { OnAdOpeningEvent.raise(); };
    rewardedAd->onAdFailedToShow += [this](const AdError&) { OnAdFailedToShowEvent.raise(); };
    rewardedAd->onAdClosed += [this] { OnAdClosedEvent.raise(); };
    // The handlers above raise on the reporting thread. The reward goes through the main-thread
    // queue instead, because RewardVideoCompleteEvent keeps its subscribers in a plain vector
    // without a lock.
    rewardedAd->onUserEarnedReward += [this](const Reward&) { raiseRewardOnMainThread(); };
    rewardedAd->loadAd(CreateAdRequest());
}

void AdsManager::ShowRewardVideo() {
    // An existing ad is shown without asking whether it has loaded. With none, this call only
    // starts a load, and a later call has to show the ad.
    if (rewardedAd) {
        rewardedAd->show();
        return;
    }
    RequestAndLoadRewardedAd();
    engine::log::info("Rewarded ad is not ready yet.");
}

// --- Rewarded interstitial ------------------------------------------------------------------------------

void AdsManager::RequestAndLoadRewardedInterstitialAd() {
    engine::log::info("Requesting Rewarded Interstitial Ad.");
    // This format has no object to hold while it loads: the SDK hands one over in the callback, so
    // a failed load leaves the stored pointer as it was.
    RewardedInterstitialAd::loadAd(
        REWARDED_INTERSTITIAL_AD_UNIT_ID, CreateAdRequest(),
        [this](std::shared_ptr<RewardedInterstitialAd> ad, const std::optional<std::string>& error) {
            if (error) {
                // Copied because the task runs after this callback has returned, when the
                // referenced error may be gone.
                std::string text = *error;
                MainThreadQueue::post(
                    [text] { engine::log::info("RewardedInterstitialAd load failed, error: " + text); });
                return;
            }
            rewardedInterstitialAd.store(ad);
            MainThreadQueue::post([] { engine::log::info("RewardedInterstitialAd loaded"); });
            ad->onAdDidPresentFullScreenContent +=
                [] { MainThreadQueue::post([] { engine::log::info("Rewarded Interstitial presented."); }); };
            ad->onAdDidDismissFullScreenContent += [this] {
                MainThreadQueue::post([] { engine::log::info("Rewarded Interstitial dismissed."); });
                // Clearing the pointer makes the next ShowRewardInterstitial request a new ad
                // instead of showing the dismissed one again.
                rewardedInterstitialAd.store(nullptr);
            };
            ad->onAdFailedToPresentFullScreenContent += [this](const AdError&) {
                MainThreadQueue::post([] { engine::log::info("Rewarded Interstitial failed to present."); });
                rewardedInterstitialAd.store(nullptr);
            };
        });
}

void AdsManager::ShowRewardInterstitial() {
    // The local shared pointer keeps the ad alive during show(), even if a dismiss callback clears
    // the member meanwhile.
    if (auto ad = rewardedInterstitialAd.load()) {
        engine::Ref<AdsManager> self(this);
        ad->show([self](const Reward& reward) {
            const std::string amount = amountText(reward.amount);
            MainThreadQueue::post([self, amount] {
                engine::log::info("User Rewarded: " + amount);
                // The log shows the SDK's amount but subscribers get rewardCount: a reward of 2.5
                // is logged as "2.5" and raised as 100 by default. The log line is written even
                // when the component is gone.
                if (self && !OnCompleteRewardVideoEvent.empty())
                    OnCompleteRewardVideoEvent.raise(self->rewardCount);
            });
        });
        return;
    }
    RequestAndLoadRewardedInterstitialAd();
    engine::log::info("Rewarded ad is not ready yet.");
}

// Returns true for a name handled here and leaves the others to the base class. A further method
// to be scheduled through invoke needs its own branch.
bool AdsManager::callByName(std::string_view name, const std::optional<std::string>& arg) {
    if (name == "RequestAndLoadInterstitialAd") {
        RequestAndLoadInterstitialAd();
        return true;
    }
    if (name == "RequestAndLoadRewardedAd") {
        RequestAndLoadRewardedAd();
        return true;
    }
    if (name == "RequestAndLoadRewardedInterstitialAd") {
        RequestAndLoadRewardedInterstitialAd();
        return true;
    }
    return engine::Behaviour::callByName(name, arg);
}
