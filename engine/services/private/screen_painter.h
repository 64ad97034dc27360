#pragma once
// Flat drawing for the platform services' own screens (the ads, the leaderboard view): filled boxes and
// lines of text on the renderer's overlay, in pixels with the origin at the bottom left, above the UI.
#include <string>

#include "engine/core/math.h"

namespace engine {

class ScreenPainter {
  public:
    explicit ScreenPainter(int sortOrder) : sortOrder_(sortOrder) {}
    void box(Vector2 min, Vector2 max, Color color) const;
    // One line (or several, split at '\n') centred in the box, at a pixel size; nothing when no font loads.
    void text(const std::string& text, Vector2 min, Vector2 max, float pixelSize, Color color) const;

  private:
    int sortOrder_;
};

// True when the point lies in the box (edges included).
inline bool inBox(Vector2 p, Vector2 min, Vector2 max) {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}

}  // namespace engine
