#include "engine/ui/font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/render/texture.h"

namespace engine {

struct Font::Impl {
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    // Kerning of glyph pairs in font units, by (left << 16 | right): the font's lookup searches its tables
    // at every call, and the same pairs come back every frame.
    std::unordered_map<uint32_t, int> kerning;
    float scaleFor(int pixelSize) const {
        return stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
    }
};

namespace {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

uint32_t readU32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
uint32_t readU16(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 8) | b[at + 1];
}

// stb_truetype trusts the table directory; a truncated or damaged file must not send it past the buffer.
bool tablesFit(const std::vector<uint8_t>& b, size_t offset) {
    if (offset + 12 > b.size()) return false;
    size_t tables = (size_t(b[offset + 4]) << 8) | b[offset + 5];
    if (tables == 0 || offset + 12 + tables * 16 > b.size()) return false;
    for (size_t i = 0; i < tables; ++i) {
        size_t rec = offset + 12 + i * 16;
        uint64_t start = readU32(b, rec + 8), length = readU32(b, rec + 12);
        if (start + length > b.size()) return false;
    }
    return true;
}

struct TableSpan {
    uint64_t start = 0, length = 0;
    bool found = false;
};
TableSpan findTable(const std::vector<uint8_t>& b, size_t offset, const char* tag) {
    for (size_t i = 0, tables = readU16(b, offset + 4); i < tables; ++i) {
        size_t rec = offset + 12 + i * 16;
        if (std::memcmp(b.data() + rec, tag, 4) == 0)
            return {readU32(b, rec + 8), readU32(b, rec + 12), true};
    }
    return {};
}

// What stb_truetype's start-up reads without looking. Outlines in CFF form are refused: stb_truetype
// reads them as if the file went on for 512 MiB.
std::string directoryProblem(const std::vector<uint8_t>& b, size_t offset) {
    for (const char* tag : {"cmap", "head", "hhea", "hmtx", "loca", "glyf"})
        if (!findTable(b, offset, tag).found)
            return std::string("it has no ") + tag + " table" +
                   (std::strcmp(tag, "glyf") == 0 ? " (outlines in CFF form are not supported)" : "");
    const TableSpan cmap = findTable(b, offset, "cmap"), maxp = findTable(b, offset, "maxp");
    if (cmap.length < 4 || cmap.length < 4 + 8 * uint64_t(readU16(b, cmap.start + 2)))
        return "its cmap table is shorter than its encoding records";
    if (findTable(b, offset, "head").length < 54) return "its head table is too short";
    if (findTable(b, offset, "hhea").length < 36) return "its hhea table is too short";
    if (maxp.found && maxp.length < 6) return "its maxp table is too short";
    return {};
}

// The length of the table that starts at `start` (absolute), from the directory at `offset`; 0 if none does.
uint64_t tableLength(const std::vector<uint8_t>& b, size_t offset, uint64_t start) {
    size_t tables = readU16(b, offset + 4);
    for (size_t i = 0; i < tables; ++i) {
        size_t rec = offset + 12 + i * 16;
        if (readU32(b, rec + 8) == start) return readU32(b, rec + 12);
    }
    return 0;
}

// What stb_truetype reads without looking: the fixed fields of head and hhea, the character map it picked
// (it aborts on a valid format it does not implement, and follows the map's offsets blindly), the
// horizontal metrics of every glyph and the glyph offsets of loca. Empty when the font can be used,
// else what is wrong with it.
std::string unusableTables(const std::vector<uint8_t>& b, size_t offset, const stbtt_fontinfo& info) {
    auto length = [&](int start) {
        return start > 0 ? tableLength(b, offset, static_cast<uint64_t>(start)) : 0;
    };
    const TableSpan cmap = findTable(b, offset, "cmap");
    const uint64_t map = info.index_map, cmapEnd = cmap.start + cmap.length;
    if (map < cmap.start || map + 8 > cmapEnd) return "its character map lies outside the cmap table";
    const uint32_t format = readU16(b, map);
    const uint64_t mapLength = format >= 8 ? readU32(b, map + 4) : readU16(b, map + 2);
    if (map + mapLength > cmapEnd) return "its character map runs past the cmap table";
    switch (format) {
        case 0:
            if (mapLength < 6 + 256) return "its character map is too short";
            break;
        case 6:
            if (mapLength < 10 || mapLength < 10 + 2 * uint64_t(readU16(b, map + 8)))
                return "its character map is too short";
            break;
        case 4: {
            const uint64_t segments = readU16(b, map + 6) / 2;
            if (mapLength < 16 + segments * 8) return "its character map is too short";
            // The binary search starts rangeShift segments in and steps by halves of searchRange.
            uint64_t furthest = readU16(b, map + 12) / 2;
            for (uint64_t step = readU16(b, map + 8) / 2, k = readU16(b, map + 10); k > 0 && step > 0; --k)
                furthest += step >>= 1;
            if (furthest >= segments) return "its character map searches outside its segments";
            // A segment with a range offset reads glyph ids from the offset's own address onwards.
            for (uint64_t i = 0; i < segments; ++i) {
                const uint64_t end = readU16(b, map + 14 + 2 * i),
                               start = readU16(b, map + 16 + segments * 2 + 2 * i);
                const uint64_t rangeAt = map + 16 + segments * 6 + 2 * i, range = readU16(b, rangeAt);
                if (range != 0 && start <= end && rangeAt + range + (end - start) * 2 + 2 > b.size())
                    return "its character map points past the end of the file";
            }
            break;
        }
        case 12:
        case 13:
            if (mapLength < 16 || (mapLength - 16) / 12 < readU32(b, map + 12))
                return "its character map is too short";
            break;
        default:
            return "its character map has format " + std::to_string(format) + ", which is not supported";
    }

    const uint64_t glyphs = static_cast<uint64_t>(info.numGlyphs);
    const uint64_t longMetrics = readU16(b, static_cast<size_t>(info.hhea) + 34);
    if (longMetrics == 0 ||
        length(info.hmtx) < 4 * longMetrics + 2 * (glyphs > longMetrics ? glyphs - longMetrics : 0))
        return "its horizontal metrics do not cover its glyphs";

    // Kerning pairs are searched in the first kern subtable (when there is no GPOS table).
    if (info.gpos == 0 && info.kern > 0) {
        const uint64_t kernLength = length(info.kern), kern = static_cast<uint64_t>(info.kern);
        if (kernLength < 10) return "its kern table is too short";
        if (readU16(b, kern + 2) >= 1 && readU16(b, kern + 8) == 1 &&
            kernLength < 18 + 6 * uint64_t(readU16(b, kern + 10)))
            return "its kern table is too short";
    }

    if (info.glyf > 0) {
        const uint64_t glyfLength = length(info.glyf), entry = info.indexToLocFormat == 0 ? 2 : 4;
        if (info.indexToLocFormat > 1 || length(info.loca) < (glyphs + 1) * entry)
            return "its loca table does not cover its glyphs";
        uint64_t previous = 0;
        for (uint64_t g = 0; g <= glyphs; ++g) {
            const size_t at = static_cast<size_t>(info.loca + g * entry);
            const uint64_t o = entry == 2 ? uint64_t(readU16(b, at)) * 2 : readU32(b, at);
            if (o < previous || o > glyfLength) return "its glyph offsets run outside the glyf table";
            previous = o;
        }
    }
    return {};
}

struct DefaultFontState {
    std::vector<std::string> paths;
    bool customPaths = false;
    std::shared_ptr<Font> font;
    bool tried = false;
};
DefaultFontState& defaults() {
    static DefaultFontState s;
    return s;
}

}  // namespace

