// Delayed calls on the thread pool, and the lock of MySingleton.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/Helper.h"
#include "app/MySingleton.h"

using namespace std::chrono_literals;

namespace {

// Checks Helper::DelayDo and the lock of MySingleton with real threads and real time. A callback
// reports through Latch, which counts the calls under a mutex and lets the test wait for a number
// of them with a limit. Things that must not happen, such as a second run, can only be checked by
// waiting a little longer and looking again. Counted and FailsOnce are singletons whose
// constructors make a double or a failed construction visible.
struct Latch {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    std::thread::id where;
    void hit() {
        std::lock_guard l(m);
        ++count;
        where = std::this_thread::get_id();
        cv.notify_all();
    }
    // Tests the count and not the signal itself, so hits that came before the wait are not missed.
    // Returns false if the limit passes first.
    bool waitFor(int n, std::chrono::milliseconds limit) {
        std::unique_lock l(m);
        return cv.wait_for(l, limit, [&] { return count >= n; });
    }
};

struct Counted : MySingleton<Counted> {
    // Atomic because, if the lock failed, two constructors could run at the same time.
    static inline std::atomic<int> constructed{0};
    Counted() {
        ++constructed;
        std::this_thread::sleep_for(20ms);  // widen the window in which a second thread could slip in
    }
};

struct FailsOnce : MySingleton<FailsOnce> {
    static inline int attempts = 0;
    FailsOnce() {
        // The first attempt sees 0 and throws, leaving the counter at 1, so the next attempt
        // succeeds.
        if (attempts++ == 0) throw std::runtime_error("not yet");
    }
};

}  // namespace

TEST(DelayedCallsTest, ZeroRunsAtOnceOnTheCallersThread) {
    std::thread::id ran;
    // An id that was never set matches no running thread, so equality also proves that the call
    // ran before DelayDo returned.
    Helper::DelayDo(0, [&] { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(DelayedCallsTest, OneMillisecondRunsOnceOnAnotherThread) {
    Latch latch;
    for (int i = 0; i < 50; ++i) Helper::DelayDo(1, [&] { latch.hit(); });
    ASSERT_TRUE(latch.waitFor(50, 5s));
    // Leaves time for a surplus call to arrive; the wait above would already be satisfied by the
    // first 50.
    std::this_thread::sleep_for(50ms);
    std::lock_guard l(latch.m);
    EXPECT_EQ(latch.count, 50) << "each call runs exactly once";
    EXPECT_NE(latch.where, std::this_thread::get_id());
}

TEST(DelayedCallsTest, InfiniteDelayNeverRuns) {
    std::atomic<bool> ran{false};
    Helper::DelayDo(-1, [&] { ran = true; });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ran);
}

TEST(DelayedCallsTest, BadArgumentsFailBeforeAnythingIsScheduled) {
    std::atomic<bool> ran{false};
    try {
        Helper::DelayDo(-2, [&] { ran = true; });
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "dueTime");
    }
    // A missing callback is refused even with -1, a delay that would never call it.
    for (int due : {0, 5, -1, -2}) {
        try {
            Helper::DelayDo(due == -2 ? 0 : due, nullptr);
            FAIL() << "no error for " << due;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "callback");
        }
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(ran);
}

TEST(DelayedCallsTest, AnErrorOfTheCallbackIsPrintedAndGoesNoFurther) {
    testing::internal::CaptureStdout();
    Latch latch;
    // With no delay the callback runs on this thread, so an error that escaped would end the test
    // here.
    Helper::DelayDo(0, [] { throw std::runtime_error("at once"); });
    Helper::DelayDo(2, [&] {
        latch.hit();
        throw std::runtime_error("later");
    });
    ASSERT_TRUE(latch.waitFor(1, 5s));
    // The latch is hit before the throw, so the message may still be unwritten when the wait
    // returns.
    std::this_thread::sleep_for(100ms);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("at once\n"), std::string::npos);
    EXPECT_NE(out.find("later\n"), std::string::npos);
}

TEST(MySingletonTest, ConcurrentFirstUseMakesOneInstance) {
    std::vector<Counted*> seen(8);
    std::vector<std::thread> threads;
    // Each thread takes its own copy of i and writes only its own element, so the vector needs no
    // lock.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &Counted::Instance(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(Counted::constructed.load(), 1);
}

TEST(MySingletonTest, AFailingConstructorIsTriedAgain) {
    // The first use passes the constructor's error on and must not leave the singleton marked as
    // made; the second use then builds it.
    EXPECT_THROW(FailsOnce::Instance(), std::runtime_error);
    EXPECT_NO_THROW(FailsOnce::Instance());
    EXPECT_EQ(&FailsOnce::Instance(), &FailsOnce::Instance());
}
