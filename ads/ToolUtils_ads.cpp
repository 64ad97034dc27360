// ToolUtils: the ad facade and the reward-unlock bookkeeping.
#include <stdexcept>

#include "ads/AdsManager.h"
#include "app/BaseApplication.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "util/ToolUtils.h"

// Unlock flags by lock key, held in memory only; a key that is absent counts as locked.
std::unordered_map<std::string, bool> ToolUtils::s_getFreeUnlockedMap;
std::string ToolUtils::s_lastWatchGetFreeLockKey;
ToolUtils::RewardVideoEvent ToolUtils::OnGetFreeRewardVideoCallback;
ToolUtils::RewardVideoEvent ToolUtils::OnGetFreeRewardVideoClose;
ToolUtils::RewardVideoEvent ToolUtils::OnGetFreeRewardVideoStart;

namespace {

// Gate of the three show calls. HideAds does not use it, so a banner can also be hidden while
// offline.
bool online() {
    return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

// The ad service of the application instance; throws when there is no instance or no ad service.
AdsManager& adService() {
    if (!BaseApplication::HasAppInstance()) throw std::logic_error("no application instance");
    return *BaseApplication::AppAds();  // throws when there is no ad service
}

}  // namespace

// --- Reward-video events --------------------------------------------------------------------------------

ToolUtils::RewardVideoEvent::SubscriptionId ToolUtils::RewardVideoEvent::subscribe(
    RewardVideoCallbackDelegate callback) {
    // Taken once, outside the loop, so a retry keeps the same id.
    const SubscriptionId id = next_++;
    std::shared_ptr<const List> old = list_.load();
    for (;;) {
        auto fresh = std::make_shared<List>(*old);
        fresh->emplace_back(id, callback);
        // Lists are never changed in place: a copy is extended and swapped in if nobody else was
        // faster. Say two threads start from {1}: one installs {1,2}, the other's exchange fails,
        // and it must find the current list in old, so that it copies {1,2} and installs {1,2,3}.
        if (list_.compareExchange(old, std::shared_ptr<const List>(std::move(fresh)))) return id;
    }
}

bool ToolUtils::RewardVideoEvent::unsubscribe(SubscriptionId id) {
    std::shared_ptr<const List> old = list_.load();
    for (;;) {
        auto fresh = std::make_shared<List>(*old);
        // An unknown or already removed id ends here, with no new list installed.
        if (std::erase_if(*fresh, [id](const auto& e) { return e.first == id; }) == 0) return false;
        if (list_.compareExchange(old, std::shared_ptr<const List>(std::move(fresh)))) return true;
    }
}

size_t ToolUtils::RewardVideoEvent::subscriberCount() const {
    return list_.load()->size();
}

void ToolUtils::RewardVideoEvent::raise(const std::string& getFreeLockKey, int32_t rewarded) const {
    // Callbacks run over this snapshot, so they may subscribe or unsubscribe freely. Such changes
    // take effect from the next raise, and a callback removed meanwhile can still be called once.
    const std::shared_ptr<const List> list = list_.load();
    for (const auto& [id, callback] : *list) callback(getFreeLockKey, rewarded);
}

// --- Ad facade ------------------------------------------------------------------------------------------

void ToolUtils::ShowBanner() {
    if (!online()) return;
    try {
        // adService() throws without an application or ad service; the catch keeps that from
        // breaking off the root's creation step, which calls this.
        adService().ShowBanner();
        engine::log::info("show  banner");
    } catch (...) {
        engine::log::info("banner 异常！");
    }
}

void ToolUtils::ShowInterstitial() {
    if (!online()) return;
    // No catch here, so a missing ad service reaches the caller as an exception. The log line
    // below appears even if no interstitial was ready.
    adService().ShowInterstitial();
    engine::log::info("show ad interstitial");
}

void ToolUtils::ShowAdReward() {
    if (!online()) return;
    try {
        adService().ShowRewardVideo();
        engine::log::info("show reward");
    } catch (...) {
        // The caller is a button: a failure here shows nothing and says nothing.
    }
}

void ToolUtils::HideAds() {
    try {
        AdsManager& ads = adService();
        if (ads.hasBannerView()) ads.HideBanner();
    } catch (...) {
        engine::log::info(std::string(engine::ads::kSdkName) + " 异常！");
    }
}

// --- Reward unlocks -------------------------------------------------------------------------------------

bool ToolUtils::IsGetFreeUnlocked(const std::string& getFreeLockKey) {
    auto it = s_getFreeUnlockedMap.find(getFreeLockKey);
    // Uses find because operator[] would insert an entry for every key merely asked about.
    return it != s_getFreeUnlockedMap.end() && it->second;
}

void ToolUtils::SetGetFreeUnlocked(const std::string& getFreeLockKey, bool value) {
    s_getFreeUnlockedMap[getFreeLockKey] = value;
}

void ToolUtils::ClearGetFreeUnlocked() {
    s_getFreeUnlockedMap.clear();
}

bool ToolUtils::IsGetFreeRewardVideoReady() {
    return false;
}

std::string ToolUtils::GetLastRewardVideoLockKey() {
    return s_lastWatchGetFreeLockKey;
}
