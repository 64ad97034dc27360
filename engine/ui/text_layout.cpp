/*
 * Places code points in a box in three passes. layoutText splits the text into paragraphs at line
 * breaks, breakParagraph cuts them into index ranges that fit the width, and a last pass measures
 * the ranges again, aligns them and emits glyphs. Ranges index the filtered paragraph, not the
 * input text, and y grows upwards, so later lines have smaller baselines.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/font.h"

namespace engine {

bool isBreakAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x312F) || (c >= 0x3190 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

std::u32string TextLayout::lineText(size_t line) const {
    std::u32string s;
    if (line >= lines.size()) return s;
    for (size_t i = lines[line].begin; i < lines[line].end; ++i) s.push_back(glyphs[i].codepoint);
    return s;
}

namespace {

struct LineRange {
    size_t begin, end;  // into the paragraph; end excludes the spaces at the line's end
};

// Greedy breaking of one paragraph (no '\n' inside).
void breakParagraph(const Font& font, const std::u32string& p, int px, float maxWidth, bool wrap,
                    std::vector<LineRange>& out) {
    const size_t n = p.size();
    // Stops at b, so a line of nothing but spaces becomes an empty range.
    auto trimmedEnd = [&](size_t b, size_t e) {
        while (e > b && p[e - 1] == U' ') --e;
        return e;
    };
    // A blank paragraph still yields a line: "a", an empty line and "b" take three line heights.
    if (n == 0) {
        out.push_back({0, 0});
        return;
    }
    if (!wrap || maxWidth <= 0) {
        out.push_back({0, trimmedEnd(0, n)});
        return;
    }
    size_t start = 0;
    while (start < n) {
        float pen = 0;
        char32_t prev = 0;
        // breakEnd is where the line would end and breakNext where the following one would start;
        // they differ by the run of spaces between. With 10-pixel characters and a width of 35,
        // "ab cd" records 2 and 3 at the space, overflows at "c" (40), and gives "ab" and "cd".
        size_t breakEnd = 0, breakNext = 0;
        bool haveBreak = false;
        size_t end = n, next = n;
        for (size_t i = start; i < n; ++i) {
            const char32_t c = p[i];
            const float adv = font.advance(c, px) + (i > start ? font.kerning(prev, c, px) : 0.0f);
            if (c == U' ') {
                // Spaces may hang past the edge; the line can end before the first of them.
                if (i > start && prev != U' ') {
                    breakEnd = i;
                    haveBreak = true;
                }
                breakNext = i + 1;
                pen += adv;
                prev = c;
                continue;
            }
            // After a space the break recorded for that run stands, since its end already leaves
            // the spaces out.
            if (i > start && prev != U' ' && (isBreakAnywhere(c) || isBreakAnywhere(prev))) {
                breakEnd = breakNext = i;
                haveBreak = true;
            }
            // The small tolerance absorbs rounding in the summed advances. Requiring i > start
            // puts at least one character on a line, so the outer loop advances even in a box
            // narrower than a glyph.
            if (pen + adv > maxWidth + 0.01f && i > start) {
                if (haveBreak && breakEnd > start) {
                    end = breakEnd;
                    next = breakNext;
                } else {
                    end = next = i;  // a word wider than the box: break inside it
                }
                break;
            }
            pen += adv;
            prev = c;
        }
        out.push_back({start, trimmedEnd(start, end)});
        start = next;
    }
}

}  // namespace

TextLayout layoutText(const Font& font, std::u32string_view text, const Rect& box, const TextStyle& style) {
    TextLayout layout;
    const int px = std::clamp(style.pixelSize, 1, Font::kMaxPixelSize);
    if (text.empty()) return layout;

    // Paragraphs with tabs as spaces and other control characters dropped.
    std::vector<std::u32string> paragraphs(1);
    for (char32_t c : text) {
        if (c == U'\n') {
            paragraphs.emplace_back();
        } else if (c == U'\t') {
            // A carriage return fails the next test and is dropped, so CR LF counts as one line
            // break.
            paragraphs.back().push_back(U' ');
        } else if (c >= 0x20 && c != 0x7F) {
            paragraphs.back().push_back(c);
        }
    }

    struct Pending {
        size_t paragraph;
        LineRange range;
    };
    std::vector<Pending> lines;
    for (size_t pi = 0; pi < paragraphs.size(); ++pi) {
        std::vector<LineRange> ranges;
        breakParagraph(font, paragraphs[pi], px, box.width(), style.wordWrap, ranges);
        for (auto& r : ranges) lines.push_back({pi, r});
    }

    const Font::LineMetrics m = font.lineMetrics(px);
    const float lineHeight = m.lineHeight() * style.lineSpacing;
    // Every paragraph gives at least one range, so lines.size() - 1 cannot wrap around. The
    // descent is negative below the baseline: three lines of height 20 with ascent 15 and descent
    // -5 make a block of 60, and centred on y = 100 their first baseline is 115.
    const float blockHeight = (lines.size() - 1) * lineHeight + (m.ascent - m.descent);
    float firstBaseline = 0;
    switch (style.vertical) {
        case VerticalAlign::Top:
            firstBaseline = box.max.y - m.ascent;
            break;
        case VerticalAlign::Middle:
            firstBaseline = box.center().y + blockHeight * 0.5f - m.ascent;
            break;
        case VerticalAlign::Bottom:
            firstBaseline = box.min.y - m.descent + (lines.size() - 1) * lineHeight;
            break;
    }

    for (size_t li = 0; li < lines.size(); ++li) {
        const std::u32string& p = paragraphs[lines[li].paragraph];
        const LineRange r = lines[li].range;
        // Pen offsets of the line's code points, then its width.
        std::vector<float> offsets;
        offsets.reserve(r.end - r.begin);
        float pen = 0;
        for (size_t i = r.begin; i < r.end; ++i) {
            // Kerning starts with the second code point of the line, as in breakParagraph, so the
            // width measured here agrees with the one used for breaking.
            if (i > r.begin) pen += font.kerning(p[i - 1], p[i], px);
            offsets.push_back(pen);
            pen += font.advance(p[i], px);
        }
        TextLine line;
        line.width = pen;
        switch (style.horizontal) {
            case HorizontalAlign::Left:
                line.x = box.min.x;
                break;
            case HorizontalAlign::Center:
                line.x = box.min.x + (box.width() - pen) * 0.5f;
                break;
            case HorizontalAlign::Right:
                line.x = box.max.x - pen;
                break;
        }
        // Whole pixels keep the glyphs' texels on the screen's pixels.
        line.x = std::round(line.x);
        // Rounding from the exact first baseline keeps errors from adding up: a line height of
        // 20.4 gives steps of 20 or 21 pixels without drift.
        line.baseline = std::round(firstBaseline - li * lineHeight);
        line.begin = layout.glyphs.size();
        for (size_t i = r.begin; i < r.end; ++i)
            layout.glyphs.push_back(
                {p[i], {line.x + offsets[i - r.begin], line.baseline}, static_cast<int>(li)});
        // A blank line has begin equal to end but keeps its place in lines.
        line.end = layout.glyphs.size();
        layout.lines.push_back(line);
    }
    return layout;
}

}  // namespace engine
