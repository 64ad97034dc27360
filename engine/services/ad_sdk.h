#pragma once
// The advertising SDK of this platform: our own stand-in, since no advertising SDK exists on the desktop.
// It offers what an ad service needs of one: an SDK-wide request configuration, initialisation with a
// completion handler, ad requests, banner views, interstitial, rewarded and rewarded-interstitial ads, and
// a main-thread queue. Behind it a simulated ad network (ad_network.h) answers after a latency on a thread
// of its own, and the ad screen (ad_screen.h) really shows the ads: a banner strip, full-screen
// interstitials and rewarded videos with a countdown.
//
// Threads: the completion handler, the load callbacks and every ad event are called on the network's
// thread, never on the main thread. Work that touches the game goes through MainThreadQueue::post, which
// the engine drains once per frame (frame phase 9). Create, load, show, hide and destroy ads on the main
// thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::ads {

struct AdScreenAccess;

// Short name of the SDK, as failure lines name it.
inline constexpr const char* kSdkName = "Placard";
// The test-device marker that stands for any emulator or simulator.
inline constexpr const char* kSimulatorDeviceId = "SIMULATOR";

// A list of handlers that may be added to on the main thread while another thread raises it. Handlers are
// called outside the lock, in the order added.
template <class... Args>
class AdEvent {
  public:
    using Handler = std::function<void(Args...)>;
    AdEvent() = default;
    // A copy has the same handlers (a component copied from a template keeps the listeners set on it).
    AdEvent(const AdEvent& other) {
        std::lock_guard lock(other.mutex_);
        handlers_ = other.handlers_;
    }
    AdEvent& operator=(const AdEvent&) = delete;

    void add(Handler h) {
        std::lock_guard lock(mutex_);
        handlers_.push_back(std::move(h));
    }
    AdEvent& operator+=(Handler h) {
        add(std::move(h));
        return *this;
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return handlers_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        handlers_.clear();
    }
    void raise(Args... args) const {
        std::vector<Handler> copy;
        {
            std::lock_guard lock(mutex_);
            copy = handlers_;
        }
        for (auto& h : copy) h(args...);
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Handler> handlers_;
};

// Whether requests ask for treatment as directed to children; Unspecified says neither.
enum class TagForChildDirectedTreatment { Unspecified = -1, False = 0, True = 1 };

struct RequestConfiguration {
    TagForChildDirectedTreatment tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
    std::vector<std::string> testDeviceIds;

    class Builder;
};

class RequestConfiguration::Builder {
  public:
    Builder& setTagForChildDirectedTreatment(TagForChildDirectedTreatment tag) {
        config_.tagForChildDirectedTreatment = tag;
        return *this;
    }
    Builder& setTestDeviceIds(std::vector<std::string> ids) {
        config_.testDeviceIds = std::move(ids);
        return *this;
    }
    RequestConfiguration build() const { return config_; }

  private:
    RequestConfiguration config_;
};

class AdRequest {
  public:
    class Builder;
    const std::vector<std::string>& testDevices() const { return testDevices_; }
    const std::vector<std::string>& keywords() const { return keywords_; }
    std::optional<bool> childDirected() const { return childDirected_; }
    const std::map<std::string, std::string>& extras() const { return extras_; }

  private:
    std::vector<std::string> testDevices_, keywords_;
    std::optional<bool> childDirected_;
    std::map<std::string, std::string> extras_;
    friend class Builder;
};

class AdRequest::Builder {
  public:
    Builder& addTestDevice(std::string id) {
        r_.testDevices_.push_back(std::move(id));
        return *this;
    }
    Builder& addKeyword(std::string keyword) {
        r_.keywords_.push_back(std::move(keyword));
        return *this;
    }
    Builder& tagForChildDirectedTreatment(bool tag) {
        r_.childDirected_ = tag;
        return *this;
    }
    Builder& addExtra(std::string key, std::string value) {
        r_.extras_[std::move(key)] = std::move(value);
        return *this;
    }
    AdRequest build() const { return r_; }

