// Text: line breaking and alignment, the glyph atlas, labels, and fonts that fail to load.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/ui/text_layout.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using ui_test::kSystemFont;
using ui_test::UiTest;

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TextLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        font = Font::loadFromFile(kSystemFont);
        ASSERT_TRUE(font) << "DejaVu Sans (fonts-dejavu-core) is needed at " << kSystemFont;
    }
    // Width of a run as the layout measures it.
    float width(std::u32string_view s) const {
        float w = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (i) w += font->kerning(s[i - 1], s[i], px);
            w += font->advance(s[i], px);
        }
        return w;
    }
    TextLayout layout(std::u32string_view s, float boxWidth, bool wrap = true) const {
        TextStyle style;
        style.pixelSize = px;
        style.wordWrap = wrap;
        return layoutText(*font, s, {{0, 0}, {boxWidth, 500}}, style);
    }
    std::vector<std::u32string> lines(const TextLayout& l) const {
        std::vector<std::u32string> out;
        for (size_t i = 0; i < l.lines.size(); ++i) out.push_back(l.lineText(i));
        return out;
    }

    std::shared_ptr<Font> font;
    int px = 20;
};

}  // namespace

TEST_F(TextLayoutTest, WrapsAtSpacesAndDropsTheSpacesAtTheBreak) {
    // Room for "alpha beta" but not for "alpha beta gamma".
    TextLayout l = layout(U"alpha beta  gamma", width(U"alpha beta") + 2);
    EXPECT_EQ(lines(l), (std::vector<std::u32string>{U"alpha beta", U"gamma"}));
    EXPECT_NEAR(l.lines[0].width, width(U"alpha beta"), 1e-3f);
    EXPECT_LT(l.lines[1].baseline, l.lines[0].baseline);
    EXPECT_NEAR(l.lines[0].baseline - l.lines[1].baseline, font->lineMetrics(px).lineHeight(), 1.0f);

    // Without wrap the line overflows the box instead.
    TextLayout one = layout(U"alpha beta  gamma", width(U"alpha beta") + 2, false);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_GT(one.lines[0].width, width(U"alpha beta") + 2);
}

TEST_F(TextLayoutTest, NewlinesMakeLinesAndEmptyLinesKeepTheirPlace) {
    TextLayout l = layout(U"a\n\nb\r\n", 400);
    EXPECT_EQ(lines(l), (std::vector<std::u32string>{U"a", U"", U"b", U""}));
    EXPECT_NEAR(l.lines[0].baseline - l.lines[2].baseline, 2 * font->lineMetrics(px).lineHeight(), 1.0f);
    EXPECT_TRUE(layout(U"", 400).lines.empty());
}

TEST_F(TextLayoutTest, AWordWiderThanTheBoxBreaksBetweenCharacters) {
    const std::u32string word = U"abcdefghijklmnop";
    const float box = width(U"abcd") + 1;
    TextLayout l = layout(word, box);
    ASSERT_GT(l.lines.size(), 2u);
    std::u32string joined;
    for (size_t i = 0; i < l.lines.size(); ++i) {
        EXPECT_FALSE(l.lineText(i).empty());
        EXPECT_LE(l.lines[i].width, box);
        joined += l.lineText(i);
    }
    EXPECT_EQ(joined, word);
    // A box narrower than one character still gets one character per line, never an empty loop.
    EXPECT_EQ(layout(U"WW", 1).lines.size(), 2u);
}

TEST_F(TextLayoutTest, ChineseWrapsWithoutSpacesEvenWithoutItsGlyphs) {
    const std::u32string text = U"红色钻石不够了红色钻石不够了";
    EXPECT_FALSE(font->hasGlyph(U'红'));  // DejaVu Sans has no CJK: each draws as the missing-glyph box
    const float box = font->advance(U'红', px) * 3 + 1;
    TextLayout l = layout(text, box);
    ASSERT_GE(l.lines.size(), 4u);
    std::u32string joined;
    for (size_t i = 0; i < l.lines.size(); ++i) {
        EXPECT_LE(l.lineText(i).size(), 3u);
        joined += l.lineText(i);
    }
    EXPECT_EQ(joined, text);
    // A mixed line breaks at the space or around an ideograph, whichever fits.
    TextLayout mixed = layout(U"ab 钻石", width(U"ab 钻") + 1);
    EXPECT_EQ(lines(mixed), (std::vector<std::u32string>{U"ab 钻", U"石"}));
}