// Live fonts, for the per-frame atlas upkeep. Fonts are made and dropped on the main thread. Never freed:
// the default font is a static that may be destroyed after this list would be.
static std::vector<Font*>& liveFonts() {
    static auto* fonts = new std::vector<Font*>;
    return *fonts;
}

Font::Font(std::unique_ptr<Impl> impl, std::string name) : impl_(std::move(impl)), name_(std::move(name)) {
    liveFonts().push_back(this);
}
Font::~Font() {
    std::erase(liveFonts(), this);
}

void Font::beginFrameAll() {
    for (Font* f : liveFonts()) f->beginFrame();
}

std::shared_ptr<Font> Font::loadFromMemory(std::vector<uint8_t> bytes, std::string name) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    const auto& b = impl->bytes;
    int offset = b.size() >= 16 ? stbtt_GetFontOffsetForIndex(b.data(), 0) : -1;
    if (offset < 0 || !tablesFit(b, static_cast<size_t>(offset))) {
        log::error("cannot load the font " + name + ": not a TrueType font");
        return nullptr;
    }
    if (std::string why = directoryProblem(b, static_cast<size_t>(offset)); !why.empty()) {
        log::error("cannot load the font " + name + ": " + why);
        return nullptr;
    }
    if (!stbtt_InitFont(&impl->info, b.data(), offset)) {
        log::error("cannot load the font " + name + ": not a TrueType font");
        return nullptr;
    }
    if (std::string why = unusableTables(b, static_cast<size_t>(offset), impl->info); !why.empty()) {
        log::error("cannot load the font " + name + ": " + why);
        return nullptr;
    }
    return std::shared_ptr<Font>(new Font(std::move(impl), std::move(name)));
}

