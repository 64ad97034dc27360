/*
 * Runs the game in an SDL window: it opens the window with its OpenGL context, turns SDL events
 * into input, screen and background state, and paces the frames. A frame takes pumpEvents, then
 * nextFrameDelta, then the drawing, then endFrame, which measures its wait from the moment
 * nextFrameDelta recorded. Events pass through one handler whether they are polled between frames
 * or waited for while the window is hidden. Hiding the window holds pumpEvents in a wait, so the
 * caller gets no frame until the window returns or is closed.
 */
#include "engine/platform/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"

#include "x11_errors.h"

namespace engine {

// State shared by the event handler and the frame calls. The window and context are raw SDL
// handles, released by the destructor, or by the constructor itself when it fails part way.
struct SdlHost::Impl {
    Engine* engine = nullptr;
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool vsync = false;
    bool background = false;
    // Open handles owned here: added when a device appears, closed when it goes or when the host
    // is destroyed.
    std::vector<SDL_GameController*> controllers;
    // The finger that drives pointer 0 while it is down; other fingers meanwhile are not the pointer.
    bool fingerDown = false;
    // Means something only while fingerDown is true; a new first finger overwrites it.
    SDL_FingerID finger = 0;
    std::chrono::steady_clock::time_point lastFrame = std::chrono::steady_clock::now();
    // Set to the same moment as lastFrame by nextFrameDelta; endFrame adds the frame's length to
    // it.
    std::chrono::steady_clock::time_point frameStart = lastFrame;
    // True at the start and after a suspension, so the next delta is a nominal 1/60 s and not the
    // time since lastFrame.
    bool firstFrame = true;

    // Passes on the drawable's size, not the window's: a 540 x 960 window at two pixels per point
    // is reported as 1080 x 1920. Without a usable DPI from the display, 96 is used.
    void refreshScreen() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        float dpi = 0;
        if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window), &dpi, nullptr, nullptr) != 0 || dpi <= 0)
            dpi = 96;
        Application::setScreen(w, h, dpi);
    }

    // Window points to drawable pixels, with the origin at the bottom left.
    Vector2 toScreen(float x, float y) const {
        int ww = 1, wh = 1, dw = 1, dh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        // The max keeps a zero-sized window from dividing by zero. With a 540 x 960 window and a
        // 1080 x 1920 drawable both scales are 2, so point (100, 200) becomes pixel (200, 1920 -
        // 400) = (200, 1520).
        float sx = static_cast<float>(dw) / std::max(1, ww), sy = static_cast<float>(dh) / std::max(1, wh);
        return {x * sx, static_cast<float>(dh) - y * sy};
    }

    // Follows the window events at once, while toldSuspended follows what the listener has heard;
    // the two differ between the event that shows the window and the end of pumpEvents.
    bool suspended = false;
    bool toldSuspended = false;  // onSuspend(true) went out, and onSuspend(false) has yet to
    std::function<void(bool)> onSuspend;

    void handle(const SDL_Event& e, bool& open);

    // Hidden, shown and hidden again within one batch, the window still gives a single
    // onSuspend(true), because toldSuspended is cleared only in pumpEvents.
    void suspend(bool now) {
        if (now == suspended) return;
        suspended = now;
        // Resuming is told once the wait is over, just before the next frame (pumpEvents).
        if (now && !toldSuspended) {
            toldSuspended = true;
            if (onSuspend) onSuspend(true);
        }
    }

    // One change of state can bring several window events, such as minimised and then hidden; the
    // first test lets only the first of them through, so pause notices and messages alternate
    // strictly.
    void setBackground(bool now) {
        if (now == background) return;
        background = now;
        Application::notifyPause(now);
        if (options.messageReceiver.empty()) return;
        engine->postMessage(options.messageReceiver,
                            now ? "ApplicationDidEnterBackground" : "ApplicationWillEnterForeground");
    }
};

