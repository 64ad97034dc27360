#include "app/Helper.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

asio::thread_pool& pool() {
    // Lives until the process ends, like the platform's thread pool.
    static asio::thread_pool p(2);
    return p;
}

void runGuarded(const std::function<void()>& callback) {
    try {
        callback();
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        std::fflush(stdout);
    } catch (...) {
        std::printf("unknown error\n");
        std::fflush(stdout);
    }
}

}  // namespace

void Helper::DelayDo(int32_t dueTime, std::function<void()> callback) {
    if (dueTime < -1) throw std::out_of_range("dueTime");
    if (!callback) throw std::invalid_argument("callback");
    if (dueTime == 0) {
        runGuarded(callback);
        return;
    }
    if (dueTime == -1) return;  // an infinite delay never fires; nothing needs keeping
    // The pending call owns its timer until it fires. The handler holds the only other reference, so the
    // record is in place before the timer can fire, however short the delay.
    auto timer =
        std::make_shared<asio::steady_timer>(pool().get_executor(), std::chrono::milliseconds(dueTime));
    timer->async_wait([timer, callback = std::move(callback)](const std::error_code& ec) mutable {
        auto self = std::move(timer);
        self.reset();  // the timer is released before the callback runs
        if (ec) return;
        runGuarded(callback);
    });
}