std::shared_ptr<Font> Font::loadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::error("cannot load the font " + path + ": the file cannot be opened");
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return loadFromMemory(std::move(bytes), path);
}

std::vector<std::string> Font::defaultFontPaths() {
    auto& d = defaults();
    if (d.customPaths) return d.paths;
    return {Application::dataPath() + "/fonts/DejaVuSans.ttf", kSystemFont};
}

void Font::setDefaultFontPaths(std::vector<std::string> paths) {
    auto& d = defaults();
    d.paths = std::move(paths);
    d.customPaths = true;
    d.font.reset();
    d.tried = false;
}

std::shared_ptr<Font> Font::defaultFont() {
    auto& d = defaults();
    if (d.tried) return d.font;
    d.tried = true;
    std::vector<std::string> paths = defaultFontPaths();
    std::string looked;
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            looked += (looked.empty() ? "" : ", ") + p;
            continue;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if ((d.font = loadFromMemory(std::move(bytes), p))) return d.font;
        looked += (looked.empty() ? "" : ", ") + p;
    }
    log::error("no font for the UI (looked in " + looked + "): text labels draw nothing");
    return nullptr;
}

int Font::glyphIndex(char32_t cp) const {
    auto it = indexCache_.find(cp);
    if (it != indexCache_.end()) return it->second;
    int g = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
    if (g < 0 || g >= impl_->info.numGlyphs) g = 0;  // a map may name glyphs the font does not have
    indexCache_.emplace(cp, g);
    return g;
}

bool Font::hasGlyph(char32_t cp) const {
    return glyphIndex(cp) != 0;
}

Font::LineMetrics Font::lineMetrics(int pixelSize) const {
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&impl_->info, &a, &d, &g);
    float s = impl_->scaleFor(pixelSize);
    return {a * s, d * s, g * s};
}

float Font::advance(char32_t cp, int pixelSize) const {
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, glyphIndex(cp), &adv, &lsb);
    return adv * impl_->scaleFor(pixelSize);
}

float Font::kerning(char32_t left, char32_t right, int pixelSize) const {
    const int l = glyphIndex(left), r = glyphIndex(right);  // glyph ids are below 65536
    const uint32_t key = static_cast<uint32_t>(l) << 16 | static_cast<uint32_t>(r);
    auto it = impl_->kerning.find(key);
    if (it == impl_->kerning.end())
        it = impl_->kerning.emplace(key, stbtt_GetGlyphKernAdvance(&impl_->info, l, r)).first;
    return it->second * impl_->scaleFor(pixelSize);
}

