#pragma once
// Text drawn into a texture of its own, for text that lives in the world rather than on the canvas (a sign,
// a watermark that cameras see): one line in a font at a pixel size, coloured, on a transparent ground.
#include <memory>
#include <string>

#include "engine/core/math.h"

namespace engine {

class Font;
class Texture2D;

// The line with `padding` clear pixels around it; nullptr when there is no font. Glyphs the font lacks are
// left out, as on a label.
std::shared_ptr<Texture2D> renderTextTexture(const std::string& text, int pixelSize, Color color,
                                             int padding = 4, std::shared_ptr<Font> font = nullptr);

}  // namespace engine
