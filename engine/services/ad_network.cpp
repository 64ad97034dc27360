/*
 * Queues answers as tasks, each with a due time on a clock that moves only through advanceClock,
 * and runs them one at a time on a worker thread. A load copies the settings and the reachability
 * when it starts, then posts a task that decides between success and failure once the latency has
 * passed. Settings, reachability and the load count are process-wide and kept behind a mutex or in
 * atomics, since callers and the worker may touch them at the same time. A host that wants
 * repeatable results advances the clock first and then calls waitIdle.
 */
#include "engine/services/ad_network.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/services/ad_sdk.h"

namespace engine::ads {

namespace {

struct Task {
    double due;
    uint64_t order;
    std::function<void()> fn;
};

// One worker thread that gives the answers whose time has come on the network's clock, in due order.
class Worker {
  public:
    // Destroying a std::thread that is still joinable ends the process, so the thread is joined
    // first.
    ~Worker() { stop(); }

    // The thread starts with the first task, and again with the first one after stop(). With the
    // clock at 2.0 and a delay of 0.25 the task is due at 2.25; a negative delay counts as zero.
    void post(std::function<void()> fn, double delay) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { run(); });
        }
        tasks_.push_back({clock_ + std::max(0.0, delay), order_++, std::move(fn)});
        wake_.notify_all();
    }

    void advance(double now) {
        std::lock_guard lock(mutex_);
        // The clock never runs backwards: an equal or earlier time changes nothing.
        if (now <= clock_) return;
        clock_ = now;
        // Only a task that falls due needs the thread; an idle network costs a frame nothing more.
        for (const Task& t : tasks_)
            if (t.due <= clock_) {
                wake_.notify_all();
                break;
            }
    }

    double clock() {
        std::lock_guard lock(mutex_);
        return clock_;
    }

    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] {
            // run() takes a task out of the list before calling it, so the list alone would look
            // idle while an answer is still being given.
            if (running_) return false;
            for (const Task& t : tasks_)
                if (t.due <= clock_) return false;
            return true;
        });
    }

    // Call it from a thread other than the worker, since it waits for the worker to end. A task
    // already running finishes first; queued ones are dropped.
    void stop() {
        std::thread t;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            tasks_.clear();
            wake_.notify_all();
            // The handle moves to a local so that the join happens without the mutex, which run()
            // needs to leave its loop, and so that post() finds no thread and starts a new one.
            t.swap(thread_);
        }
        if (t.joinable()) t.join();
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || dueIndex() >= 0; });
            if (stopping_) break;
            const int i = dueIndex();
            Task task = std::move(tasks_[i]);
            tasks_.erase(tasks_.begin() + i);
            running_ = true;
            // An answer runs without the lock, so it can post further tasks or read the clock
            // without deadlock.
            lock.unlock();
            task.fn();
            task.fn = nullptr;  // what the answer held goes before the lock is taken again
            lock.lock();
            running_ = false;
            idle_.notify_all();
        }
        running_ = false;
        idle_.notify_all();
    }

    // The earliest task due by the clock, or -1.
    int dueIndex() const {
        int best = -1;
        for (size_t i = 0; i < tasks_.size(); ++i) {
            const Task& t = tasks_[i];
            if (t.due > clock_) continue;
            // Ties go to the task posted first. With the clock at 3 and tasks due at 2.5, 2.0 and
            // 2.0 (orders 7, 8, 9), the result is index 1. The caller holds the mutex.
            if (best < 0 || t.due < tasks_[best].due ||
                (t.due == tasks_[best].due && t.order < tasks_[best].order))
                best = static_cast<int>(i);
        }
        return best;
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::vector<Task> tasks_;
    std::thread thread_;
    double clock_ = 0;
    uint64_t order_ = 0;
    bool running_ = false;
    bool stopping_ = false;
};

Worker& worker() {
    static Worker w;
    return w;
}

std::mutex g_settingsMutex;
AdNetworkSettings g_settings;
std::atomic<bool> g_reachable{true};
std::atomic<long> g_loads{0};

bool parseFlag(const std::string& value, const std::string& piece) {
    // A bare key arrives with an empty value and means on, so "fail-load" equals "fail-load=1".
    if (value.empty() || value == "1" || value == "true" || value == "on" || value == "yes") return true;
    if (value == "0" || value == "false" || value == "off" || value == "no") return false;
    throw std::invalid_argument("--ad-network: cannot read '" + piece + "'");
}

