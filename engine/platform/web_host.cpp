#include "engine/platform/web_host.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"

namespace engine {

namespace {

// Written preferences are copied from the in-memory files to IndexedDB (web_files.js); a copy asked for
// while one runs is made when it ends, so the last write always lands.
void persistFiles() {
    EM_ASM({
        if (Module.switchbackPersist) Module.switchbackPersist();
    });
}

std::optional<Key> keyOf(const char* code) {
    const std::string c = code;
    if (c == "Escape" || c == "BrowserBack") return Key::Escape;
    if (c == "Space") return Key::Space;
    if (c == "Enter" || c == "NumpadEnter") return Key::Return;
    if (c == "ArrowLeft") return Key::Left;
    if (c == "ArrowRight") return Key::Right;
    if (c == "ArrowUp") return Key::Up;
    if (c == "ArrowDown") return Key::Down;
    return std::nullopt;
}

}  // namespace

struct WebHost::Impl {
    Engine* engine = nullptr;
    WebHostOptions options;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    int width = 0, height = 0;  // drawing buffer, pixels
    double cssWidth = 1, cssHeight = 1;
    double lastFrame = 0;
    bool firstFrame = true;
    bool background = false;
    // The touch that drives pointer 0 while it is down; other touches meanwhile are not the pointer.
    std::optional<long> touch;
    std::atomic<bool> preferencesWritten{false};

    // Fits the drawing buffer to the canvas's size on the page times the device-pixel ratio.
    void refreshSize() {
        double w = 0, h = 0;
        emscripten_get_element_css_size(options.canvas.c_str(), &w, &h);
        double ratio = emscripten_get_device_pixel_ratio();
        if (ratio <= 0) ratio = 1;
        int pw = std::max(1, static_cast<int>(std::lround(w * ratio)));
        int ph = std::max(1, static_cast<int>(std::lround(h * ratio)));
        cssWidth = std::max(1.0, w);
        cssHeight = std::max(1.0, h);
        if (pw == width && ph == height) return;
        width = pw;
        height = ph;
        emscripten_set_canvas_element_size(options.canvas.c_str(), width, height);
        Application::setScreen(width, height, static_cast<float>(96 * ratio));
    }

    // Page points on the canvas to drawing-buffer pixels, with the origin at the bottom left.
    Vector2 toScreen(double x, double y) const {
        return {static_cast<float>(x * width / cssWidth),
                static_cast<float>(height - y * height / cssHeight)};
    }

    std::chrono::steady_clock::time_point hiddenSince;

    // Hidden, the page is the application gone to the background and suspended, as a phone would have it:
    // what the game keeps on the way out is stored and copied to lasting storage at once (a hidden tab
    // may be closed without another frame), and no frame or sound runs until it is shown again.
    void setBackground(bool now) {
        if (now == background) return;
        background = now;
        const double gameTime = engine->time().time;
        if (now) {
            hiddenSince = std::chrono::steady_clock::now();
            log::info("page hidden at " + std::to_string(gameTime) +
                      " s of game time: frames and sound stop");
            Application::notifyPause(true);
            if (preferencesWritten.exchange(false)) persistFiles();
        } else {
            const double away =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - hiddenSince).count();
            log::info("page shown after " + std::to_string(away) + " s: going on at " +
                      std::to_string(gameTime) + " s of game time");
            Application::notifyPause(false);
            // The time spent hidden is no frame time: the next frame counts as a usual one.
            firstFrame = true;
        }
        if (options.onSuspend) options.onSuspend(now);
        if (!options.messageReceiver.empty())
            engine->postMessage(options.messageReceiver,
                                now ? "ApplicationDidEnterBackground" : "ApplicationWillEnterForeground");
    }

    static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* data) {
        auto* self = static_cast<Impl*>(data);
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            if (!t.isChanged) continue;
            if (type == EMSCRIPTEN_EVENT_TOUCHSTART && !self->touch) {
                self->touch = t.identifier;
                Input::movePointer(self->toScreen(t.targetX, t.targetY));
                Input::pressPointer(0);
            } else if (self->touch && *self->touch == t.identifier) {
                Input::movePointer(self->toScreen(t.targetX, t.targetY));
                if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
                    Input::releasePointer(0);
                    self->touch.reset();
                }
            }
        }
        return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
    }

    static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* data) {
        auto* self = static_cast<Impl*>(data);
        Input::movePointer(self->toScreen(e->targetX, e->targetY));
        int button = e->button == 0 ? 0 : e->button == 2 ? 1 : 2;
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) Input::pressPointer(button);
        if (type == EMSCRIPTEN_EVENT_MOUSEUP) Input::releasePointer(button);
        return EM_TRUE;
    }

    static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void*) {
        std::optional<Key> key = keyOf(e->code);
        if (!key) return EM_FALSE;  // the browser keeps its own keys
        if (!e->repeat) type == EMSCRIPTEN_EVENT_KEYDOWN ? Input::pressKey(*key) : Input::releaseKey(*key);
        return EM_TRUE;
    }

    static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* data) {
        static_cast<Impl*>(data)->setBackground(e->hidden);
        return EM_FALSE;
    }
};