  private:
    AdRequest r_;
};

// Handed to the initialisation's completion handler: the state of each ad source.
struct InitializationStatus {
    std::map<std::string, bool> adapterReady;
};

struct AdError {
    std::string message;
};

struct Reward {
    std::string type;
    double amount = 0;
};

class MobileAds {
  public:
    // iOS only on real devices: the application pauses while a full-screen ad covers it. Here it stops
    // game time while a full-screen ad is up.
    static void setiOSAppPauseOnBackground(bool pause);
    static bool iOSAppPauseOnBackground();
    static void setRequestConfiguration(const RequestConfiguration& config);
    static RequestConfiguration requestConfiguration();
    // Starts the SDK. The handler is called once, on the network's thread, when the network is reachable.
    static void initialize(std::function<void(const InitializationStatus&)> onComplete);
};

// Actions posted from any thread, run on the main thread by drain(), which the engine calls once per frame
// (installed by AdScreen::install). An action that throws is logged; the others still run.
class MainThreadQueue {
  public:
    static void post(std::function<void()> action);
    // Runs the actions posted before the call; returns how many ran.
    static int drain();
    static size_t pending();
};

struct AdSize {
    int width = 0, height = 0;  // density-independent pixels; 0 x 0 for the smart size
    bool smart = false;
    // The full width of the screen, and a height the SDK picks from the screen's height.
    static AdSize smartBanner() { return {0, 0, true}; }
};

enum class AdPosition { Top, Bottom };

enum class AdFormat { Banner, Interstitial, Rewarded, RewardedInterstitial };
const char* adFormatName(AdFormat format);

// What the network and the screen know of every ad. Ads are shared: the network holds an ad while it
// answers a load, so an ad that its owner has let go of still gets its answer.
class Ad : public std::enable_shared_from_this<Ad> {
  public:
    virtual ~Ad() = default;
    Ad(const Ad&) = delete;
    Ad& operator=(const Ad&) = delete;

    AdFormat format() const { return format_; }
    const std::string& adUnitId() const { return adUnitId_; }
    bool isLoaded() const { return loaded_; }
    bool isLoading() const { return loading_; }
    bool destroyed() const { return destroyed_; }

  protected:
    Ad(AdFormat format, std::string adUnitId) : format_(format), adUnitId_(std::move(adUnitId)) {}
    void startLoad(const AdRequest& request);
    // Called by the network on its thread.
    virtual void loadSucceeded() = 0;
    virtual void loadFailed(const AdError& error) = 0;
    // Called on the main thread by the screen.
    virtual void opened() {}
    virtual void closed(bool completed) { (void)completed; }
    virtual void showFailed(const AdError& error) { (void)error; }
    virtual void rewardEarned(const Reward& reward) { (void)reward; }

    const AdFormat format_;
    const std::string adUnitId_;
    std::atomic<bool> loaded_{false}, loading_{false}, destroyed_{false};

    friend class AdNetwork;
    friend class AdScreen;
    friend struct AdScreenAccess;
};

class BannerView final : public Ad {
  public:
    BannerView(std::string adUnitId, AdSize size, AdPosition position);
    static std::shared_ptr<BannerView> create(std::string adUnitId, AdSize size, AdPosition position) {
        return std::make_shared<BannerView>(std::move(adUnitId), size, position);
    }

    AdEvent<> onAdLoaded;
    AdEvent<const AdError&> onAdFailedToLoad;
    AdEvent<> onAdOpening;
    AdEvent<> onAdClosed;
    AdEvent<> onAdLeavingApplication;

    void loadAd(const AdRequest& request) { startLoad(request); }
    // A banner appears by itself once loaded; hide and show switch it off and on.
    void show();
    void hide();
    void destroy();
    // On screen now: loaded, not hidden, not destroyed.
    bool onScreen() const { return loaded_ && visible_ && !destroyed_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }
    // Height in pixels on the current screen (the smart size depends on the screen's height and density).
    float getHeightInPixels() const;
    float getWidthInPixels() const;

