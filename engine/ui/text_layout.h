#pragma once
// Text layout: code points placed in a box, line by line. Lines end at '\n' and, with word wrap, where the
// next word would cross the box's right edge: after a run of spaces, or around a CJK ideograph (which needs
// no spaces); a word wider than the box is broken between characters. Spaces at a wrap are dropped from the
// line. Text that does not fit the box overflows it; nothing is clipped.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Font;

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

struct TextStyle {
    int pixelSize = 14;  // em size in pixels
    HorizontalAlign horizontal = HorizontalAlign::Left;
    VerticalAlign vertical = VerticalAlign::Top;
    bool wordWrap = true;
    float lineSpacing = 1;  // multiplies the font's line height
    bool operator==(const TextStyle&) const = default;
};

struct PlacedGlyph {
    char32_t codepoint = 0;
    Vector2 pen;  // on the baseline, pixels
    int line = 0;
};

struct TextLine {
    size_t begin = 0, end = 0;  // range into the placed glyphs
    float width = 0;            // without the spaces at its end
    float x = 0;                // left end
    float baseline = 0;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;  // the visible code points (no line breaks, no dropped spaces)
    std::vector<TextLine> lines;
    // The text of one line as code points (tests, measurements).
    std::u32string lineText(size_t line) const;
};

// Lays out `text` in `box` with whole-pixel baselines and line starts.
TextLayout layoutText(const Font& font, std::u32string_view text, const Rect& box, const TextStyle& style);

// True for code points a line may break before or after without a space (CJK ideographs, kana, CJK marks).
bool isBreakAnywhere(char32_t c);

}  // namespace engine
