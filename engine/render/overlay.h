#pragma once
// The screen-space overlay: flat quads in drawable pixels (origin bottom-left), drawn after every camera of
// the frame, alpha-blended, in sortOrder and then submission order, and cleared once drawn. The UI draws
// through it. Overlay submissions made outside a frame wait for the next render phase.
#include <vector>

#include "engine/core/math.h"
#include "engine/core/screen.h"

namespace engine {

class Texture2D;

struct OverlayQuad {
    Vector2 min, max;  // pixels, origin bottom-left; min is the bottom-left corner
    Color color =
        Color::white();  // multiplies the texture (a font atlas in Alpha8 form takes it as its tint)
    const Texture2D* texture = nullptr;  // nullptr = plain colour; must live until the frame is drawn
    Vector2 uvMin{0, 0},
        uvMax{1, 1};    // texture coordinates of min and max (v = 0 is the texture's bottom row)
    int sortOrder = 0;  // lower first
};

class Overlay {
  public:
    static void submit(const OverlayQuad& quad);
    // The quads waiting for this frame's draw, in submission order (for tests).
    static const std::vector<OverlayQuad>& pending();
    // The pending quads in draw order (stable by sortOrder); used by the devices.
    static std::vector<OverlayQuad> drawOrder();
    static void clear();
};

}  // namespace engine