bool Font::place(int w, int h, int& pageIndex, int& x, int& y) {
    if (w > kPageSize || h > kPageSize) return false;
    if (!pages_.empty()) {
        Page& p = pages_.back();
        if (p.cursorX + w > kPageSize) {  // next shelf
            p.shelfY += p.shelfHeight;
            p.cursorX = 0;
            p.shelfHeight = 0;
        }
        if (p.shelfY + h <= kPageSize) {
            pageIndex = static_cast<int>(pages_.size()) - 1;
            x = p.cursorX;
            y = p.shelfY;
            p.cursorX += w;
            if (h > p.shelfHeight) p.shelfHeight = h;
            return true;
        }
    }
    // This frame still gets its glyphs; beginFrame() starts the atlas over before the next one.
    if (static_cast<int>(pages_.size()) >= kMaxPages) overBudget_ = true;
    Page np;
    np.texture = Texture2D::create(kPageSize, kPageSize, TextureFormat::Alpha8);
    np.texture->setSampledOnlyWhereApplied(true);  // glyphs are sent with their padding, one by one
    np.texture->setName("font atlas " + std::to_string(pages_.size()) + " of " + name_);
    pages_.push_back(std::move(np));
    Page& p = pages_.back();
    pageIndex = static_cast<int>(pages_.size()) - 1;
    x = 0;
    y = 0;
    p.cursorX = w;
    p.shelfHeight = h;
    return true;
}

namespace {

// stb_truetype reads a glyph's outline without looking where it ends, follows the components of a compound
// glyph however deep they go (a glyph that names itself recurses until the stack runs out) and asserts on
// components placed by matching points. Empty when the glyph's data can be read, else what is wrong with it.
std::string glyphDataProblem(const std::vector<uint8_t>& b, const stbtt_fontinfo& info, int g,
                             std::vector<int>& path) {
    if (info.glyf <= 0 || g < 0 || g >= info.numGlyphs) return {};  // outlines of another kind, or none
    const bool shortLoca = info.indexToLocFormat == 0;
    auto locaAt = [&](int i) -> size_t {
        const size_t at = static_cast<size_t>(info.loca) + static_cast<size_t>(i) * (shortLoca ? 2 : 4);
        return shortLoca ? size_t(readU16(b, at)) * 2 : readU32(b, at);
    };
    const size_t begin = static_cast<size_t>(info.glyf) + locaAt(g),
                 end = static_cast<size_t>(info.glyf) + locaAt(g + 1);
    if (begin == end) return {};  // no outline
    if (end - begin < 10) return "a glyph is shorter than its header";
    const int contours = static_cast<int16_t>(readU16(b, begin));
    if (contours >= 0) {
        size_t at = begin + 10 + 2 * static_cast<size_t>(contours);
        if (at + 2 > end) return "a glyph's contours run past its data";
        const size_t points = contours ? readU16(b, at - 2) + size_t(1) : 0;
        at += 2 + readU16(b, at);  // instructions
        size_t xBytes = 0, yBytes = 0;
        for (size_t p = 0; p < points;) {
            if (at >= end) return "a glyph's points run past its data";
            const uint8_t flags = b[at++];
            size_t repeat = 1;
            if (flags & 8) {
                if (at >= end) return "a glyph's points run past its data";
                repeat += b[at++];
            }
            repeat = std::min(repeat, points - p);
            xBytes += repeat * ((flags & 2) ? 1 : (flags & 16) ? 0 : 2);
            yBytes += repeat * ((flags & 4) ? 1 : (flags & 32) ? 0 : 2);
            p += repeat;
        }
        return at + xBytes + yBytes > end ? "a glyph's points run past its data" : "";
    }
    if (std::find(path.begin(), path.end(), g) != path.end() || path.size() >= 16)
        return "a compound glyph contains itself";
    path.push_back(g);
    for (size_t at = begin + 10;;) {
        if (at + 4 > end) return "a compound glyph runs past its data";
        const uint32_t flags = readU16(b, at), component = readU16(b, at + 2);
        if (!(flags & 2)) return "a compound glyph places a part by matching points, which is not supported";
        at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
        if (at > end) return "a compound glyph runs past its data";
        if (std::string why = glyphDataProblem(b, info, static_cast<int>(component), path); !why.empty())
            return why;
        if (!(flags & 0x20)) break;  // no more components
    }
    path.pop_back();
    return {};
}

}  // namespace