TEST_F(TextLayoutTest, AlignmentPlacesTheTextInsideTheBox) {
    const Rect box{{100, 200}, {400, 500}};
    const Font::LineMetrics m = font->lineMetrics(px);
    const float w = width(U"Score");
    struct Case {
        HorizontalAlign h;
        VerticalAlign v;
        float x, baseline;
    };
    const float top = std::round(box.max.y - m.ascent);
    const float bottom = std::round(box.min.y - m.descent);
    const float middle = std::round(box.center().y + (m.ascent - m.descent) * 0.5f - m.ascent);
    const Case cases[] = {
        {HorizontalAlign::Left, VerticalAlign::Top, 100, top},
        {HorizontalAlign::Center, VerticalAlign::Top, std::round(250 - w / 2), top},
        {HorizontalAlign::Right, VerticalAlign::Top, std::round(400 - w), top},
        {HorizontalAlign::Left, VerticalAlign::Middle, 100, middle},
        {HorizontalAlign::Center, VerticalAlign::Middle, std::round(250 - w / 2), middle},
        {HorizontalAlign::Right, VerticalAlign::Bottom, std::round(400 - w), bottom},
        {HorizontalAlign::Left, VerticalAlign::Bottom, 100, bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.h) << "/" << int(c.v));
        TextStyle style{px, c.h, c.v, true, 1};
        TextLayout l = layoutText(*font, U"Score", box, style);
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_FLOAT_EQ(l.lines[0].x, c.x);
        EXPECT_FLOAT_EQ(l.lines[0].baseline, c.baseline);
    }
    // Two lines in the middle straddle the centre.
    TextStyle style{px, HorizontalAlign::Center, VerticalAlign::Middle, true, 1};
    TextLayout two = layoutText(*font, U"GAMES\nPLAYED", box, style);
    ASSERT_EQ(two.lines.size(), 2u);
    const float inkTop = two.lines[0].baseline + m.ascent, inkBottom = two.lines[1].baseline + m.descent;
    EXPECT_NEAR((inkTop + inkBottom) / 2, box.center().y, 1.0f);
}

TEST_F(TextLayoutTest, GlyphsAreRasterisedOnceIntoTheAtlas) {
    const Font::AtlasGlyph& h = font->glyph(U'H', 40);
    ASSERT_FALSE(h.empty());
    EXPECT_GT(h.x1 - h.x0, 10);
    EXPECT_GT(h.y1, 20);  // cap height above the baseline
    EXPECT_EQ(h.y0, 0);
    const Font::AtlasGlyph& again = font->glyph(U'H', 40);
    EXPECT_EQ(&again, &h);
    EXPECT_TRUE(font->glyph(U' ', 40).empty());
    // The missing-glyph box of a CJK character has ink.
    EXPECT_FALSE(font->glyph(U'钻', 40).empty());

    // The stems of the H are opaque texels of the page.
    const Texture2D* page = font->page(h.page);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->format(), TextureFormat::Alpha8);
    int x0 = int(h.uvMin.x * Font::kPageSize), x1 = int(h.uvMax.x * Font::kPageSize);
    int ym = int((h.uvMin.y + h.uvMax.y) / 2 * Font::kPageSize);
    int opaque = 0;
    for (int x = x0; x < x1; ++x) opaque += page->getPixel32(x, ym).a > 200;
    EXPECT_GE(opaque, 4);                          // two stems...
    EXPECT_EQ(page->getPixel32(x0 - 1, ym).a, 0);  // ...and clear padding around the glyph
}

TEST_F(TextLayoutTest, AtlasOverItsBudgetStartsOverBetweenFrames) {
    const uint64_t generation = font->atlasGeneration();
    int size = 200;
    while (font->pageCount() <= Font::kMaxPages && size <= Font::kMaxPixelSize) {
        for (char32_t c : std::u32string(U"WMQ@#&%$")) font->glyph(c, size);
        ++size;
    }
    ASSERT_GT(font->pageCount(), Font::kMaxPages);
    font->beginFrame();
    EXPECT_EQ(font->pageCount(), 0);
    EXPECT_EQ(font->atlasGeneration(), generation + 1);
    EXPECT_FALSE(font->glyph(U'W', 30).empty());
    EXPECT_EQ(font->pageCount(), 1);
    font->beginFrame();  // within budget: nothing is cleared
    EXPECT_EQ(font->pageCount(), 1);
}

