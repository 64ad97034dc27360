#pragma once
// What of a frame's overlay is worth drawing, worked out before anything is drawn. On a software rasteriser
// every pixel a quad covers is filled and blended one by one, so a full-screen panel or fade costs
// milliseconds at phone resolutions; the plan draws the same picture with less:
// - a quad that cannot show (no alpha, or covered by an opaque plain quad drawn later) is left out;
// - where the screen under the overlay is still one colour (nothing drawn on it since its clear), plain quads
//   that cover it are blended into that colour once, on the CPU, and the screen is cleared to the result;
// - a plain translucent quad over everything before it (a fade) is blended into the colours of those quads
//   and of the screen's colour instead of being drawn, where that gives the same picture: the quads under it
//   lie within it and their colour is their tint alone (plain, or a coverage-only texture such as a font
//   atlas), or the fade is black, which darkens any texture alike.
// Blending a colour over a stack of blended layers is the same as blending it over each layer and the ground
// under them, so the picture stays the same up to the rounding of the blend (at most a step or two in 255).
#include <optional>
#include <vector>

#include "engine/core/screen.h"
#include "engine/render/overlay.h"

namespace engine {

struct OverlayPlan {
    std::vector<OverlayQuad> quads;   // to draw, in order (tints may differ from the quads given)
    std::optional<Color> background;  // the screen's colour under them, when it was given one
};

// quads: in draw order. background: the colour of the whole screen under the overlay when it is one colour
// (nullopt when a camera drew on it); only an opaque one is folded into.
OverlayPlan planOverlay(const std::vector<OverlayQuad>& quads, ScreenSize screen,
                        std::optional<Color> background);

}  // namespace engine
