/*
 * Turns a label's string into atlas quads. populate asks layoutFor for the placed code points and
 * looks up their glyphs at the same pixel size. The layout is kept until the text, rectangle,
 * style or font changes; setText just marks the text dirty, so decoding waits for the next layout.
 */
#include "engine/ui/text_label.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/font.h"
#include "engine/core/text.h"

namespace engine {

TextLabel::TextLabel() : font_(Font::defaultFont()) {
    raycastTarget_ = false;
}

void TextLabel::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    textDirty_ = true;
}

int TextLabel::pixelSizeFor(const ResolvedRect& rect) const {
    // The vertical scale alone sets the size: 24 units at scale 1.5 give 36 pixels.
    long px = std::lround(fontSize_ * rect.unitScale.y);
    return static_cast<int>(std::clamp<long>(px, 1, Font::kMaxPixelSize));
}

const TextLayout& TextLabel::layoutFor(const ResolvedRect& rect) {
    TextStyle style{pixelSizeFor(rect), horizontal_, vertical_, wordWrap_, lineSpacing_};
    if (textDirty_) {
        cache_.text = decodeUtf8(text_);
        cache_.valid = false;
        textDirty_ = false;
    }
    // Marking the cache invalid makes a font set later force a fresh layout.
    if (!font_) {
        cache_.layout = {};
        cache_.valid = false;
        return cache_.layout;
    }
    if (!cache_.valid || !(cache_.rect == rect.rect) || !(cache_.style == style) ||
        cache_.font != font_.get()) {
        cache_.layout = layoutText(*font_, cache_.text, rect.rect, style);
        cache_.rect = rect.rect;
        cache_.style = style;
        cache_.font = font_.get();
        cache_.valid = true;
    }
    return cache_.layout;
}

void TextLabel::populate(const ResolvedRect& rect, DrawList& out) {
    if (!font_ || text_.empty()) return;
    const Color c = drawColor();
    if (c.a <= 0) return;
    const int px = pixelSizeFor(rect);
    const TextLayout& layout = layoutFor(rect);
    for (const PlacedGlyph& g : layout.glyphs) {
        const Font::AtlasGlyph& a = font_->glyph(g.codepoint, px);
        if (a.empty()) continue;
        // Advances and kerning leave fractions in x; the baseline was already rounded by
        // layoutText.
        const float x = std::round(g.pen.x), y = g.pen.y;
        out.add({{x + a.x0, y + a.y0}, {x + a.x1, y + a.y1}}, c, font_->page(a.page), a.uvMin, a.uvMax);
    }
}

}  // namespace engine
