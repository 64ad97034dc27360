#pragma once
// One-shot timers on the engine's small thread pool: a callback runs once on a pool thread after a delay,
// independent of the frames. Callbacks must not touch engine objects; they run until the process ends,
// since the pool lives as long as the process.
#include <chrono>
#include <functional>

namespace engine::timers {

// Runs callback once on a pool thread after delay (a delay of zero still runs it on the pool).
void after(std::chrono::milliseconds delay, std::function<void()> callback);

}  // namespace engine::timers
