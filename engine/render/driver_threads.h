#pragma once
// How many threads the OpenGL driver draws with, settled before the process opens its first display or
// context (the driver reads it then).
#include <string>

namespace engine {

// Mesa's software rasteriser (llvmpipe) splits each frame's tiles among its threads, one per core by
// default, and the frame is done when the last of them is. With one per core, each time a core runs
// something else for a moment (the game thread, the kernel), that core's share of the frame waits for
// the scheduler to give it back: on two cores at 1080 x 1920, one frame in ten took 6-8 ms longer. With two
// per core, the other threads take over the tiles meanwhile.
//
// Asks for twice as many threads as the cores this process may run on (at most 32), unless LP_NUM_THREADS
// is set already, which is then left as it is. Other drivers do not read the variable. Call before any
// other thread runs (it sets an environment variable). Returns the value now in force, or "" where the
// driver keeps its own count (the web build).
std::string prepareDriverThreads();

// The count asked for on a machine whose process may use `cores` cores.
int driverThreadsFor(int cores);

}  // namespace engine