TEST(FontLoading, DamagedOrMissingFontFilesAreRefusedWithALogLine) {
    auto sink = std::make_shared<MemoryLogSink>();
    log::setStderrEnabled(false);
    log::addSink(sink);
    std::string dir = testing_support::makeTempDir();
    std::vector<uint8_t> real = readFile(kSystemFont);
    ASSERT_GT(real.size(), 4096u);

    EXPECT_EQ(Font::loadFromFile(dir + "/absent.ttf"), nullptr);
    EXPECT_EQ(Font::loadFromMemory({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!', '!'}, "text"),
              nullptr);
    // The table directory survives but the tables are cut off.
    EXPECT_EQ(Font::loadFromMemory(std::vector<uint8_t>(real.begin(), real.begin() + 4096), "truncated"),
              nullptr);
    EXPECT_EQ(Font::loadFromMemory({}, "empty"), nullptr);
    EXPECT_EQ(sink->count(LogLevel::Error, "cannot load the font", false), 4);
    EXPECT_NE(Font::loadFromMemory(real, "whole"), nullptr);
    log::removeSink(sink);
}

// DejaVu Sans with its character map rewritten: every encoding record points at the first subtable, which
// becomes `subtable` (it must fit where the old one was).
std::vector<uint8_t> withCharacterMap(std::vector<uint8_t> font, const std::vector<uint8_t>& subtable) {
    auto u16 = [&](size_t at) { return size_t(font[at]) << 8 | font[at + 1]; };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    size_t cmap = 0;
    for (size_t i = 0, tables = u16(4); i < tables; ++i)
        if (std::equal(font.begin() + 12 + i * 16, font.begin() + 16 + i * 16, "cmap"))
            cmap = u32(12 + i * 16 + 8);
    EXPECT_NE(cmap, 0u);
    const size_t first = cmap + u32(cmap + 4 + 4);
    EXPECT_GE(u16(first + 2), subtable.size());
    for (size_t r = 0, records = u16(cmap + 2); r < records; ++r)
        std::copy(font.begin() + cmap + 4 + 4, font.begin() + cmap + 4 + 8,
                  font.begin() + cmap + 4 + r * 8 + 4);
    std::copy(subtable.begin(), subtable.end(), font.begin() + first);
    return font;
}

// DejaVu Sans with the start of glyph `index` replaced: its header (contour count and box), and the bytes
// that follow it (the outline stays as it is unless `after` covers it).
std::vector<uint8_t> withGlyphStart(std::vector<uint8_t> font, int index, int16_t contours,
                                    std::array<int16_t, 4> box, const std::vector<uint8_t>& after = {}) {
    auto u16 = [&](size_t at) { return size_t(font[at]) << 8 | font[at + 1]; };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    auto table = [&](const char* tag) {
        for (size_t i = 0, tables = u16(4); i < tables; ++i)
            if (std::equal(font.begin() + 12 + i * 16, font.begin() + 16 + i * 16, tag))
                return u32(12 + i * 16 + 8);
        ADD_FAILURE() << "no " << tag << " table";
        return size_t(0);
    };
    const size_t loca = table("loca"), glyf = table("glyf");
    const size_t offset = u16(table("head") + 50) == 0 ? u16(loca + 2 * index) * 2 : u32(loca + 4 * index);
    font[glyf + offset] = static_cast<uint8_t>(uint16_t(contours) >> 8);
    font[glyf + offset + 1] = static_cast<uint8_t>(contours);
    for (size_t i = 0; i < 4; ++i) {
        font[glyf + offset + 2 + 2 * i] = static_cast<uint8_t>(uint16_t(box[i]) >> 8);
        font[glyf + offset + 3 + 2 * i] = static_cast<uint8_t>(box[i]);
    }
    std::copy(after.begin(), after.end(), font.begin() + glyf + offset + 10);
    return font;
}

// DejaVu Sans without its GPOS table (renamed), so that kerning comes from its kern table, which claims
// 65535 pairs.
std::vector<uint8_t> kernPastItsTable(std::vector<uint8_t> font) {
    auto u16 = [&](size_t at) { return size_t(font[at]) << 8 | font[at + 1]; };
    for (size_t i = 0, tables = u16(4); i < tables; ++i) {
        auto tag = font.begin() + 12 + i * 16;
        if (std::equal(tag, tag + 4, "GPOS")) *tag = 'X';
        if (std::equal(tag, tag + 4, "kern")) {
            const size_t kern = u16(12 + i * 16 + 8) << 16 | u16(12 + i * 16 + 10);
            font[kern + 10] = font[kern + 11] = 0xFF;
        }
    }
    return font;
}

// A format-2 (high-byte) map in which every byte is a one-byte code mapped to glyph 3.
std::vector<uint8_t> highByteMap() {
    std::vector<uint8_t> t(6 + 512 + 8 + 512, 0);
    t[1] = 2;
    t[2] = static_cast<uint8_t>(t.size() >> 8);
    t[3] = static_cast<uint8_t>(t.size());
    const size_t header = 6 + 512;  // subHeaderKeys all 0: one sub-header for every byte
    t[header + 2] = 1;              // entryCount 256
    t[header + 7] = 2;              // idRangeOffset: the glyph ids follow the sub-header
    for (size_t i = 0; i < 256; ++i) t[header + 8 + 2 * i + 1] = 3;
    return t;
}

TEST(FontLoading, FontsWhoseTablesCannotBeUsedAreRefusedAndTheNextOneIsTaken) {
    auto sink = std::make_shared<MemoryLogSink>();
    log::setStderrEnabled(false);
    log::addSink(sink);
    const std::vector<uint8_t> real = readFile(kSystemFont);
    ASSERT_GT(real.size(), 4096u);
    std::vector<uint8_t> unknownFormat = highByteMap();
    unknownFormat[1] = 9;
    // A format-4 map whose search would start far beyond its one segment.
    std::vector<uint8_t> wildSearch{0,    4,    0,    24,   0, 0, 0, 2, 0, 2, 0, 0,
                                    0x7F, 0xFE, 0xFF, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0};
    std::vector<uint8_t> manyEncodings = real;  // the cmap table claims 65535 encoding records
    for (size_t i = 0, tables = size_t(real[4]) << 8 | real[5]; i < tables; ++i)
        if (std::equal(real.begin() + 12 + i * 16, real.begin() + 16 + i * 16, "cmap")) {
            const auto at = real.begin() + 12 + i * 16 + 8;
            const size_t cmap = size_t(at[0]) << 24 | size_t(at[1]) << 16 | size_t(at[2]) << 8 | at[3];
            manyEncodings[cmap + 2] = manyEncodings[cmap + 3] = 0xFF;
        }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"format 2", withCharacterMap(real, highByteMap())},
                 {"format 9", withCharacterMap(real, unknownFormat)},
                 {"search past its segments", withCharacterMap(real, wildSearch)},
                 {"kern pairs past the kern table", kernPastItsTable(real)},
                 {"encoding records past the cmap table", manyEncodings}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink->clear();
        auto font = Font::loadFromMemory(c.bytes, c.name);
        if (font) (void)font->hasGlyph(U'A');  // where an unchecked font goes wrong
        EXPECT_EQ(font, nullptr);
        EXPECT_EQ(sink->count(LogLevel::Error, "cannot load the font", false), 1);
    }

    // A format-6 map of 'A' alone, to a glyph id beyond the font's glyphs: 'A' is missing, not garbage.
    auto beyond = Font::loadFromMemory(withCharacterMap(real, {0, 6, 0, 12, 0, 0, 0, 'A', 0, 1, 0xFF, 0xFF}),
                                       "glyph beyond");
    ASSERT_NE(beyond, nullptr);
    EXPECT_FALSE(beyond->hasGlyph(U'A'));
    EXPECT_EQ(beyond->advance(U'A', 20), beyond->advance(U'\uFFFF', 20));

    // Glyph 36 ('A', 3 contours, box 16 0 1384 1493) made undrawable in ways that stb_truetype cannot take:
    // a box of one unit (the outline lies far outside the bitmap), a compound glyph made of itself, and one
    // whose part is placed by matching points. Each is refused with one warning; 'B' still draws.
    const std::array<int16_t, 4> box{16, 0, 1384, 1493};
    struct GlyphCase {
        const char* name;
        std::vector<uint8_t> bytes;
    } glyphCases[] = {
        {"box of one unit", withGlyphStart(real, 36, 3, {0, 0, 1, 1})},
        {"compound of itself", withGlyphStart(real, 36, -1, box, {0, 2, 0, 36, 0, 0})},
        {"part placed by matching points", withGlyphStart(real, 36, -1, box, {0, 0, 0, 37, 0, 0})},
    };
    for (auto& c : glyphCases) {
        SCOPED_TRACE(c.name);
        sink->clear();
        auto f = Font::loadFromMemory(c.bytes, c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->glyph(U'A', 400).empty());
        EXPECT_TRUE(f->glyph(U'A', 40).empty());
        EXPECT_FALSE(f->glyph(U'B', 400).empty());
        EXPECT_EQ(sink->count(LogLevel::Warning, "such glyphs are not drawn", false), 1);
    }

    // The default font falls back to the next path with one line about the one it passed over.
    std::string dir = testing_support::makeTempDir();
    std::ofstream(dir + "/high-byte.ttf", std::ios::binary)
        .write(reinterpret_cast<const char*>(cases[0].bytes.data()),
               static_cast<std::streamsize>(cases[0].bytes.size()));
    sink->clear();
    Font::setDefaultFontPaths({dir + "/high-byte.ttf", kSystemFont});
    auto fallback = Font::defaultFont();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->name(), kSystemFont);
    EXPECT_TRUE(fallback->hasGlyph(U'A'));
    EXPECT_EQ(sink->entries().size(), 1u);
    Font::setDefaultFontPaths({kSystemFont});
    log::removeSink(sink);
}

