#include "engine/render/driver_threads.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

namespace engine {

int driverThreadsFor(int cores) {
    return std::clamp(2 * cores, 2, 32);
}

#ifdef __EMSCRIPTEN__

std::string prepareDriverThreads() {
    return "";  // the browser draws
}

#else

namespace {

// The cores the scheduler may put this process on (its affinity, as taskset sets it), else the machine's.
int usableCores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

std::string prepareDriverThreads() {
    constexpr const char* kName = "LP_NUM_THREADS";
    if (const char* set = std::getenv(kName); set && *set) return set;
    const std::string value = std::to_string(driverThreadsFor(usableCores()));
    setenv(kName, value.c_str(), 0);
    return value;
}

#endif

}  // namespace engine
