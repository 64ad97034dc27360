/*
 * Draws one line of text into a new RGBA texture by copying glyph coverage out of the font's atlas
 * pages. A first pass over the code points measures the width, which fixes the texture's size; a
 * second repeats the same pen steps and writes the pixels. The ink colour goes into RGB and the
 * coverage into alpha. Line breaks and wrapping are not handled here.
 */
#include "engine/ui/text_texture.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"

namespace engine {

std::shared_ptr<Texture2D> renderTextTexture(const std::string& text, int pixelSize, Color color, int padding,
                                             std::shared_ptr<Font> font) {
    if (!font) font = Font::defaultFont();
    if (!font) return nullptr;
    pixelSize = std::clamp(pixelSize, 1, Font::kMaxPixelSize);
    padding = std::max(padding, 0);
    const std::u32string cps = decodeUtf8(text);
    float width = 0;
    // These steps must match the pen steps of the drawing loop below, or the text would outgrow
    // its texture or sit off centre.
    for (size_t i = 0; i < cps.size(); ++i) {
        width += font->advance(cps[i], pixelSize);
        if (i + 1 < cps.size()) width += font->kerning(cps[i], cps[i + 1], pixelSize);
    }
    const Font::LineMetrics m = font->lineMetrics(pixelSize);
    const int w = static_cast<int>(std::ceil(width)) + 2 * padding;
    const int h = static_cast<int>(std::ceil(m.ascent - m.descent)) + 2 * padding;
    auto out = Texture2D::create(std::max(w, 1), std::max(h, 1), TextureFormat::RGBA32);
    out->setName("Text: " + text);
    const Color32 ink = toColor32(color);
    // Rows count up from the bottom: padding 4 and descent -5 put the baseline at 9, leaving room
    // for descenders.
    const float baseline = padding - m.descent;
    float pen = static_cast<float>(padding);
    for (size_t i = 0; i < cps.size(); ++i) {
        const Font::AtlasGlyph& g = font->glyph(cps[i], pixelSize);
        if (!g.empty()) {
            const Texture2D* page = font->page(g.page);
            // Turns the texture coordinate back into a texel index; rounding guards against a
            // product that falls just under the whole number.
            const int sx = static_cast<int>(std::lround(g.uvMin.x * Font::kPageSize));
            const int sy = static_cast<int>(std::lround(g.uvMin.y * Font::kPageSize));
            const int ox = static_cast<int>(std::lround(pen)) + g.x0;
            const int oy = static_cast<int>(std::lround(baseline)) + g.y0;
            for (int y = 0; y < g.y1 - g.y0; ++y)
                for (int x = 0; x < g.x1 - g.x0; ++x) {
                    const int dx = ox + x, dy = oy + y;
                    // A glyph may reach past its advance and the padding, so pixels outside the
                    // texture are skipped.
                    if (dx < 0 || dy < 0 || dx >= out->width() || dy >= out->height()) continue;
                    const uint8_t coverage = page->getPixel32(sx + x, sy + y).a;
                    if (coverage == 0) continue;
                    Color32 c = ink;
                    // Taking the larger alpha keeps overlapping neighbours from erasing each
                    // other. Coverage 128 with ink alpha 128 gives 64, and a pixel already at 100
                    // stays at 100.
                    c.a = static_cast<uint8_t>(
                        std::max<int>(out->getPixel32(dx, dy).a, coverage * ink.a / 255));
                    out->setPixel32(dx, dy, c);
                }
        }
        pen += font->advance(cps[i], pixelSize);
        if (i + 1 < cps.size()) pen += font->kerning(cps[i], cps[i + 1], pixelSize);
    }
    out->apply();
    return out;
}

}  // namespace engine