// The bitmap is sized from the box in the glyph's header, and stb_truetype's rasteriser asserts when the
// outline strays far outside the bitmap. Real fonts round their boxes, so points a little outside are
// fine; a glyph with points further out than the box is large is not drawn. So is a glyph whose data cannot
// be read (see above). Either is logged once per font.
bool Font::drawable(int g) {
    std::vector<int> path;
    std::string why = glyphDataProblem(impl_->bytes, impl_->info, g, path);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (why.empty() && !stbtt_GetGlyphBox(&impl_->info, g, &x0, &y0, &x1, &y1)) why = "a glyph has no box";
    if (why.empty()) {
        stbtt_vertex* vertices = nullptr;
        const int count = stbtt_GetGlyphShape(&impl_->info, g, &vertices);
        const int margin = std::max({x1 - x0, y1 - y0, 64});
        auto in = [&](int x, int y) {
            return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
        };
        for (int i = 0; i < count && why.empty(); ++i) {
            const stbtt_vertex& v = vertices[i];
            if (!in(v.x, v.y) || ((v.type == STBTT_vcurve || v.type == STBTT_vcubic) && !in(v.cx, v.cy)) ||
                (v.type == STBTT_vcubic && !in(v.cx1, v.cy1)))
                why = "a glyph reaches outside its box";
        }
        stbtt_FreeShape(&impl_->info, vertices);
    }
    if (!why.empty() && !warnedUndrawable_) {
        warnedUndrawable_ = true;
        log::warning(why + " in " + name_ + "; such glyphs are not drawn");
    }
    return why.empty();
}

const Font::AtlasGlyph& Font::glyph(char32_t cp, int pixelSize) {
    if (pixelSize < 1) pixelSize = 1;
    if (pixelSize > kMaxPixelSize) pixelSize = kMaxPixelSize;
    const int g = glyphIndex(cp);
    const uint64_t key = (static_cast<uint64_t>(g) << 16) | static_cast<uint64_t>(pixelSize);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;

    AtlasGlyph out;
    const float s = impl_->scaleFor(pixelSize);
    int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
    stbtt_GetGlyphBitmapBox(&impl_->info, g, s, s, &ix0, &iy0, &ix1, &iy1);
    const int w = ix1 - ix0, h = iy1 - iy0;
    if (w > 0 && h > 0 && !stbtt_IsGlyphEmpty(&impl_->info, g) && drawable(g)) {
        int pageIndex = 0, px = 0, py = 0;
        // One texel of padding on every side keeps bilinear sampling from bleeding between glyphs.
        if (place(w + 2, h + 2, pageIndex, px, py)) {
            std::vector<uint8_t> bitmap(static_cast<size_t>(w) * h);
            stbtt_MakeGlyphBitmap(&impl_->info, bitmap.data(), w, h, w, s, s, g);
            Page& page = pages_[pageIndex];
            std::vector<uint8_t>& texels = page.texture->rawData();
            for (int row = 0; row < h; ++row) {
                // Bitmap rows run top down, texture rows bottom up.
                const int ty = py + 1 + (h - 1 - row);
                for (int col = 0; col < w; ++col) {
                    size_t i = (static_cast<size_t>(ty) * kPageSize + (px + 1 + col)) * 4;
                    texels[i] = texels[i + 1] = texels[i + 2] = 255;
                    texels[i + 3] = bitmap[static_cast<size_t>(row) * w + col];
                }
            }
            // The glyph with its padding reaches the device (bilinear sampling at its edges reads the
            // padding).
            page.texture->apply(px, py, w + 2, h + 2);
            out.page = pageIndex;
            out.x0 = ix0;
            out.x1 = ix1;
            out.y0 = -iy1;
            out.y1 = -iy0;
            const float inv = 1.0f / kPageSize;
            out.uvMin = {(px + 1) * inv, (py + 1) * inv};
            out.uvMax = {(px + 1 + w) * inv, (py + 1 + h) * inv};
        } else if (!warnedTooBig_) {
            warnedTooBig_ = true;
            log::warning("a glyph of " + name_ + " at " + std::to_string(pixelSize) +
                         " pixels does not fit the font atlas and is not drawn");
        }
    }
    return glyphs_.emplace(key, out).first->second;
}

const Texture2D* Font::page(int index) const {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    return pages_[index].texture.get();
}

void Font::beginFrame() {
    if (!overBudget_) return;
    overBudget_ = false;
    glyphs_.clear();
    pages_.clear();
    ++generation_;
}

}  // namespace engine
