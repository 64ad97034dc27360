/*
 * Provides a coroutine type that owns its frame, and two awaitables that say how long to pause. A
 * co_await writes a RoutineWait into the promise and suspends; whoever holds the handle reads the
 * wait there and decides when to resume.
 */
#pragma once
// Deferred routines: coroutines that wait seconds of game time (or a frame) between their steps.
//   engine::Routine blink() { co_await engine::WaitSeconds{0.5f}; ... }
#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

struct RoutineWait {
    double seconds = 0;     // game time to wait
    bool nextFrame = true;  // at least until the next frame
};

class Routine {
  public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // The body does not start until the first resume.
        std::suspend_always initial_suspend() noexcept { return {}; }
        // The finished frame stays allocated so its error can still be read; it must be destroyed
        // through the handle.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // Kept for the holder of the handle, since the exception does not leave resume().
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    // The caller must destroy the frame from here on; this object's destructor finds an empty
    // handle.
    Handle release() { return std::exchange(handle_, {}); }

  private:
    Handle handle_;
};

struct WaitSeconds {
    float seconds;
    // Suspends even for zero seconds, so the step after it never runs in the same resume.
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = {seconds, true}; }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = {0, true}; }
    void await_resume() const noexcept {}
};

}  // namespace engine