class LabelTest : public UiTest {
  protected:
    LabelTest() { Font::setDefaultFontPaths({kSystemFont}); }
    TextLabel& addLabel(SceneObject& parent, const std::string& text, Rect r) {
        SceneObject* o = parent.addChild("label");
        o->addComponent<RectTransform>()->place({0, 0}, r.center(), r.size());
        auto* l = o->addComponent<TextLabel>();
        l->setText(text);
        l->setFontSize(40);
        l->setAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
        return *l;
    }
};

TEST_F(LabelTest, LabelDrawsItsGlyphsFromTheAtlasInsideItsRectangle) {
    SceneObject& canvas = makeCanvas();
    const Rect box{{70, 400}, {470, 560}};
    TextLabel& label = addLabel(canvas, "BEST SCORE: 42", box);
    label.setColor({1, 0.5f, 0, 1});
    EXPECT_EQ(label.text(), "BEST SCORE: 42");

    std::vector<OverlayQuad> quads = UiSystem::drawList();
    ASSERT_EQ(quads.size(), 12u);  // every character but the two spaces
    for (const OverlayQuad& q : quads) {
        EXPECT_EQ(q.texture, label.font()->page(0));
        EXPECT_EQ(q.color, Color(1, 0.5f, 0, 1));
        EXPECT_GE(q.min.x, box.min.x);
        EXPECT_LE(q.max.x, box.max.x);
        EXPECT_GE(q.min.y, box.min.y);
        EXPECT_LE(q.max.y, box.max.y);
        // Glyph quads sit on whole pixels, one texel per pixel.
        EXPECT_FLOAT_EQ(q.min.x, std::round(q.min.x));
        EXPECT_NEAR((q.uvMax.x - q.uvMin.x) * Font::kPageSize, q.max.x - q.min.x, 1e-3f);
    }
    for (size_t i = 1; i < quads.size(); ++i) EXPECT_GT(quads[i].min.x, quads[i - 1].min.x);  // left to right

    // New text is laid out again; the canvas scale enlarges the glyphs.
    label.setText("00042");
    EXPECT_EQ(UiSystem::drawList().size(), 5u);
    Application::setScreen(1080, 1920, 160);
    EXPECT_EQ(label.pixelSizeFor(*resolveRect(label.sceneObject())), 80);
    auto big = UiSystem::drawList();
    EXPECT_GT(big[0].max.y - big[0].min.y, (quads[0].max.y - quads[0].min.y) * 1.8f);
}

