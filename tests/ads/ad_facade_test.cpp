// The ad facade of ToolUtils: the reachability gate, the shield around the ad service, the start-up
// requests, and the reward-unlock bookkeeping.
#include <gtest/gtest.h>

#include "app/BaseApplication.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/application.h"
#include "scenes/Scenes.h"
#include "tests/ads/ads_fixture.h"
#include "util/ToolUtils.h"

using namespace engine::ads;
using ads_testing::AdsTest;
using ads_testing::kDt;
using ads_testing::kLatency;

namespace {

class FacadeTest : public AdsTest {
  protected:
    // The scenes must be registered before coldStart() can load one by name.
    FacadeTest() {
        engine::PhysicsWorld::install(*engine_);  // the splash scene goes on to the game's
        scenes::registerAll(*engine_);
    }
    // Loads the splash scene directly and hands back the ad service its root has created by then.
    // No frame has run when this returns, so a test can tell what the root does during its
    // creation from what it does in the first frame.
    AdsManager& coldStart() {
        engine_->loadSceneNow(scenes::kSplashScene);
        return *BaseApplication::AppAds();
    }
};

}  // namespace

TEST_F(FacadeTest, ColdStartRequestsTheBannerInTheRootsCreationAndAgainBeforeItsFirstFrame) {
    AdsManager& ads = coldStart();
    // The search is case-sensitive: "Banner" finds the service's request and "banner" the facade's
    // line, so both needles are needed to check their order.
    EXPECT_EQ(lines({"Banner", "banner", "当前语言版本"}),
              (std::vector<std::string>{"Requesting Banner Ad.", "show  banner",
                                        "当前语言版本：" + engine::Application::systemLanguage()}));
    EXPECT_TRUE(ads.hasBannerView());
    EXPECT_EQ(BaseApplication::AppInstance()->mAds, BaseApplication::AppAds());
    step();
    EXPECT_EQ(count("show  banner"), 2);
    EXPECT_EQ(count("Requesting Banner Ad."), 1) << "the second request shows the existing view";
    // The facade still reaches the ad service once the splash root has gone with its scene.
    stepFor(3.2);
    EXPECT_FALSE(BaseApplication::AppInstance());
    ToolUtils::ShowBanner();
    // Four in all: the two from the splash root counted above, one from the game scene and one
    // from the call just made.
    EXPECT_EQ(count("show  banner"), 4) << "the game scene's request and this one";
    EXPECT_EQ(count("banner 异常！"), 0);
}

TEST_F(FacadeTest, OfflineShowsNothingAndWritesNothingButHideStillHides) {
    AdsManager& ads = coldStart();
    // 0.1 s plus two frames comes to 8 frames: 6 for the network's latency and 2 spare for the
    // answer to reach the main thread and the screen.
    stepFor(kLatency + 2 * kDt);
    ASSERT_TRUE(ads.banner()->onScreen());
    // The network goes away only once the banner is up, so that HideAds has something to hide at
    // the end.
    engine::Application::setOffline(true);
    logSink->clear();
    // The counter belongs to the network and already includes the start-up loads, so it is
    // compared with its value here and not with zero.
    const long loads = AdNetwork::loadsStarted();
    ToolUtils::ShowBanner();
    ToolUtils::ShowAdReward();
    ToolUtils::ShowInterstitial();
    step();
    EXPECT_TRUE(logSink->entries().empty());
    EXPECT_EQ(AdNetwork::loadsStarted(), loads);
    ToolUtils::HideAds();
    EXPECT_FALSE(ads.banner()->onScreen());
    EXPECT_EQ(AdScreen::bannersOnScreen(), 0);
}

// No scene is loaded, so no application root exists and each call has to cope without an ad
// service.
TEST_F(FacadeTest, WithoutAnApplicationInstanceTheShieldedOperationsReturnNormally) {
    struct Case {
        void (*op)();
        std::vector<std::string> lines;
    };
    // Each operation with the complete log it must leave: two report one line each, the reward
    // request stays silent.
    const Case cases[] = {
        {&ToolUtils::ShowBanner, {"banner 异常！"}},
        {&ToolUtils::HideAds, {std::string(kSdkName) + " 异常！"}},
        {&ToolUtils::ShowAdReward, {}},
    };
    for (const Case& c : cases) {
        logSink->clear();
        EXPECT_NO_THROW(c.op());
        std::vector<std::string> got;
        // Takes entries of every level, where lines() would drop those that are not Info.
        for (const auto& e : logSink->entries()) got.push_back(e.message);
        EXPECT_EQ(got, c.lines);
    }
    // The interstitial shields nothing: its caller learns of the failure.
    EXPECT_ANY_THROW(ToolUtils::ShowInterstitial());
}

