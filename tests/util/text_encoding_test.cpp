/*
 * Checks the conversions between UTF-8 and UTF-16 and the ASCII test of TextEncoding. Malformed
 * input does not stop a conversion: in both directions bad parts come out as U+FFFD and the text
 * around them is kept.
 */
#include "util/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoding, Utf8ToUtf16ReplacesEachMaximalInvalidSubpart) {
    // One replacement covers the longest start of a character that could still have become valid.
    // E2 82 at the end gives one, but ED A0 80 gives three, because A0 may not follow ED and each
    // byte is then bad by itself.
    const std::u16string R = u"\uFFFD";
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"ascii, longer than one block", "0123456789abcdefghij", u"0123456789abcdefghij"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"é€\U0001F600"},
        {"ascii after a wide character",
         "\xC3\xA9"
         "abcdefghi",
         u"éabcdefghi"},
        {"lone continuation byte", "a\x80z", u"a" + R + u"z"},
        {"overlong two-byte form", "\xC0\x80", R + R},
        {"encoded surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"truncated at the end", "a\xE2\x82", u"a" + R},
        {"truncated before ascii", "\xF0\x9F\x98z", R + u"z"},
        {"invalid lead byte", "\xFF\xFE", R + R},
        {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextEncoding::utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(TextEncoding, Utf16ToUtf8) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"plain", "plain"},
        {u"é€\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD83D)) + u"x", "\xEF\xBF\xBDx"},  // a lone high surrogate
        {std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD"},          // a lone low surrogate
        {u"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},    // the edges of each length
    };
    for (const Case& c : cases) EXPECT_EQ(TextEncoding::utf16ToUtf8(c.utf16), c.utf8);
}

TEST(TextEncoding, IsAsciiLooksAtEveryByte) {
    std::string text(200, 'a');
    EXPECT_TRUE(TextEncoding::isAscii(text));
    // The first and last byte and places beside multiples of 8 and 64, where a scan in blocks
    // could miss one.
    for (size_t at : {0, 7, 63, 64, 130, 199}) {
        std::string t = text;
        t[at] = '\xC3';
        EXPECT_FALSE(TextEncoding::isAscii(t)) << at;
    }
    EXPECT_TRUE(TextEncoding::isAscii(""));
}

}  // namespace

// Long ASCII runs are widened in blocks: a character outside ASCII at any place of a block, or a run that
// ends inside one, still comes out where it belongs.
TEST(TextEncoding, Utf8ToUtf16KeepsEveryCharacterOfLongAsciiRuns) {
    // Lengths just below, at and above 16 and 32, plus one that ends inside a block.
    for (size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 47u}) {
        for (size_t at = 0; at <= length; ++at) {
            std::string text(length, 'a');
            for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('!' + i % 90);
            std::u16string want(text.begin(), text.end());
            text.insert(at, "\xC3\xA9");  // é
            // The same position fits both strings, because one ASCII byte is one UTF-16 unit.
            want.insert(at, 1, u'\u00E9');
            EXPECT_EQ(TextEncoding::utf8ToUtf16(text), want) << "length " << length << ", é at " << at;
        }
    }
}
