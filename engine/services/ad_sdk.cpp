/*
 * Implements the ads' public calls on top of the simulated network and the ad screen. A load
 * resets the ad's flags and hands a shared pointer to the network, whose worker later calls
 * loadSucceeded or loadFailed, and these raise events or run a callback on that thread. Showing
 * goes through AdScreen::present, which decides whether the ad goes up. Work for the game returns
 * through MainThreadQueue, a locked list that the main thread drains.
 */
#include "engine/services/ad_sdk.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/services/ad_network.h"
#include "engine/services/ad_screen.h"

namespace engine::ads {

namespace {

std::mutex g_configMutex;
RequestConfiguration g_config;
std::atomic<bool> g_pauseOnBackground{false};

std::mutex g_queueMutex;
std::vector<std::function<void()>> g_queue;

// How long an initialisation waits before it looks at the network again while it cannot reach it.
constexpr double kInitRetrySeconds = 1.0;

// Runs on the network's thread and posts itself again until the network is reachable. The retry
// delay must stay above zero: a retry due at once would keep AdNetwork::waitIdle() from ever
// returning while offline.
void initWhenReachable(std::function<void(const InitializationStatus&)> onComplete) {
    if (!AdNetwork::reachable()) {
        AdNetwork::dispatch([onComplete] { initWhenReachable(onComplete); }, kInitRetrySeconds);
        return;
    }
    InitializationStatus status;
    status.adapterReady["simulated network"] = true;
    if (onComplete) onComplete(status);
}

}  // namespace

const char* adFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
        case AdFormat::RewardedInterstitial:
            return "rewarded interstitial";
    }
    return "ad";
}

// --- Global --------------------------------------------------------------------------------------------

void MobileAds::setiOSAppPauseOnBackground(bool pause) {
    g_pauseOnBackground = pause;
}

bool MobileAds::iOSAppPauseOnBackground() {
    return g_pauseOnBackground;
}

void MobileAds::setRequestConfiguration(const RequestConfiguration& config) {
    std::lock_guard lock(g_configMutex);
    g_config = config;
}

RequestConfiguration MobileAds::requestConfiguration() {
    std::lock_guard lock(g_configMutex);
    return g_config;
}

void MobileAds::initialize(std::function<void(const InitializationStatus&)> onComplete) {
    AdNetwork::dispatch([onComplete = std::move(onComplete)] { initWhenReachable(onComplete); },
                        AdNetwork::settings().latency);
}

void MainThreadQueue::post(std::function<void()> action) {
    // An empty function is dropped here, as calling it in drain() would throw.
    if (!action) return;
    std::lock_guard lock(g_queueMutex);
    g_queue.push_back(std::move(action));
}

int MainThreadQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(g_queueMutex);
        if (g_queue.empty()) return 0;
        // Swapping the list out lets the actions run without the lock, so an action can post
        // another. That one waits for the next drain, which keeps a self-posting action from
        // looping here.
        batch.swap(g_queue);
    }
    for (auto& action : batch) log::guarded(nullptr, action);
    // Counts the actions that threw as well.
    return static_cast<int>(batch.size());
}

size_t MainThreadQueue::pending() {
    std::lock_guard lock(g_queueMutex);
    return g_queue.size();
}

// --- Ads -----------------------------------------------------------------------------------------------

void Ad::startLoad(const AdRequest& request) {
    (void)request;  // the simulated network fills every request alike
    // A destroyed ad gets no answer at all, neither success nor failure.
    if (destroyed_) return;
    // Loading again takes a banner off the screen until the new answer arrives, since onScreen()
    // needs this flag.
    loaded_ = false;
    loading_ = true;
    if (format_ == AdFormat::Banner)
        AdScreen::trackBanner(std::static_pointer_cast<BannerView>(shared_from_this()));
    char when[48] = "";
    if (Engine* e = Engine::instance()) std::snprintf(when, sizeof when, " (%.3f s)", e->time().time);
    log::info(std::string("ad network: ") + adFormatName(format_) + " load started" + when);
    // shared_from_this() throws unless a shared_ptr owns the ad, so ads have to be made with
    // create() or std::make_shared.
    AdNetwork::load(shared_from_this());
}

BannerView::BannerView(std::string adUnitId, AdSize size, AdPosition position)
    : Ad(AdFormat::Banner, std::move(adUnitId)), size_(size), position_(position) {}

void BannerView::show() {
    visible_ = true;
}

void BannerView::hide() {
    visible_ = false;
}

void BannerView::destroy() {
    // A load under way still gets its answer and may set loaded_, but onScreen() stays false
    // because of this flag.
    destroyed_ = true;
    visible_ = false;
}

float BannerView::getHeightInPixels() const {
    return AdScreen::bannerHeightPixels(size_);
}

float BannerView::getWidthInPixels() const {
    return AdScreen::bannerWidthPixels(size_);
}

void BannerView::loadSucceeded() {
    onAdLoaded.raise();
}

void BannerView::loadFailed(const AdError& error) {
    onAdFailedToLoad.raise(error);
}

void InterstitialAd::show() {
    if (destroyed_ || !loaded_) return;
    AdScreen::present(shared_from_this());
}

void InterstitialAd::destroy() {
    destroyed_ = true;
    // If the ad is up it is closed like a press of its button, including the closed event.
    AdScreen::dismiss(this);
}

void InterstitialAd::loadSucceeded() {
    onAdLoaded.raise();
}

void InterstitialAd::loadFailed(const AdError& error) {
    onAdFailedToLoad.raise(error);
}

void RewardedAd::show() {
    // Unlike the interstitial, this passes on an ad that has not loaded, so that present() can
    // answer with onAdFailedToShow.
    AdScreen::present(shared_from_this());
}

void RewardedAd::loadSucceeded() {
    onAdLoaded.raise();
}

void RewardedAd::loadFailed(const AdError& error) {
    onAdFailedToLoad.raise(error);
}

void RewardedInterstitialAd::loadAd(const std::string& adUnitId, const AdRequest& request,
                                    LoadCallback callback) {
    auto ad = std::make_shared<RewardedInterstitialAd>(adUnitId);
    // Stored before the load starts, because with no latency the worker may answer straight away.
    // After this function returns, the queued load is what keeps the ad alive.
    ad->loadCallback_ = std::move(callback);
    ad->startLoad(request);
}

void RewardedInterstitialAd::show(std::function<void(const Reward&)> onReward) {
    {
        // The network's thread reads onReward_ in rewardEarned(), hence the lock. It is set before
        // the ad is presented, so the reward finds it.
        std::lock_guard lock(rewardMutex_);
        onReward_ = std::move(onReward);
    }
    AdScreen::present(shared_from_this());
}

void RewardedInterstitialAd::loadSucceeded() {
    // The callback is the ad's only holder: once it has the ad, the ad no longer holds it.
    LoadCallback cb = std::move(loadCallback_);
    if (cb) cb(std::static_pointer_cast<RewardedInterstitialAd>(shared_from_this()), std::nullopt);
}

void RewardedInterstitialAd::loadFailed(const AdError& error) {
    // Moved out so that the callback runs for one answer only and what it captured is released
    // afterwards.
    LoadCallback cb = std::move(loadCallback_);
    if (cb) cb(nullptr, error.message);
}

void RewardedInterstitialAd::rewardEarned(const Reward& reward) {
    std::function<void(const Reward&)> cb;
    {
        std::lock_guard lock(rewardMutex_);
        // Copied so that the call happens outside the lock; a callback that calls show() again
        // would otherwise deadlock on rewardMutex_.
        cb = onReward_;
    }
    if (cb) cb(reward);
}

}  // namespace engine::ads