// The destructor does not run when a constructor throws, so every throw after SDL has started
// first undoes by hand what was made up to then.
SdlHost::SdlHost(Engine& engine, const WindowOptions& options) : impl_(std::make_unique<Impl>()) {
    impl_->engine = &engine;
    impl_->options = options;
    // The program handles SIGINT and SIGTERM itself (saving before it stops), in a window as without one.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    impl_->onSuspend = options.onSuspend;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
        throw WindowOpenError(std::string("SDL video: ") + SDL_GetError());
    // When no display can be reached SDL falls back to a video driver that shows nothing: the window would
    // run unseen. Only a driver asked for by name (SDL_VIDEODRIVER) may be one of those.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // With SDL_VIDEODRIVER unset, "dummy" is refused; with it set to "dummy", the same driver is
    // accepted. The null test on asked must come before the comparison.
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        const char* display = SDL_getenv("DISPLAY");
        throw WindowOpenError(std::string("cannot open the display") +
                              (display ? std::string(" ") + display : "") +
                              " (no X or Wayland server answered)");
    }
    // Must come before the window and context are made, so that X errors raised by either are
    // recorded for takeError below.
    x11::catchErrors();
    // SDL reads these attributes when it creates the window and context, so they have to be set
    // beforehand.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Four samples per pixel for smooth edges, or none where the display offers no such framebuffer.
    for (int samples : {4, 0}) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        // A null window on the first pass leads to a second try without multisampling; a null
        // after both is the failure handled below.
        impl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                         SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
        if (impl_->window) break;
    }
    if (!impl_->window) {
        // Copied before the shutdown, since later SDL calls may replace the error text.
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        throw WindowOpenError("cannot open a window: " + why);
    }
    impl_->context = SDL_GL_CreateContext(impl_->window);
    // A context handle alone proves nothing: the server's refusal can arrive later as a protocol
    // error. Hence the wait for its answers, and the test of both results.
    std::string xError = x11::takeError(impl_->window);
    if (!impl_->context || !xError.empty()) {
        std::string why = xError.empty() ? SDL_GetError() : xError;
        if (impl_->context) SDL_GL_DeleteContext(impl_->context);
        impl_->context = nullptr;
        SDL_DestroyWindow(impl_->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        throw WindowOpenError("no OpenGL 3.3 core context for the window: " + why);
    }
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    // True only when SDL accepted the swap interval; otherwise endFrame does the pacing by
    // sleeping.
    impl_->vsync = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
    impl_->refreshScreen();
    log::info(std::string("window: ") + std::to_string(Application::screenWidth()) + " x " +
              std::to_string(Application::screenHeight()) + " pixels" + (impl_->vsync ? ", vsync" : ""));
}

// Controllers and context go before the window and the subsystems they depend on.
SdlHost::~SdlHost() {
    for (SDL_GameController* c : impl_->controllers) SDL_GameControllerClose(c);
    if (impl_->context) SDL_GL_DeleteContext(impl_->context);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

void SdlHost::drawableSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(impl_->window, &width, &height);
}

