#pragma once
// Debug lines: thin coloured bars between two world points that last a while, for seeing rays and hits in
// a running game. They are drawn only while switched on (the game's --debug-lines option); otherwise a
// request costs nothing and leaves nothing behind.
#include "engine/core/math.h"

namespace engine {

class DebugLines {
  public:
    static void setEnabled(bool enabled);
    static bool enabled();
    // A line from `from` to `to` that stays for `seconds` of game time (at least one frame).
    static void drawLine(Vector3 from, Vector3 to, Color color, float seconds = 0);
    // Lines on screen now.
    static int count();
    static constexpr const char* kObjectName = "DebugLine";
    static constexpr float kWidth = 0.05f;
};

}  // namespace engine
