/*
 * Turns key and pointer events, fed at any moment, into a steady picture for one frame. The
 * feeding calls append to a queue under the mutex. Then beginFrame, which install hooks into the
 * host-events phase, takes the queue, lets a replay replace it and a recorder see it, and applies
 * the events in order to the state the getters read. The mutex guards the queue alone, so state,
 * recorder and replay belong to the thread that runs the frames.
 */
#include "engine/platform/input.h"

#include "engine/core/engine.h"

namespace engine {

Input::State& Input::state() {
    static State s;
    return s;
}
std::mutex& Input::mutex() {
    static std::mutex m;
    return m;
}
std::vector<Input::Event>& Input::queue() {
    static std::vector<Event> q;
    return q;
}

namespace {
std::function<void(const std::vector<InputEvent>&)>& recorder() {
    static std::function<void(const std::vector<InputEvent>&)> f;
    return f;
}
std::function<std::vector<InputEvent>()>& replay() {
    static std::function<std::vector<InputEvent>()> f;
    return f;
}
}  // namespace

void Input::setRecorder(std::function<void(const std::vector<InputEvent>&)> fn) {
    recorder() = std::move(fn);
}

void Input::setReplay(std::function<std::vector<InputEvent>()> source) {
    replay() = std::move(source);
}

void Input::install(Engine& engine) {
    // Clears the recorder and the replay too, so setRecorder and setReplay must come after
    // install.
    reset();
    engine.addSystem(FramePhase::HostEvents, [](float) { beginFrame(); });
}

static size_t idx(Key k) {
    return static_cast<size_t>(k);
}

bool Input::getKey(Key k) {
    return state().held[idx(k)];
}
bool Input::getKeyDown(Key k) {
    return state().down[idx(k)];
}
bool Input::getKeyUp(Key k) {
    return state().up[idx(k)];
}
bool Input::getMouseButton(int b) {
    // The range test comes before the index, so button 3 or -1 reads as not pressed.
    return b >= 0 && b < kButtons && state().bHeld[b];
}
bool Input::getMouseButtonDown(int b) {
    return b >= 0 && b < kButtons && state().bDown[b];
}
bool Input::getMouseButtonUp(int b) {
    return b >= 0 && b < kButtons && state().bUp[b];
}
Vector2 Input::mousePosition() {
    return state().pointer;
}

void Input::pressKey(Key k) {
    std::lock_guard l(mutex());
    queue().push_back({Event::KeyDown, static_cast<int>(k), {}});
}
void Input::releaseKey(Key k) {
    std::lock_guard l(mutex());
    queue().push_back({Event::KeyUp, static_cast<int>(k), {}});
}
void Input::movePointer(Vector2 p) {
    std::lock_guard l(mutex());
    queue().push_back({Event::PointerMove, 0, p});
}
void Input::pressPointer(int button) {
    std::lock_guard l(mutex());
    queue().push_back({Event::PointerDown, button, {}});
}
void Input::releasePointer(int button) {
    std::lock_guard l(mutex());
    queue().push_back({Event::PointerUp, button, {}});
}
void Input::click(Vector2 p, int button) {
    // One lock over all three keeps other threads' events out and stops beginFrame from taking
    // half a click.
    std::lock_guard l(mutex());
    queue().push_back({Event::PointerMove, 0, p});
    queue().push_back({Event::PointerDown, button, {}});
    queue().push_back({Event::PointerUp, button, {}});
}

void Input::beginFrame() {
    std::vector<Event> events;
    {
        std::lock_guard l(mutex());
        // The swap empties the queue and the lock ends here, so a recorder or replay callback can
        // feed events without a deadlock.
        events.swap(queue());
    }
    if (replay()) events = replay()();
    // Runs after the replay, so the recorder sees the replayed events, not the dropped live ones.
    if (recorder()) recorder()(events);
    State& s = state();
    s.down.fill(false);
    s.up.fill(false);
    s.bDown.fill(false);
    s.bUp.fill(false);
    for (const Event& e : events) {
        switch (e.type) {
            case Event::KeyDown:
                if (e.code >= 0 && e.code < static_cast<int>(Key::Count)) {
                    // A repeated KeyDown while the key is held makes no new edge. KeyDown and
                    // KeyUp in one frame, as tapKey queues them, leave down and up true but held
                    // false.
                    if (!s.held[e.code]) s.down[e.code] = true;
                    s.held[e.code] = true;
                }
                break;
            case Event::KeyUp:
                if (e.code >= 0 && e.code < static_cast<int>(Key::Count)) {
                    if (s.held[e.code]) s.up[e.code] = true;
                    s.held[e.code] = false;
                }
                break;
            case Event::PointerMove:
                s.pointer = e.position;
                break;
            case Event::PointerDown:
                if (e.code >= 0 && e.code < kButtons) {
                    if (!s.bHeld[e.code]) s.bDown[e.code] = true;
                    s.bHeld[e.code] = true;
                }
                break;
            case Event::PointerUp:
                if (e.code >= 0 && e.code < kButtons) {
                    if (s.bHeld[e.code]) s.bUp[e.code] = true;
                    s.bHeld[e.code] = false;
                }
                break;
        }
    }
}

// Held flags stay, so a repeated KeyDown of a key still down does not count as a new press. It has
// to run after beginFrame, which computes the edges afresh.
void Input::consumeFrame() {
    State& s = state();
    s.down.fill(false);
    s.up.fill(false);
    s.bDown.fill(false);
    s.bUp.fill(false);
}

void Input::reset() {
    {
        std::lock_guard l(mutex());
        queue().clear();
    }
    state() = State{};
    recorder() = nullptr;
    replay() = nullptr;
}

}  // namespace engine