double parseSeconds(const std::string& value, const std::string& piece, double max) {
    size_t used = 0;
    double d = 0;
    try {
        d = std::stod(value, &used);
    } catch (...) {
        used = 0;
    }
    // stod stops at the first character it cannot use: "0.5s" uses 3 of 4 characters and is
    // refused. It also reads "inf" and "nan", hence the test for a finite number.
    if (used == 0 || used != value.size() || !std::isfinite(d) || d < 0 || d > max)
        throw std::invalid_argument("--ad-network: cannot read '" + piece + "'");
    return d;
}

}  // namespace

void AdNetwork::configure(const AdNetworkSettings& settings) {
    std::lock_guard lock(g_settingsMutex);
    g_settings = settings;
}

AdNetworkSettings AdNetwork::settings() {
    std::lock_guard lock(g_settingsMutex);
    return g_settings;
}

// Starts from the defaults, and a later piece overrides an earlier one. "latency=0.5,no-fill"
// splits at index 11 into latency 0.5 and a bare "no-fill", which sets fill to false.
AdNetworkSettings AdNetwork::parse(const std::string& text) {
    AdNetworkSettings s;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) {
            // An empty last piece is accepted, so an empty text gives the defaults and "fill," is
            // valid, while ",fill" throws.
            if (comma == text.size()) break;
            throw std::invalid_argument("--ad-network: empty setting in '" + text + "'");
        }
        const size_t eq = piece.find('=');
        const std::string key = piece.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : piece.substr(eq + 1);
        // "fill=" is refused here, because parseFlag would take its empty value for a bare key and
        // read it as on.
        if (eq != std::string::npos && value.empty())
            throw std::invalid_argument("--ad-network: cannot read '" + piece + "'");
        if (key == "fill")
            s.fill = parseFlag(value, piece);
        else if (key == "no-fill")
            s.fill = !parseFlag(value, piece);
        else if (key == "fail-load")
            s.failLoad = parseFlag(value, piece);
        else if (key == "fail-show")
            s.failShow = parseFlag(value, piece);
        else if (key == "latency")
            s.latency = parseSeconds(value, piece, 60);
        else if (key == "video")
            s.videoSeconds = parseSeconds(value, piece, 600);
        else if (key == "reward")
            s.rewardAmount = parseSeconds(value, piece, 1e9);
        else
            throw std::invalid_argument("--ad-network: unknown setting '" + piece + "'");
        if (comma == text.size()) break;
    }
    return s;
}

void AdNetwork::advanceClock(double now) {
    worker().advance(now);
}

double AdNetwork::clock() {
    return worker().clock();
}

void AdNetwork::setReachable(bool reachable) {
    g_reachable = reachable;
}

bool AdNetwork::reachable() {
    return g_reachable;
}

void AdNetwork::dispatch(std::function<void()> fn, double delay) {
    worker().post(std::move(fn), delay);
}

void AdNetwork::waitIdle() {
    worker().waitIdle();
}

void AdNetwork::shutdown() {
    worker().stop();
}

long AdNetwork::loadsStarted() {
    return g_loads;
}

void AdNetwork::load(std::shared_ptr<Ad> ad) {
    ++g_loads;
    // Taken now rather than when the answer falls due, so a change made during the latency affects
    // later loads only.
    const AdNetworkSettings s = settings();
    const bool reachableNow = reachable();
    // The ad is held until it has its answer, whoever else lets go of it meanwhile.
    dispatch(
        [ad = std::move(ad), s, reachableNow] {
            // Cleared before the hook runs, so a handler no longer sees the ad as loading.
            ad->loading_ = false;
            // The first matching case wins: with both failLoad and no fill set, the ad gets
            // failLoadText.
            if (ad->adUnitId().empty())
                ad->loadFailed({"Invalid request: the ad unit id is empty."});
            else if (!reachableNow)
                ad->loadFailed({"Network error: the network is not reachable."});
            else if (s.failLoad)
                ad->loadFailed({s.failLoadText});
            else if (!s.fill)
                ad->loadFailed({"No fill."});
            else {
                // Set before the hook, so that a handler asking isLoaded() already gets true.
                ad->loaded_ = true;
                ad->loadSucceeded();
            }
        },
        s.latency);
}

}  // namespace engine::ads
