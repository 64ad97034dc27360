/*
 * Converts text between UTF-8 and UTF-16 and turns the raw bytes of a file into UTF-8. File bytes
 * are sorted by their byte-order mark first: UTF-16 is gathered into units and handed to the
 * UTF-16 converter, while UTF-32 and UTF-8 are decoded in place, one code point at a time.
 * Malformed input becomes the replacement character instead of an error. No state is kept between
 * calls.
 */
#include "util/TextEncoding.h"

#include <cstring>

#include "engine/core/text.h"

namespace {

using engine::appendUtf8;
constexpr char32_t kReplacement = engine::kReplacementChar;

}  // namespace

bool TextEncoding::isAscii(std::string_view text) {
    const char* p = text.data();
    size_t n = text.size(), i = 0;
    // 64 bytes per test keeps the scan far below the cost of what follows it (a digest, a copy).
    for (; i + 64 <= n; i += 64) {
        // OR keeps a high bit set in whichever word has it, so a single mask test covers the
        // block.
        uint64_t w[8], any = 0;
        std::memcpy(w, p + i, 64);
        for (uint64_t x : w) any |= x;
        if (any & 0x8080808080808080ull) return false;
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

std::u16string TextEncoding::utf8ToUtf16(std::string_view utf8) {
    // UTF-16 never needs more units than UTF-8 has bytes: size once, write through a cursor, trim.
    std::u16string out(utf8.size(), u'\0');
    char16_t* o = out.data();
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size(), i = 0;
    while (i < n) {
        // Runs of ASCII, the common case, are widened eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            // A high bit in one of the eight bytes ends the run; ASCII bytes before it then go
            // singly below.
            if (w & 0x8080808080808080ull) break;
            for (int k = 0; k < 8; ++k) o[k] = static_cast<char16_t>(s[i + k]);
            o += 8;
            i += 8;
        }
        // The fast loop may have consumed the last byte, and s[i] would then lie past the end.
        if (i >= n) break;
        if (s[i] < 0x80) {
            *o++ = static_cast<char16_t>(s[i++]);
            continue;
        }
        char32_t c = engine::nextCodePoint(utf8, i);
        if (c < 0x10000) {
            *o++ = static_cast<char16_t>(c);
        } else {
            // U+1F600 leaves 0xF600 here: the top bits 0x3D give D83D, the low ten bits 0x200 give
            // DE00.
            c -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string TextEncoding::utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    size_t n = utf16.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
                // Skips the low half, which would otherwise be taken for a lone surrogate in the
                // next round.
                ++i;
            } else {
                // Only the high half is replaced; the unit after it is still read on its own.
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string TextEncoding::decodeBytes(std::span<const uint8_t> b) {
    size_t n = b.size();
    auto startsWith = [&](std::initializer_list<uint8_t> mark) {
        // Keeps short input from being indexed past its end; empty input matches no mark and comes
        // out as an empty string.
        if (n < mark.size()) return false;
        size_t k = 0;
        for (uint8_t m : mark)
            if (b[k++] != m) return false;
        return true;
    };
    // UTF-32 LE must be tested before UTF-16 LE: its mark begins with the same two bytes.
    if (startsWith({0xFF, 0xFE, 0x00, 0x00}) || startsWith({0x00, 0x00, 0xFE, 0xFF})) {
        bool little = b[0] == 0xFF;
        std::string out;
        out.reserve(n / 4);
        for (size_t i = 4; i < n; i += 4) {
            if (i + 4 > n) {
                appendUtf8(out, kReplacement);  // a truncated last unit
                break;
            }
            char32_t c = little ? (char32_t(b[i]) | char32_t(b[i + 1]) << 8 | char32_t(b[i + 2]) << 16 |
                                   char32_t(b[i + 3]) << 24)
                                : (char32_t(b[i]) << 24 | char32_t(b[i + 1]) << 16 | char32_t(b[i + 2]) << 8 |
                                   char32_t(b[i + 3]));
            // Surrogates and values above 0x10FFFF have no valid UTF-8 form.
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
            appendUtf8(out, c);
        }
        return out;
    }
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) {
        bool little = b[0] == 0xFF;
        std::u16string units;
        units.reserve(n / 2);
        // Stops before an odd last byte: with n = 5, bytes 2 and 3 form a unit and byte 4 becomes
        // one replacement character below.
        for (size_t i = 2; i + 1 < n; i += 2)
            units.push_back(little ? char16_t(b[i] | b[i + 1] << 8) : char16_t(b[i] << 8 | b[i + 1]));
        std::string out = utf16ToUtf8(units);
        if (n % 2 == 1) appendUtf8(out, kReplacement);
        return out;
    }
    size_t start = startsWith({0xEF, 0xBB, 0xBF}) ? 3 : 0;
    std::string_view raw(reinterpret_cast<const char*>(b.data()) + start, n - start);
    // ASCII is already valid UTF-8 and is copied whole; other text is decoded and encoded again to
    // replace invalid sequences.
    if (isAscii(raw)) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) appendUtf8(out, engine::nextCodePoint(raw, i));
    return out;
}
