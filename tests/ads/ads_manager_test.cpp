// The ad service over the SDK stand-in: start-up timeline, banner, interstitial, rewarded ad, rewarded
// interstitial, and what each does when the network fails it.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/core/time.h"
#include "engine/platform/input.h"
#include "engine/ui/canvas.h"
#include "tests/ads/ads_fixture.h"

using namespace engine::ads;
using ads_testing::AdsTest;
using ads_testing::kDt;
using ads_testing::kLatency;

namespace {

// Counts the service's events. The counters are atomic, so they stay right whichever thread raises
// an event.
struct EventCounts {
    std::atomic<int> loaded{0}, failedToLoad{0}, opening{0}, failedToShow{0}, closed{0}, earned{0};
    // The handlers keep a pointer to this object and are not removed, so it must stay alive for as
    // long as the service may raise events.
    void watch(AdsManager& ads) {
        ads.OnAdLoadedEvent += [this] { ++loaded; };
        ads.OnAdFailedToLoadEvent += [this] { ++failedToLoad; };
        ads.OnAdOpeningEvent += [this] { ++opening; };
        ads.OnAdFailedToShowEvent += [this] { ++failedToShow; };
        ads.OnAdClosedEvent += [this] { ++closed; };
        ads.OnUserEarnedRewardEvent += [this] { ++earned; };
    }
};

// Rewards that reach the reward event, with their amounts.
struct RewardLog {
    std::vector<int32_t> amounts;
    // The event is static and outlives the log, so the handler is registered under this object's
    // address and the destructor removes it by the same key.
    RewardLog() {
        AdsManager::OnCompleteRewardVideoEvent.add(this, [this](int32_t a) { amounts.push_back(a); });
    }
    ~RewardLog() { AdsManager::OnCompleteRewardVideoEvent.remove(this); }
};

}  // namespace

TEST_F(AdsTest, StartConfiguresTheSdkAndLoadsTheThreeAdsSixSecondsAfterInitialisation) {
    AdsManager& ads = attachService();
    EXPECT_TRUE(MobileAds::iOSAppPauseOnBackground());
    RequestConfiguration config = MobileAds::requestConfiguration();
    EXPECT_EQ(config.tagForChildDirectedTreatment, TagForChildDirectedTreatment::Unspecified);
    EXPECT_EQ(config.testDeviceIds,
              (std::vector<std::string>{kSimulatorDeviceId, AdsManager::TEST_DEVICE_ID}));
    EXPECT_EQ(count("Initialization complete"), 0) << "the SDK answers after its latency";

    double initAt = -1;
    // Looks for the SDK's answer for at most 60 frames, one second, and stops in the frame that
    // logs it, because the six seconds are counted from there.
    for (int i = 0; i < 60 && initAt < 0; ++i) {
        step();
        if (count("Initialization complete") == 1) initAt = engine::Time::timeAsDouble();
    }
    ASSERT_GE(initAt, 0);
    EXPECT_FALSE(ads.interstitial());
    // 358 frames, two short of the 360 that make six seconds. The next four frames cross the mark,
    // so the loads must start between frame 358 and frame 362.
    stepFor(6 - 2 * kDt);
    EXPECT_EQ(count("Requesting Interstitial Ad."), 0) << "not before 6 s";
    stepFor(4 * kDt);
    EXPECT_EQ(lines({"Requesting"}),
              (std::vector<std::string>{"Requesting Interstitial Ad.", "Requesting Rewarded Ad.",
                                        "Requesting Rewarded Interstitial Ad."}));
    ASSERT_TRUE(ads.interstitial());
    ASSERT_TRUE(ads.rewarded());
    EXPECT_EQ(ads.banner(), nullptr) << "the banner waits for the first ShowBanner";
    // 12 frames, twice the latency, so that all three requests have been answered.
    stepFor(2 * kLatency);
    EXPECT_TRUE(ads.interstitial()->isLoaded());
    EXPECT_TRUE(ads.rewarded()->isLoaded());
    EXPECT_EQ(count("RewardedInterstitialAd load failed, error: Invalid request: the ad unit id is empty."),
              1);
    EXPECT_FALSE(ads.rewardedInterstitial());
}

