#pragma once
// Xlib's own handler of protocol errors ends the process. A GL driver that cannot serve the window fails
// that way inside context creation, so the windowed host takes the errors itself and reports them.
#include <string>

struct SDL_Window;

namespace engine::x11 {

// Takes X protocol errors from now on (recorded, never fatal). Does nothing without X.
void catchErrors();
// Waits for the X server to answer every request sent for the window so far; returns the first X error
// recorded since the last call, or an empty text.
std::string takeError(SDL_Window* window);

}  // namespace engine::x11
