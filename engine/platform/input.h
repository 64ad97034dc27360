#pragma once
// Input state of the current frame. The host (or a test, or the autoplay) feeds events; they take effect at
// the start of the next frame, where the edges of that frame are computed.
//   Screen coordinates are pixels with the origin at the bottom left, y up.
#include <array>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Engine;

enum class Key { Escape, Space, Return, Left, Right, Up, Down, Count };

// One input event as the host (or a test, or the autoplay) fed it; code is a Key or a pointer button.
struct InputEvent {
    enum Type { KeyDown, KeyUp, PointerMove, PointerDown, PointerUp } type;
    int code;
    Vector2 position;
};

class Input {
  public:
    // Hooks the input into the engine's host-events step. Called once per engine.
    static void install(Engine& engine);

    // What behaviours read.
    static bool getKey(Key k);
    static bool getKeyDown(Key k);  // went down in this frame
    static bool getKeyUp(Key k);
    static bool getMouseButton(int button);
    static bool getMouseButtonDown(int button);
    static bool getMouseButtonUp(int button);
    static Vector2 mousePosition();
    // A tap of the game: space, the primary pointer (mouse, touch) or a controller's A button.
    static bool tapDown() { return getKeyDown(Key::Space) || getMouseButtonDown(0); }
    // The back key: Escape or a controller's B button.
    static bool backDown() { return getKeyDown(Key::Escape); }

    // What hosts and tests feed; safe from any thread.
    static void pressKey(Key k);
    static void releaseKey(Key k);
    static void tapKey(Key k) {
        pressKey(k);
        releaseKey(k);
    }
    static void movePointer(Vector2 screenPosition);
    static void pressPointer(int button = 0);
    static void releasePointer(int button = 0);
    // Down and up at a place: a click or a touch.
    static void click(Vector2 screenPosition, int button = 0);

    // Hides this frame's edges (keys and buttons that went down or up) from every reader after the call:
    // a screen that takes the frame's input for itself (a full-screen ad, a platform view) calls it in
    // the host-events step, once it has read what it needs.
    static void consumeFrame();
    // Applies the queued events and computes this frame's edges (the host-events step calls it).
    static void beginFrame();
    // Forgets the state, the queue, the recorder and the replay.
    static void reset();

    // Recording and replay of a run. The recorder sees each frame's events as they are applied (also when
    // there are none). A replay replaces the live events: from then on each frame applies what the source
    // gives for it, and whatever is queued meanwhile is dropped. Empty functions end either.
    static void setRecorder(std::function<void(const std::vector<InputEvent>&)> recorder);
    static void setReplay(std::function<std::vector<InputEvent>()> source);

  private:
    static constexpr int kButtons = 3;
    using Event = InputEvent;
    struct State {
        std::array<bool, static_cast<size_t>(Key::Count)> held{}, down{}, up{};
        std::array<bool, kButtons> bHeld{}, bDown{}, bUp{};
        Vector2 pointer{};
    };
    static State& state();
    static std::mutex& mutex();
    static std::vector<Event>& queue();
};

}  // namespace engine