TEST_F(AdsTest, ShowBannerRequestsOnceThenShowsTheViewAndTheMarginFollowsIt) {
    AdsManager& ads = attachService();
    // The first call finds no view and requests one. The view exists at once, but it is still
    // loading and takes no room on the screen.
    ads.ShowBanner();
    EXPECT_EQ(count("Requesting Banner Ad."), 1);
    auto first = ads.banner();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->position(), AdPosition::Top);
    EXPECT_TRUE(first->size().smart);
    EXPECT_TRUE(first->isLoading());
    EXPECT_EQ(engine::Canvas::screenTopInset(), 0) << "nothing on screen yet";
    stepFor(kLatency + 2 * kDt);
    EXPECT_TRUE(first->onScreen()) << "a loaded banner shows by itself";
    // 960 px at 160 dpi is 960 points high: the smart size is 90 points.
    EXPECT_EQ(first->getHeightInPixels(), 90);
    EXPECT_EQ(engine::Canvas::screenTopInset(), 90);

    // Hiding keeps the view and gives its margin back to the canvas, so the next ShowBanner needs
    // no new load.
    ads.HideBanner();
    EXPECT_FALSE(first->onScreen());
    EXPECT_EQ(engine::Canvas::screenTopInset(), 0);
    ads.ShowBanner();
    EXPECT_EQ(count("Requesting Banner Ad."), 1) << "the existing view is shown again";
    EXPECT_EQ(ads.banner(), first);
    EXPECT_EQ(engine::Canvas::screenTopInset(), 90);

    // Unlike ShowBanner, a direct request replaces the view even when a working one exists.
    ads.RequestBannerAd();
    EXPECT_TRUE(first->destroyed()) << "a new request destroys the old view";
    EXPECT_NE(ads.banner(), first);
    // Destroying leaves the stored reference in place, so a non-null banner() does not prove a
    // usable view; destroyed() has to be asked as well.
    ads.DestroyBannerAd();
    EXPECT_TRUE(ads.banner()) << "the reference stays";
    EXPECT_TRUE(ads.banner()->destroyed());
    EXPECT_EQ(engine::Canvas::screenTopInset(), 0);
}

TEST_F(AdsTest, ResetUITopSizeNeedsABannerView) {
    AdsManager& ads = attachService();
    // No banner has been requested at this point, so there is no view whose height could be used.
    EXPECT_THROW(ads.ResetUITopSize(), std::logic_error);
}

TEST_F(AdsTest, ShowRequestsBeforeDuringAndAfterLoads) {
    AdsManager& ads = attachService();
    EventCounts events;
    events.watch(ads);

    // Before the timed loads: no interstitial, no rewarded ad.
    ads.ShowInterstitial();
    EXPECT_TRUE(lines({"Interstitial", "Rewarded"}).empty()) << "no interstitial: silently nothing";
    // Unlike the interstitial, a missing rewarded ad is requested on the spot; the call still
    // shows nothing itself, since the load has only begun.
    ads.ShowRewardVideo();
    EXPECT_EQ(lines({"Rewarded"}),
              (std::vector<std::string>{"Requesting Rewarded Ad.", "Rewarded ad is not ready yet."}));
    auto first = ads.rewarded();
    ASSERT_TRUE(first);
    EXPECT_FALSE(AdScreen::fullScreenAdShowing());

    // While loading.
    ads.RequestAndLoadInterstitialAd();
    // Now an interstitial exists but has not loaded, and that case is logged, where a missing one
    // was passed over silently.
    ads.ShowInterstitial();
    EXPECT_EQ(count("Interstitial ad is not ready yet"), 1);
    ads.RequestAndLoadRewardedAd();  // as the timed load does
    // The new request replaces the stored reference without destroying the earlier ad, which goes
    // on loading.
    auto second = ads.rewarded();
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->destroyed());
    stepFor(kLatency + 2 * kDt);
    // The first rewarded ad still answers through its subscriptions: three ads loaded.
    EXPECT_EQ(events.loaded, 3);
    EXPECT_TRUE(first->isLoaded());

    // Loaded: the interstitial shows, and closing it raises the closed event.
    ads.ShowInterstitial();
    // The show reaches the ad screen by the next frame, so a step comes before the check.
    step();
    EXPECT_EQ(AdScreen::showingFormat(), AdFormat::Interstitial);
    EXPECT_EQ(events.opening, 1);
    AdScreen::closeFullScreenAd();
    step();
    EXPECT_EQ(events.closed, 1);
}

