// The SDK stand-in's threads: answers come on the network's thread in due order, the main-thread queue
// takes actions from any thread and runs each once on the thread that drains it, and an event may gain
// handlers while another thread raises it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/services/ad_network.h"
#include "engine/services/ad_sdk.h"

using namespace engine::ads;

namespace {

// Gives a test a reachable network with half a second of latency and shuts it down on leaving the
// scope. Declared first in a test, it is destroyed last, after a banner made later in the same
// scope.
struct NetworkReset {
    NetworkReset() {
        AdNetworkSettings s;
        s.latency = 0.5;
        AdNetwork::configure(s);
        AdNetwork::setReachable(true);
    }
    ~NetworkReset() { AdNetwork::shutdown(); }
};

}  // namespace

TEST(AdSdkThreads, AnswersComeOnTheNetworksThreadWhenItsClockReachesThem) {
    NetworkReset reset;
    // Due times count from the clock's present reading, which need not be zero when the test
    // starts.
    const double start = AdNetwork::clock();
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> initialised{false};
    std::atomic<bool> offMain{false};
    MobileAds::initialize([&](const InitializationStatus& status) {
        offMain = std::this_thread::get_id() != mainId;
        initialised = !status.adapterReady.empty();
    });
    auto banner = BannerView::create("unit", AdSize::smartBanner(), AdPosition::Top);
    std::atomic<int> loaded{0};
    std::vector<int> order;
    std::mutex orderMutex;
    banner->onAdLoaded += [&] { ++loaded; };
    banner->loadAd(AdRequest::Builder().build());
    // Posted in the reverse of their due order, so the list reads 1, 2 only if the due time
    // decides and not the order of posting.
    AdNetwork::dispatch(
        [&] {
            std::lock_guard l(orderMutex);
            order.push_back(2);
        },
        0.2);
    AdNetwork::dispatch(
        [&] {
            std::lock_guard l(orderMutex);
            order.push_back(1);
        },
        0.1);

    // 0.3 is past both dispatches at 0.1 and 0.2 but short of the 0.5 latency. Waiting for idle
    // after moving the clock lets the work that came due finish before it is checked.
    AdNetwork::advanceClock(start + 0.3);
    AdNetwork::waitIdle();
    EXPECT_FALSE(initialised) << "0.5 s have not passed on the network's clock";
    EXPECT_EQ(loaded, 0);
    {
        std::lock_guard l(orderMutex);
        EXPECT_EQ(order, (std::vector<int>{1, 2}));
    }
    AdNetwork::advanceClock(start + 0.6);
    AdNetwork::waitIdle();
    EXPECT_TRUE(initialised);
    EXPECT_TRUE(offMain);
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(banner->isLoaded());
}

TEST(AdSdkThreads, InitialisationWaitsUntilTheNetworkCanBeReached) {
    NetworkReset reset;
    AdNetwork::setReachable(false);
    std::atomic<bool> done{false};
    MobileAds::initialize([&](const InitializationStatus&) { done = true; });
    double t = AdNetwork::clock();
    // Five seconds pass on the clock, ten times the latency, so a wait that only counted time
    // would have ended here.
    for (int i = 0; i < 5; ++i) {
        AdNetwork::advanceClock(t += 1);
        AdNetwork::waitIdle();
    }
    EXPECT_FALSE(done);
    AdNetwork::setReachable(true);
    AdNetwork::advanceClock(t += 1.1);
    AdNetwork::waitIdle();
    EXPECT_TRUE(done);
}

TEST(AdSdkThreads, TheMainThreadQueueRunsEveryActionOnceOnTheDrainingThread) {
    constexpr int kThreads = 6, kEach = 300;
    std::atomic<int> ran{0};
    std::atomic<int> wrongThread{0};
    const auto mainId = std::this_thread::get_id();
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&] {
            // The actions hold references to the test's locals, which is sound because the queue
            // is drained before the test returns.
            for (int i = 0; i < kEach; ++i)
                MainThreadQueue::post([&] {
                    ++ran;
                    if (std::this_thread::get_id() != mainId) ++wrongThread;
                });
        });
    // Frames drain while the posters post.
    int drained = 0;
    // The count of actions run rises only through draining, so this loop ends once all 1800 have
    // run. The check on the drained total leaves early if the queue reports more than were posted.
    while (ran < kThreads * kEach) {
        drained += MainThreadQueue::drain();
        if (drained > kThreads * kEach) break;
        std::this_thread::yield();
    }
    // After the join nothing more can be posted, which makes the last drain and the empty queue
    // below conclusive.
    for (auto& p : posters) p.join();
    drained += MainThreadQueue::drain();
    EXPECT_EQ(drained, kThreads * kEach);
    EXPECT_EQ(ran, kThreads * kEach);
    EXPECT_EQ(wrongThread, 0);
    EXPECT_EQ(MainThreadQueue::pending(), 0u);
}

TEST(AdSdkThreads, AnActionThatThrowsDoesNotStopTheOthers) {
    int after = 0;
    MainThreadQueue::post([] { throw std::runtime_error("broken action"); });
    MainThreadQueue::post([&] { ++after; });
    // The action that threw is counted too, and its exception does not leave the drain.
    EXPECT_EQ(MainThreadQueue::drain(), 2);
    EXPECT_EQ(after, 1);
}

TEST(AdSdkThreads, AnEventGainsHandlersWhileAnotherThreadRaisesIt) {
    AdEvent<int> event;
    // Atomic because the handlers add to it on the raising thread while this one reads it later.
    std::atomic<long> sum{0};
    std::atomic<bool> done{false};
    std::thread raiser([&] {
        while (!done) event.raise(1);
    });
    for (int i = 0; i < 200; ++i) event += [&](int v) { sum += v; };
    done = true;
    raiser.join();
    EXPECT_EQ(event.size(), 200u);
    // How often the raiser got through is a matter of timing, so only the growth is checked. With
    // the thread joined, one more raise of 1 adds exactly 1 for each of the 200 handlers.
    const long before = sum;
    event.raise(1);
    EXPECT_EQ(sum, before + 200);
}
