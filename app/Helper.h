#pragma once
// Delayed calls: a callback runs once after a delay in milliseconds on a thread-pool timer, independent of
// the engine's frames. The callback must not touch engine objects.
#include <cstdint>
#include <functional>

class Helper {
  public:
    // dueTime: milliseconds; 0 runs the callback at once on the calling thread; -1 never runs it.
    // Throws std::out_of_range naming "dueTime" below -1, std::invalid_argument naming "callback" when empty.
    // An error raised by the callback is written as one line to standard output and goes no further.
    static void DelayDo(int32_t dueTime, std::function<void()> callback);
};