// Only ever clears open, so a quit seen early in a batch is not undone by later events.
void SdlHost::Impl::handle(const SDL_Event& e, bool& open) {
    switch (e.type) {
        case SDL_QUIT:
            open = false;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Held keys send repeated key-downs; dropping them leaves one press for each release.
            if (e.key.repeat) break;
            bool down = e.type == SDL_KEYDOWN;
            std::optional<Key> key;
            switch (e.key.keysym.sym) {
                case SDLK_ESCAPE:
                // The back key of a phone or remote acts as Escape.
                case SDLK_AC_BACK:
                    key = Key::Escape;
                    break;
                case SDLK_SPACE:
                    key = Key::Space;
                    break;
                case SDLK_RETURN:
                    key = Key::Return;
                    break;
                case SDLK_LEFT:
                    key = Key::Left;
                    break;
                case SDLK_RIGHT:
                    key = Key::Right;
                    break;
                case SDLK_UP:
                    key = Key::Up;
                    break;
                case SDLK_DOWN:
                    key = Key::Down;
                    break;
                case SDLK_F12:
                    key = Key::F12;
                    break;
                default:
                    break;
            }
            if (key) down ? Input::pressKey(*key) : Input::releaseKey(*key);
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches come as finger events
            Input::movePointer(toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            // Left is 0, right is 1, and any other button counts as 2.
            int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            // The pointer is moved first, so the press or release happens at the event's own
            // position even if no motion event came before it.
            Input::movePointer(toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            e.type == SDL_MOUSEBUTTONDOWN ? Input::pressPointer(button) : Input::releasePointer(button);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (e.type == SDL_FINGERDOWN && !fingerDown) {
                fingerDown = true;
                finger = e.tfinger.fingerId;
            } else if (!fingerDown || e.tfinger.fingerId != finger) {
                break;  // a second finger, or one that went down before the window had it
            }
            int dw = 0, dh = 0;
            // Fractions are scaled straight to drawable pixels, without toScreen: (0.25, 0.25) on
            // 1080 x 1920 gives (270, 1440).
            SDL_GL_GetDrawableSize(window, &dw, &dh);
            // Finger positions are 0..1 of the window, from the top left.
            Input::movePointer({e.tfinger.x * dw, (1.0f - e.tfinger.y) * dh});
            if (e.type == SDL_FINGERDOWN) Input::pressPointer(0);
            if (e.type == SDL_FINGERUP) {
                Input::releasePointer(0);
                fingerDown = false;
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // Here which is a device index, as SDL_GameControllerOpen expects; in the removal
            // event it is an instance id, so that case compares joystick ids.
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) controllers.push_back(c);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // Unplugged: closed, and what it held is let go.
            std::erase_if(controllers, [&](SDL_GameController* c) {
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != e.cdevice.which) return false;
                SDL_GameControllerClose(c);
                Input::releaseKey(Key::Space);
                Input::releaseKey(Key::Escape);
                return true;
            });
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            // A and B share the Space and Escape keys, so the game needs no separate controller
            // input.
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A)
                down ? Input::pressKey(Key::Space) : Input::releaseKey(Key::Space);
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B)
                down ? Input::pressKey(Key::Escape) : Input::releaseKey(Key::Escape);
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    // The application hears of the pause before onSuspend(true) goes out.
                    setBackground(true);
                    suspend(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    setBackground(false);
                    suspend(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    setBackground(false);
                    Application::setFocused(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    Application::setFocused(false);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    refreshScreen();
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

// Returns false once a quit was seen. If that happens during the wait, the window is still
// suspended and onSuspend(false) is not sent.
bool SdlHost::pumpEvents() {
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) impl_->handle(e, open);
    // Minimised or hidden, the application is suspended as a phone suspends it: no frames, no sound, until
    // the window comes back (or is closed). The frame after it is one frame long, whatever the wait.
    if (impl_->suspended) {
        const double gameTime = impl_->engine->time().time;
        const auto since = std::chrono::steady_clock::now();
        log::info("window hidden at " + std::to_string(gameTime) + " s of game time: frames and sound stop");
        // Sleeps in SDL until an event comes or 250 ms pass, then tests both conditions again, so
        // a hidden window uses little processor time.
        while (impl_->suspended && open)
            if (SDL_WaitEventTimeout(&e, 250)) impl_->handle(e, open);
        const double away = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        log::info("window back after " + std::to_string(away) + " s: going on at " +
                  std::to_string(impl_->engine->time().time) + " s of game time");
    }
    // Also when the window was hidden and shown again within one batch of events.
    if (impl_->toldSuspended && !impl_->suspended) {
        impl_->toldSuspended = false;
        if (impl_->onSuspend) impl_->onSuspend(false);
        // Without this the next delta would count the time away, up to the clamp in
        // nextFrameDelta.
        impl_->firstFrame = true;
    }
    return open;
}

// Call once per frame, as each call restarts the measurement. A gap of 0.02 s is returned as it
// is; a gap of 2 s becomes 0.333 s.
double SdlHost::nextFrameDelta() {
    auto now = std::chrono::steady_clock::now();
    double dt =
        impl_->firstFrame ? 1.0 / 60.0 : std::chrono::duration<double>(now - impl_->lastFrame).count();
    impl_->firstFrame = false;
    impl_->lastFrame = now;
    impl_->frameStart = now;
    // A long stall (a dragged window, a debugger) counts as a third of a second at most.
    return std::clamp(dt, 0.0, 1.0 / 3.0);
}

void SdlHost::endFrame() {
    SDL_GL_SwapWindow(impl_->window);
    // A rate of zero or less means no limit.
    int fps = Application::targetFrameRate();
    if (impl_->vsync || fps <= 0) return;
    // Without vsync, keep to the target frame rate.
    auto next = impl_->frameStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(1.0 / fps));
    // At 60 frames a second the deadline is about 16.7 ms after frameStart: a frame that took 10
    // ms sleeps some 6.7 ms, and one that took 20 ms goes on at once.
    std::this_thread::sleep_until(next);
}

}  // namespace engine
