#pragma once
// One shape per gem colour, so that the colours can be told apart by more than their hue: the stones on the
// path, and icons of the same outlines for the panels' rows of gem totals.
//   purple: a cut stone    blue: a double pyramid    red: a cube    yellow: a six-sided coin
//   green: a pyramid
#include <memory>

#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace scenes {

enum class GemShape { Cut, Diamond, Cube, Coin, Pyramid };

// About one unit across, centred on the origin, flat shaded.
std::shared_ptr<engine::Mesh> gemMesh(GemShape shape);
// A white outline of the shape on a clear ground, smoothed at its edges, to be tinted by an image's colour.
std::shared_ptr<engine::Texture2D> gemIcon(GemShape shape, int size = 64);

}  // namespace scenes