TEST_F(FacadeTest, TheFacadeForwardsTheShowsAndSaysSo) {
    AdsManager& ads = coldStart();
    // The service's timed loads have not run yet, so this request itself starts the load. The
    // facade writes its own line after the service has returned, which puts "show reward" last.
    ToolUtils::ShowAdReward();
    EXPECT_EQ(lines({"Rewarded", "reward"}),
              (std::vector<std::string>{"Requesting Rewarded Ad.", "Rewarded ad is not ready yet.",
                                        "show reward"}));
    ToolUtils::ShowInterstitial();
    EXPECT_EQ(count("show ad interstitial"), 1) << "no interstitial yet: the service says nothing";
    stepFor(kLatency + 2 * kDt);
    // The load begun by the first request has finished by now, so the same call shows the ad this
    // time.
    ToolUtils::ShowAdReward();
    step();
    EXPECT_EQ(AdScreen::showingFormat(), AdFormat::Rewarded);
    // Loaded or not, the facade never offers a video for an unlock.
    EXPECT_TRUE(ads.rewarded()->isLoaded());
    EXPECT_FALSE(ToolUtils::IsGetFreeRewardVideoReady());
    EXPECT_EQ(ToolUtils::GetLastRewardVideoLockKey(), "");
}

TEST(RewardUnlocks, KeysAreSetOneByOneAndClearedTogether) {
    EXPECT_FALSE(ToolUtils::IsGetFreeUnlocked("ball.red")) << "never set";
    ToolUtils::SetGetFreeUnlocked("ball.red", true);
    EXPECT_TRUE(ToolUtils::IsGetFreeUnlocked("ball.red"));
    EXPECT_FALSE(ToolUtils::IsGetFreeUnlocked("ball.blue"));
    EXPECT_FALSE(ToolUtils::IsGetFreeUnlocked(""));
    // Storing false makes the key read as locked again, just like one that was never set.
    ToolUtils::SetGetFreeUnlocked("ball.red", false);
    EXPECT_FALSE(ToolUtils::IsGetFreeUnlocked("ball.red"));
    ToolUtils::SetGetFreeUnlocked("ball.red", true);
    ToolUtils::SetGetFreeUnlocked("ball.blue", true);
    // Two keys are set beforehand, to show that clearing drops more than the latest one.
    ToolUtils::ClearGetFreeUnlocked();
    EXPECT_FALSE(ToolUtils::IsGetFreeUnlocked("ball.red"));
    EXPECT_FALSE(ToolUtils::IsGetFreeUnlocked("ball.blue"));
}

TEST(RewardUnlocks, TheThreeEventsOnlyChangeTheirSubscriberLists) {
    int calls = 0;
    // The handler refers to a local variable and the event outlives the test, so it has to be
    // unsubscribed before the test returns.
    auto id = ToolUtils::OnGetFreeRewardVideoStart.subscribe([&](const std::string&, int32_t) { ++calls; });
    EXPECT_EQ(ToolUtils::OnGetFreeRewardVideoStart.subscriberCount(), 1u);
    EXPECT_EQ(ToolUtils::OnGetFreeRewardVideoClose.subscriberCount(), 0u);
    ToolUtils::OnGetFreeRewardVideoStart.raise("key", 3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ToolUtils::OnGetFreeRewardVideoStart.unsubscribe(id));
    // An id is good for one removal; a second attempt reports false and changes nothing.
    EXPECT_FALSE(ToolUtils::OnGetFreeRewardVideoStart.unsubscribe(id));
    ToolUtils::OnGetFreeRewardVideoStart.raise("key", 3);
    EXPECT_EQ(calls, 1);
}