TEST_F(AdsTest, RewardsRaiseTheEventOnceWithOneHundredWhateverTheAmountAndClosingEarlyGrantsNothing) {
    struct Case {
        double amount;
        bool watchToEnd;
        bool subscribed;
        std::vector<int32_t> expected;
    };
    // The network's amount never reaches the event: 10 and 2.5 both give 100. The third case
    // closes the video early. The last one has no subscriber, so its empty list is not compared;
    // it only shows that the video runs and closes normally without one.
    const Case cases[] = {
        {10, true, true, {100}},
        {2.5, true, true, {100}},
        {10, false, true, {}},
        {10, true, false, {}},
    };
    AdsManager& ads = attachService();
    // The only request in this test. The loop makes none, so an ad has to be ready again whenever
    // a new round starts.
    ads.RequestAndLoadRewardedAd();
    stepFor(kLatency + 2 * kDt);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "amount " << c.amount << (c.watchToEnd ? " watched" : " closed early"));
        auto settings = AdNetwork::settings();
        settings.rewardAmount = c.amount;
        AdNetwork::configure(settings);
        std::optional<RewardLog> rewards;
        // Subscribes for this round only; the log is destroyed at the end of the loop body and
        // unsubscribes itself.
        if (c.subscribed) rewards.emplace();
        ads.ShowRewardVideo();
        step();
        ASSERT_EQ(AdScreen::showingFormat(), AdFormat::Rewarded);
        EXPECT_EQ(engine::Time::timeScale(), 0) << "the game stands still under the video";
        if (c.watchToEnd) {
            // 2 s of video plus 1.5 s, 210 frames, which is enough for the video to end and the ad
            // to close by itself.
            stepFor(settings.videoSeconds + 1.5);
        } else {
            // One second is half of the video. The wait after closing runs past the point where it
            // would have ended, so a late reward would still be caught.
            stepFor(1);
            AdScreen::closeFullScreenAd();
            stepFor(settings.videoSeconds + 1.5);
        }
        EXPECT_FALSE(AdScreen::fullScreenAdShowing());
        EXPECT_EQ(engine::Time::timeScale(), 1);
        if (rewards) {
            EXPECT_EQ(rewards->amounts, c.expected);
        }
    }
}

TEST_F(AdsTest, FailedLoadsAndShowsRaiseTheirEventsAndNothingElse) {
    AdsManager& ads = attachService();
    EventCounts events;
    events.watch(ads);
    auto settings = AdNetwork::settings();
    // Without fill the network answers each request with a failure.
    settings.fill = false;
    AdNetwork::configure(settings);
    ads.RequestBannerAd();
    ads.RequestAndLoadInterstitialAd();
    ads.RequestAndLoadRewardedAd();
    stepFor(kLatency + 2 * kDt);
    // One for each of the three requests. Only 9 frames have run, so the timed loads have not
    // added to the count.
    EXPECT_EQ(events.failedToLoad, 3);
    EXPECT_EQ(events.loaded, 0);
    EXPECT_EQ(engine::Canvas::screenTopInset(), 0);
    EXPECT_EQ(lines({"fail", "error"}).size(), 0u) << "no log, no retry";

    // A rewarded ad that has not loaded, or that the network will not show, fails to show.
    ads.ShowRewardVideo();
    step();
    // This time the load succeeds and only the presentation fails.
    settings.fill = true;
    settings.failShow = true;
    AdNetwork::configure(settings);
    ads.RequestAndLoadRewardedAd();
    stepFor(kLatency + 2 * kDt);
    ads.ShowRewardVideo();
    step();
    // One from the ad that never loaded and one from the ad the network refused to show.
    EXPECT_EQ(events.failedToShow, 2);
    EXPECT_FALSE(AdScreen::fullScreenAdShowing());
}

