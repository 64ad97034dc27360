/*
 * Records the first X error until takeError() collects and clears it, in place of Xlib's default
 * handler, which ends the program; without SDL's X11 driver both functions do nothing.
 */
#include "x11_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <mutex>

namespace engine::x11 {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {
std::mutex g_mutex;
std::string g_first;

int onError(Display* display, XErrorEvent* e) {
    char text[160] = {};
    XGetErrorText(display, e->error_code, text, sizeof text);
    std::lock_guard lock(g_mutex);
    if (g_first.empty())
        g_first = std::string("X error ") + text + " (request " + std::to_string(e->request_code) + "." +
                  std::to_string(e->minor_code) + ")";
    return 0;
}
}  // namespace

void catchErrors() {
    XSetErrorHandler(onError);
}

std::string takeError(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // XSync waits until the server has handled the requests sent so far, so their errors are
    // recorded first. It must run before the lock is taken, as onError() locks the same mutex.
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
    std::lock_guard lock(g_mutex);
    std::string first;
    first.swap(g_first);
    return first;
}
#else
void catchErrors() {}
std::string takeError(SDL_Window*) {
    return {};
}
#endif

}  // namespace engine::x11
