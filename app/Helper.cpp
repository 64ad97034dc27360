/*
 * Runs a callback once, immediately or from a timer, and keeps its exceptions from reaching the
 * caller or the timer thread.
 */
#include "app/Helper.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "engine/services/timers.h"

namespace {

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
    // Arguments are checked before the delay is looked at, so an empty callback throws even with
    // -1.
    if (dueTime < -1) throw std::out_of_range("dueTime");
    if (!callback) throw std::invalid_argument("callback");
    if (dueTime == 0) {
        runGuarded(callback);
        return;
    }
    if (dueTime == -1) return;  // an infinite delay never fires; nothing needs keeping
    // The callback is moved into the timer's closure because DelayDo returns before it runs.
    engine::timers::after(std::chrono::milliseconds(dueTime),
                          [callback = std::move(callback)] { runGuarded(callback); });
}