TEST_F(AdsTest, RewardedInterstitialLoadsShowsAndIsClearedWhenDismissedOrWhenItFailsToPresent) {
    // Set before the service is attached, so that every load in this test uses this id.
    AdsManager::REWARDED_INTERSTITIAL_AD_UNIT_ID = "test/rewarded-interstitial";
    AdsManager& ads = attachService();
    RewardLog rewards;
    auto settings = AdNetwork::settings();
    settings.rewardAmount = 10;
    AdNetwork::configure(settings);

    // With nothing stored, the show request starts a load and returns; the caller has to ask again
    // once it has finished.
    ads.ShowRewardInterstitial();
    EXPECT_EQ(lines({"Rewarded"}), (std::vector<std::string>{"Requesting Rewarded Interstitial Ad.",
                                                             "Rewarded ad is not ready yet."}));
    stepFor(kLatency + 2 * kDt);
    EXPECT_EQ(count("RewardedInterstitialAd loaded"), 1);
    ASSERT_TRUE(ads.rewardedInterstitial());

    ads.ShowRewardInterstitial();
    stepFor(settings.videoSeconds + 1.5);
    EXPECT_EQ(count("Rewarded Interstitial presented."), 1);
    EXPECT_EQ(count("User Rewarded: 10"), 1);
    // The log above reports the network's amount of 10, while the event carries the fixed 100.
    EXPECT_EQ(rewards.amounts, (std::vector<int32_t>{100}));
    EXPECT_EQ(count("Rewarded Interstitial dismissed."), 1);
    EXPECT_FALSE(ads.rewardedInterstitial()) << "dismissed: the next show loads again";

    ads.ShowRewardInterstitial();
    EXPECT_EQ(count("Requesting Rewarded Interstitial Ad."), 2);
    stepFor(kLatency + 2 * kDt);
    // Changed only after the ad has loaded, so the failure belongs to the presentation and not to
    // the load.
    settings.failShow = true;
    AdNetwork::configure(settings);
    ads.ShowRewardInterstitial();
    stepFor(2 * kDt);
    EXPECT_EQ(count("Rewarded Interstitial failed to present."), 1);
    EXPECT_FALSE(ads.rewardedInterstitial());
}

TEST_F(AdsTest, RewardedInterstitialLoadFailuresLogTheErrorTextEvenWhenItIsEmpty) {
    AdsManager::REWARDED_INTERSTITIAL_AD_UNIT_ID = "test/rewarded-interstitial";
    AdsManager& ads = attachService();
    for (std::string error : {"No ad to show.", ""}) {
        // Each round starts with an empty log, so the counts below cover that round alone.
        logSink->clear();
        auto settings = AdNetwork::settings();
        settings.failLoad = true;
        settings.failLoadText = error;
        AdNetwork::configure(settings);
        ads.RequestAndLoadRewardedInterstitialAd();
        stepFor(kLatency + 2 * kDt);
        EXPECT_EQ(count("RewardedInterstitialAd load failed, error: " + error), 1) << error;
        EXPECT_FALSE(ads.rewardedInterstitial());
        // Every show request while none is stored starts another load.
        ads.ShowRewardInterstitial();
        // The explicit request and the one started by the show.
        EXPECT_EQ(count("Requesting Rewarded Interstitial Ad."), 2);
        EXPECT_EQ(count("Rewarded ad is not ready yet."), 1);
        // Lets the second load fail as well before the next round clears the log; otherwise its
        // line could be counted there.
        stepFor(kLatency + 2 * kDt);
    }
}

TEST_F(AdsTest, AFullScreenAdTakesTheInputAndEscapeClosesIt) {
    AdsManager& ads = attachService();
    ads.RequestAndLoadInterstitialAd();
    stepFor(kLatency + 2 * kDt);
    ads.ShowInterstitial();
    step();
    ASSERT_TRUE(AdScreen::fullScreenAdShowing());
    // A click beside the close button reaches nobody; Escape closes the ad and nobody else sees it.
    engine::Input::click({270, 480});
    step();
    EXPECT_TRUE(AdScreen::fullScreenAdShowing());
    // The game's input does not see the press either, so a tap on an ad cannot turn the ball.
    EXPECT_FALSE(engine::Input::getMouseButtonDown(0));
    engine::Input::tapKey(engine::Key::Escape);
    step();
    EXPECT_FALSE(AdScreen::fullScreenAdShowing());
    EXPECT_FALSE(engine::Input::getKeyDown(engine::Key::Escape));
    // The close button closes it too.
    ads.ShowInterstitial();
    step();
    // The button's two opposite corners; the click goes to the point halfway between them.
    auto [cmin, cmax] = AdScreen::closeButton();
    engine::Input::click({(cmin.x + cmax.x) / 2, (cmin.y + cmax.y) / 2});
    step();
    EXPECT_FALSE(AdScreen::fullScreenAdShowing());
}
