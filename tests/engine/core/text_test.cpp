// The shared text helpers: UTF-8 decoding by maximal subparts, encoding, and type names.
#include "engine/core/text.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace engine;

namespace {

TEST(Utf8, DecodesTextAndReplacesEachMaximalInvalidSubpart) {
    // One replacement character stands for each invalid subpart, not for each byte: the cut-off E4
    // BD is a valid beginning and gives one, while in E0 80 AF no two bytes belong together, so it
    // gives three.
    const std::u32string R = U"\uFFFD";
    struct Case {
        const char* what;
        // A string with its own length, so the embedded zero case can pass all 3 bytes instead of
        // ending at the zero.
        std::string in;
        std::u32string want;
    } cases[] = {
        {"ascii", "X50", U"X50"},
        {"two, three and four bytes", "\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80", U"\u00E9\u4F60\U0001F600"},
        {"stray continuation byte", "a\x80z", U"a" + R + U"z"},
        {"truncated sequence at the end", "a\xE4\xBD", U"a" + R},
        {"truncated sequence before ascii", "\xE4\xBDz", R + U"z"},
        {"overlong encoding: lead and continuation each", "\xC0\xAF", R + R},
        {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"the byte that breaks a sequence starts the next", "\xE4\xC3\xA9", R + U"\u00E9"},
        {"invalid lead byte",
         "\xFF"
         "a",
         R + U"a"},
        {"embedded zero", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeUtf8(c.in), c.want);
    }
}

TEST(Utf8, EncodingRoundTripsTheEdgesOfEachLength) {
    // The last code point of each encoded length sits next to the first of the following one, such
    // as 0x7F in one byte and 0x80 in two.
    const std::u32string points = {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
    std::string bytes;
    // Everything goes into one buffer of 20 bytes, so decoding must also find where each sequence
    // ends.
    for (char32_t c : points) appendUtf8(bytes, c);
    EXPECT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 3 + 3 + 4 + 4);
    EXPECT_EQ(decodeUtf8(bytes), points);
}

TEST(TypeName, IsTheDemangledName) {
    EXPECT_EQ(typeName(typeid(std::out_of_range("x"))), "std::out_of_range");
    EXPECT_EQ(typeName(typeid(int)), "int");
}

}  // namespace
