/*
 * Turns boxes and centred text into overlay quads, submitted with the painter's sort order. A box
 * is one quad; text is laid out through a small cache shared by all painters, then becomes one
 * textured quad for each glyph that has something to draw. The cache holds layouts without colour,
 * so the same line in two colours shares one entry.
 */
#include "screen_painter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/text.h"
#include "engine/render/overlay.h"
#include "engine/ui/font.h"
#include "engine/ui/text_layout.h"

namespace engine {

namespace {

// The last layouts made: the service screens draw the same few lines every frame.
struct LayoutCache {
    struct Entry {
        std::weak_ptr<const Font> font;  // a font gone is never taken for a new one at its address
        std::string text;
        int pixelSize = 0;
        Vector2 min, max;
        TextLayout layout;
    };
    static constexpr size_t kSize = 8;
    Entry entries[kSize];
    size_t next = 0;

    // Matches on font, text, size and box; a miss overwrites the oldest entry, so a ninth distinct
    // line replaces the first. The other style fields are not compared, which holds while text()
    // passes the same ones every time. The returned reference lasts until its slot is reused.
    const TextLayout& get(const std::shared_ptr<const Font>& font, const std::string& text, Vector2 min,
                          Vector2 max, const TextStyle& style) {
        for (const Entry& e : entries)
            if (e.font.lock() == font && e.pixelSize == style.pixelSize && e.min == min && e.max == max &&
                e.text == text)
                return e.layout;
        Entry& e = entries[next];
        next = (next + 1) % kSize;
        e = {font, text, style.pixelSize,
             min,  max,  layoutText(*font, decodeUtf8(text), Rect{min, max}, style)};
        return e.layout;
    }
};

}  // namespace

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
    // Rounded first, then clamped: 0.3 becomes 0 and is raised to 1.
    const int px = std::clamp(static_cast<int>(std::lround(pixelSize)), 1, Font::kMaxPixelSize);
    TextStyle style;
    style.pixelSize = px;
    style.horizontal = HorizontalAlign::Center;
    style.vertical = VerticalAlign::Middle;
    style.wordWrap = false;
    static LayoutCache cache;  // the services draw on the main thread
    const TextLayout& layout = cache.get(font, text, min, max, style);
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

}  // namespace engine
