// TrueType bytes into a font, then what text drawing asks of one: glyph indices, metrics, kerning and
// glyph bitmaps. A font is refused with a log line or used without harm.
#include <cstdint>
#include <vector>

#include "engine/core/log.h"
#include "engine/ui/font.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto font = engine::Font::loadFromMemory(std::vector<uint8_t>(data, data + size), "fuzz");
    if (!font) return 0;
    (void)font->lineMetrics(24);
    char32_t previous = 0;
    for (char32_t c : {U'A', U'g', U'0', U' ', U'\u00e9', U'\u4e2d', U'\U0001F600', U'\uFFFF'}) {
        (void)font->hasGlyph(c);
        (void)font->advance(c, 24);
        (void)font->kerning(previous, c, 24);
        (void)font->glyph(c, 24);
        previous = c;
    }
    return 0;
}
