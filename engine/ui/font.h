#pragma once
// Font: a TrueType font (stb_truetype) and its glyph atlas. Glyphs are rasterised on first use at whole
// pixel sizes (the em square in pixels) into Alpha8 atlas pages of 1024 x 1024 that the overlay tints.
// A code point the font lacks is drawn as the font's missing-glyph box (glyph 0).
//
// The default font is DejaVu Sans: the asset folder's fonts/DejaVuSans.ttf first, then the system's copy.
// When neither loads, one log line says so and text draws nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Texture2D;

class Font {
  public:
    // A font from a file or from the bytes of one; nullptr (with a log line saying why) when it cannot load.
    static std::shared_ptr<Font> loadFromFile(const std::string& path);
    static std::shared_ptr<Font> loadFromMemory(std::vector<uint8_t> bytes, std::string name);

    // The shared default font, loaded on first use; nullptr when none of the paths loads (logged once).
    static std::shared_ptr<Font> defaultFont();
    // Where the default font is looked for, in order.
    static std::vector<std::string> defaultFontPaths();
    // Replaces the search paths and forgets the loaded default font (tests; a game with its own font).
    static void setDefaultFontPaths(std::vector<std::string> paths);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& name() const { return name_; }
    bool hasGlyph(char32_t codepoint) const;

    // Vertical metrics at a pixel size: ascent above the baseline (positive), descent below it (negative),
    // and the gap between lines.
    struct LineMetrics {
        float ascent = 0, descent = 0, lineGap = 0;
        float lineHeight() const { return ascent - descent + lineGap; }
    };
    LineMetrics lineMetrics(int pixelSize) const;
    float advance(char32_t codepoint, int pixelSize) const;
    float kerning(char32_t left, char32_t right, int pixelSize) const;

    // A glyph in the atlas: its bitmap box relative to the pen on the baseline (pixels, y up), and where it
    // lies in which page. An empty glyph (a space) has no box.
    struct AtlasGlyph {
        int page = -1;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // left, bottom, right, top
        Vector2 uvMin, uvMax;
        bool empty() const { return page < 0; }
    };
    // Rasterises on first use. A glyph too big for a page comes back empty (and is logged once).
    const AtlasGlyph& glyph(char32_t codepoint, int pixelSize);

    int pageCount() const { return static_cast<int>(pages_.size()); }
    // The texture of an atlas page (each new glyph is applied to it as it is placed).
    const Texture2D* page(int index) const;
    // Grows whenever the atlas was cleared (glyphs looked up before then are stale).
    uint64_t atlasGeneration() const { return generation_; }
    // Called before any text of a frame is drawn: an atlas that grew past its page budget (too many sizes
    // in use) is cleared here, between frames, so that no quad of a frame points at a lost glyph.
    void beginFrame();
    // The same for every live font.
    static void beginFrameAll();

    // Pages of 1 MB: a new page is made (and sent to the device) within a frame, and a software renderer
    // fills 4 MB in milliseconds. The glyph of the largest size, with its padding, still fits one page.
    static constexpr int kPageSize = 512;
    static constexpr int kMaxPages = 16;
    static constexpr int kMaxPixelSize = 384;

  private:
    struct Impl;
    Font(std::unique_ptr<Impl> impl, std::string name);
    int glyphIndex(char32_t codepoint) const;
    bool place(int w, int h, int& page, int& x, int& y);
    bool drawable(int glyphIndex);

    struct Page {
        std::shared_ptr<Texture2D> texture;
        int shelfY = 0, shelfHeight = 0, cursorX = 0;
    };

    std::unique_ptr<Impl> impl_;
    std::string name_;
    std::vector<Page> pages_;
    mutable std::unordered_map<char32_t, int> indexCache_;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs_;
    uint64_t generation_ = 1;
    bool overBudget_ = false;
    bool warnedTooBig_ = false;
    bool warnedUndrawable_ = false;
};

}  // namespace engine
