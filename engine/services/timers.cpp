#include "engine/services/timers.h"

#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <memory>

namespace engine::timers {

namespace {

asio::thread_pool& pool() {
    static asio::thread_pool p(2);
    return p;
}

}  // namespace

void after(std::chrono::milliseconds delay, std::function<void()> callback) {
    // The pending call owns its timer until it fires. The handler holds the only other reference, so the
    // record is in place before the timer can fire, however short the delay.
    auto timer = std::make_shared<asio::steady_timer>(pool().get_executor(), delay);
    timer->async_wait([timer, callback = std::move(callback)](const std::error_code& ec) mutable {
        auto self = std::move(timer);
        self.reset();  // the timer is released before the callback runs
        if (!ec) callback();
    });
}

}  // namespace engine::timers