TEST_F(LabelTest, TextWithoutGlyphsOrWithBrokenBytesStillDraws) {
    SceneObject& canvas = makeCanvas();
    TextLabel& chinese = addLabel(canvas, "红色钻石不够", {{0, 0}, {540, 100}});
    EXPECT_EQ(UiSystem::drawList().size(), 6u);  // six missing-glyph boxes
    chinese.setText("ok\xFF\xFE!");
    EXPECT_EQ(UiSystem::drawList().size(), 5u);  // o, k, two replacement characters, !
    chinese.setText("");
    EXPECT_TRUE(UiSystem::drawList().empty());
}

TEST_F(LabelTest, WithoutAFontLabelsDrawNothingAndOneLineSaysWhy) {
    Font::setDefaultFontPaths({"/nonexistent/fonts/DejaVuSans.ttf", "/nonexistent/too.ttf"});
    SceneObject& canvas = makeCanvas();
    addImage(canvas, "backdrop", {270, 480}, {540, 960}, Color::black());
    TextLabel& a = addLabel(canvas, "score", {{0, 0}, {540, 100}});
    TextLabel& b = addLabel(canvas, "best", {{0, 100}, {540, 200}});
    EXPECT_EQ(a.font(), nullptr);
    frames(3);
    std::vector<OverlayQuad> quads = UiSystem::drawList();
    ASSERT_EQ(quads.size(), 1u);  // the image only
    EXPECT_EQ(quads[0].texture, nullptr);
    EXPECT_EQ(logSink->count(LogLevel::Error, "no font for the UI", false), 1);
    EXPECT_EQ(logSink->count(LogLevel::Error, "/nonexistent/too.ttf", false), 1);
    b.setText("still readable");
    EXPECT_EQ(b.text(), "still readable");
}