WebHost::WebHost(Engine& engine, const WebHostOptions& options) : impl_(std::make_unique<Impl>()) {
    impl_->engine = &engine;
    impl_->options = options;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    impl_->context = emscripten_webgl_create_context(options.canvas.c_str(), &attributes);
    if (impl_->context <= 0) throw std::runtime_error("this browser has no WebGL 2");
    emscripten_webgl_make_context_current(impl_->context);
    impl_->refreshSize();

    const char* canvas = impl_->options.canvas.c_str();
    Impl* self = impl_.get();
    emscripten_set_touchstart_callback(canvas, self, EM_TRUE, &Impl::onTouch);
    emscripten_set_touchend_callback(canvas, self, EM_TRUE, &Impl::onTouch);
    emscripten_set_touchmove_callback(canvas, self, EM_TRUE, &Impl::onTouch);
    emscripten_set_touchcancel_callback(canvas, self, EM_TRUE, &Impl::onTouch);
    emscripten_set_mousedown_callback(canvas, self, EM_TRUE, &Impl::onMouse);
    emscripten_set_mouseup_callback(canvas, self, EM_TRUE, &Impl::onMouse);
    emscripten_set_mousemove_callback(canvas, self, EM_TRUE, &Impl::onMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, &Impl::onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, &Impl::onKey);
    emscripten_set_visibilitychange_callback(self, EM_TRUE, &Impl::onVisibility);
    PreferencesStore::setWriteListener([self] { self->preferencesWritten = true; });
    log::info("web: " + std::to_string(impl_->width) + " x " + std::to_string(impl_->height) +
              " pixels, device-pixel ratio " + std::to_string(emscripten_get_device_pixel_ratio()));
}

WebHost::~WebHost() {
    PreferencesStore::setWriteListener({});
    emscripten_html5_remove_all_event_listeners();
    if (impl_->context > 0) emscripten_webgl_destroy_context(impl_->context);
}

void WebHost::drawableSize(int& width, int& height) const {
    width = impl_->width;
    height = impl_->height;
}

bool WebHost::suspended() const {
    return impl_->background;
}

bool WebHost::pumpEvents() {
    // Input arrives from the page's event handlers between frames; only the size is looked at here.
    impl_->refreshSize();
    return true;
}

double WebHost::nextFrameDelta() {
    double now = emscripten_get_now() / 1000.0;
    double dt = impl_->firstFrame ? 1.0 / 60.0 : now - impl_->lastFrame;
    impl_->firstFrame = false;
    impl_->lastFrame = now;
    return std::clamp(dt, 0.0, 1.0 / 3.0);
}

void WebHost::endFrame() {
    // The browser shows the picture when the animation frame returns; only the preferences are left.
    if (impl_->preferencesWritten.exchange(false)) persistFiles();
}

namespace {

struct WebRun {
    Engine* engine;
    Host* host;
    RunOptions options;
    RunResult result;
    double start = 0;
};

WebRun*& currentRun() {
    static WebRun* run = nullptr;
    return run;
}

void webFrame(void* data) {
    auto* run = static_cast<WebRun*>(data);
    RunResult& r = run->result;
    if (auto* web = dynamic_cast<WebHost*>(run->host); web && web->suspended()) return;
    bool over = run->engine->quitRequested() || !run->host->pumpEvents();
    double dt = over ? 0 : run->host->nextFrameDelta();
    if (!over && run->options.seconds > 0 && r.frameSeconds + 1e-9 >= run->options.seconds) over = true;
    if (over) {
        r.wallSeconds = (emscripten_get_now() - run->start) / 1000.0;
        log::info("web: the run ended after " + std::to_string(r.frames) + " frames");
        emscripten_cancel_main_loop();
        return;
    }
    run->engine->step(dt);
    ++r.frames;
    r.frameSeconds += dt;
    r.wallSeconds = (emscripten_get_now() - run->start) / 1000.0;
    if (run->options.afterFrame) run->options.afterFrame();
    run->host->endFrame();
}

}  // namespace

void runWebFrames(Engine& engine, Host& host, const RunOptions& options) {
    auto* run = new WebRun{&engine, &host, options, {}, emscripten_get_now()};
    currentRun() = run;
    // 0 frames a second: on the browser's animation frame. Simulating an endless loop keeps the caller's
    // stack (and what it owns) in place for the frames to come.
    emscripten_set_main_loop_arg(&webFrame, run, 0, EM_TRUE);
    __builtin_unreachable();
}

RunResult webRunResult() {
    return currentRun() ? currentRun()->result : RunResult{};
}

}  // namespace engine