  private:
    void loadSucceeded() override;
    void loadFailed(const AdError& error) override;
    void opened() override { onAdOpening.raise(); }
    void closed(bool) override { onAdClosed.raise(); }

    AdSize size_;
    AdPosition position_;
    std::atomic<bool> visible_{true};
};

class InterstitialAd final : public Ad {
  public:
    explicit InterstitialAd(std::string adUnitId) : Ad(AdFormat::Interstitial, std::move(adUnitId)) {}
    static std::shared_ptr<InterstitialAd> create(std::string adUnitId) {
        return std::make_shared<InterstitialAd>(std::move(adUnitId));
    }

    AdEvent<> onAdLoaded;
    AdEvent<const AdError&> onAdFailedToLoad;
    AdEvent<> onAdOpening;
    AdEvent<> onAdClosed;
    AdEvent<> onAdLeavingApplication;

    void loadAd(const AdRequest& request) { startLoad(request); }
    // Shows the ad full screen when it has loaded; otherwise nothing happens.
    void show();
    void destroy();

  private:
    void loadSucceeded() override;
    void loadFailed(const AdError& error) override;
    void opened() override { onAdOpening.raise(); }
    void closed(bool) override { onAdClosed.raise(); }
};

class RewardedAd final : public Ad {
  public:
    explicit RewardedAd(std::string adUnitId) : Ad(AdFormat::Rewarded, std::move(adUnitId)) {}
    static std::shared_ptr<RewardedAd> create(std::string adUnitId) {
        return std::make_shared<RewardedAd>(std::move(adUnitId));
    }

    AdEvent<> onAdLoaded;
    AdEvent<const AdError&> onAdFailedToLoad;
    AdEvent<> onAdOpening;
    AdEvent<const AdError&> onAdFailedToShow;
    AdEvent<> onAdClosed;
    AdEvent<const Reward&> onUserEarnedReward;

    void loadAd(const AdRequest& request) { startLoad(request); }
    // Plays the video. An ad that has not loaded (or whose show the network refuses) fails to show.
    void show();

  private:
    void loadSucceeded() override;
    void loadFailed(const AdError& error) override;
    void opened() override { onAdOpening.raise(); }
    void closed(bool) override { onAdClosed.raise(); }
    void showFailed(const AdError& error) override { onAdFailedToShow.raise(error); }
    void rewardEarned(const Reward& reward) override { onUserEarnedReward.raise(reward); }
};

class RewardedInterstitialAd final : public Ad {
  public:
    explicit RewardedInterstitialAd(std::string adUnitId)
        : Ad(AdFormat::RewardedInterstitial, std::move(adUnitId)) {}

    // The callback gets the loaded ad, or no ad and an error text.
    using LoadCallback =
        std::function<void(std::shared_ptr<RewardedInterstitialAd>, const std::optional<std::string>& error)>;
    static void loadAd(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);

    AdEvent<> onAdDidPresentFullScreenContent;
    AdEvent<> onAdDidDismissFullScreenContent;
    AdEvent<const AdError&> onAdFailedToPresentFullScreenContent;

    void show(std::function<void(const Reward&)> onReward);

  private:
    void loadSucceeded() override;
    void loadFailed(const AdError& error) override;
    void opened() override { onAdDidPresentFullScreenContent.raise(); }
    void closed(bool) override { onAdDidDismissFullScreenContent.raise(); }
    void showFailed(const AdError& error) override { onAdFailedToPresentFullScreenContent.raise(error); }
    void rewardEarned(const Reward& reward) override;

    LoadCallback loadCallback_;
    std::mutex rewardMutex_;
    std::function<void(const Reward&)> onReward_;
};

}  // namespace engine::ads
