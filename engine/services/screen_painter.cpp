#include "screen_painter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/render/overlay.h"
#include "engine/ui/font.h"
#include "engine/ui/text_layout.h"

namespace engine {

void ScreenPainter::box(Vector2 min, Vector2 max, Color color) const {
    OverlayQuad q;
    q.min = min;
    q.max = max;
    q.color = color;
    q.sortOrder = sortOrder_;
    Overlay::submit(q);
}

void ScreenPainter::text(const std::string& text, Vector2 min, Vector2 max, float pixelSize,
                         Color color) const {
    auto font = Font::defaultFont();
    if (!font || text.empty()) return;
    const int px = std::clamp(static_cast<int>(std::lround(pixelSize)), 1, Font::kMaxPixelSize);
    TextStyle style;
    style.pixelSize = px;
    style.horizontal = HorizontalAlign::Center;
    style.vertical = VerticalAlign::Middle;
    style.wordWrap = false;
    const TextLayout layout = layoutText(*font, decodeUtf8(text), Rect{min, max}, style);
    for (const PlacedGlyph& g : layout.glyphs) {
        const Font::AtlasGlyph& a = font->glyph(g.codepoint, px);
        if (a.empty()) continue;
        const float x = std::round(g.pen.x), y = g.pen.y;
        OverlayQuad q;
        q.min = {x + a.x0, y + a.y0};
        q.max = {x + a.x1, y + a.y1};
        q.color = color;
        q.texture = font->page(a.page);
        q.uvMin = a.uvMin;
        q.uvMax = a.uvMax;
        q.sortOrder = sortOrder_;
        Overlay::submit(q);
    }
}

void ScreenPainter::flushText() {
    if (auto font = Font::defaultFont()) font->flushPages();
}

}  // namespace engine
