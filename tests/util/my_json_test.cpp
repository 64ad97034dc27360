/*
 * Exercises the MyJson reader and writer, the steps the reader is built from, and the JsonValue
 * trees that pass between them. Decoding leaves its outcome in static state, the last text and an
 * error index, so the tests look at the flag, index and snippet straight after the call that set
 * them. Many tests walk a table of inputs and expected results and trace the row, so a failure
 * names it. The large number tests draw from generators with fixed seeds and compare with the
 * standard library's from_chars and to_chars, so a failure repeats on the next run.
 */
#include "util/MyJson.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "tests/support/test_support.h"

namespace {

// Opens the codec's building blocks and diagnostics state to the tests.
struct Probe : MyJson {
    using MyJson::lastDecode;
    using MyJson::lastErrorIndex;
    using MyJson::lookAhead;
    using MyJson::nextToken;
    using MyJson::parseNumber;
    using MyJson::parseString;
};

// The documented token codes.
enum Token {
    // The codes run from 0 in the order written, so CURLY_OPEN is 1 and NULL_ is 11. The token
    // tests compare them with plain integers, so moving an entry changes what those tests expect.
    NONE = 0,
    CURLY_OPEN,
    CURLY_CLOSE,
    SQUARED_OPEN,
    SQUARED_CLOSE,
    COLON,
    COMMA,
    STRING,
    NUMBER,
    TRUE_,
    FALSE_,
    NULL_
};

// An absent encoding turns into a marker text, so a value the writer refuses shows up as an
// ordinary mismatch instead of an access to an empty optional.
std::string enc(const JsonValue& v) {
    auto t = MyJson::jsonEncodeUtf8(v);
    return t ? *t : "<absent>";
}

// Brings UTF-16 results to bytes, so they can be compared with narrow literals and printed in
// failure messages.
std::string u8(std::u16string_view s) {
    return TextEncoding::utf16ToUtf8(s);
}

// The index stays 0 even where blanks come first: it marks the start of the text, not the first
// character after the blanks. The snippet then runs from unit 0 to unit 15, so the row with the
// longer tail is cut after 16 units, at "much l". A keyword cut short, such as "fals", counts as
// no value at all.
TEST(MyJsonDecode, TextsThatDoNotBeginWithAValueFailAtIndexZero) {
    struct Case {
        const char* text;
        const char* snippet;
    } cases[] = {
        {"", ""},
        {"   \t\r\n", "   \t\r\n"},
        {"abc", "abc"},
        {"]", "]"},
        {"}", "}"},
        {":1", ":1"},
        {",", ","},
        {"  ] and a much longer tail", "  ] and a much l"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"},
        {"fals", "fals"},
        {"nul", "nul"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v = MyJson::jsonDecode(c.text);
        EXPECT_TRUE(v.isAbsent());
        EXPECT_FALSE(MyJson::lastDecodeSuccessful());
        EXPECT_EQ(MyJson::getLastErrorIndex(), 0);
        EXPECT_EQ(u8(MyJson::getLastErrorSnippet()), c.snippet);
    }
}

TEST(MyJsonDecode, SnippetCountsSixteenBitUnitsOfUtf8Input) {
    // é is one unit, an emoji two: the snippet takes 16 units either way.
    std::string accents;
    for (int i = 0; i < 20; ++i) accents += "é";
    MyJson::jsonDecode(accents);
    EXPECT_EQ(MyJson::getLastErrorSnippet().size(), 16u);
    // Each é is one UTF-16 unit but two UTF-8 bytes, so the 16 units of the snippet match the
    // first 32 bytes of the input.
    EXPECT_EQ(u8(MyJson::getLastErrorSnippet()), accents.substr(0, 32));

    std::string emoji;
    // The four bytes spell U+1F600, which is a surrogate pair in UTF-16. Sixteen units therefore
    // end exactly between two emoji, and no pair is split.
    for (int i = 0; i < 10; ++i) emoji += "\xF0\x9F\x98\x80";
    MyJson::jsonDecode(emoji);
    EXPECT_EQ(MyJson::getLastErrorSnippet().size(), 16u);
    EXPECT_EQ(MyJson::getLastErrorSnippet(), TextEncoding::utf8ToUtf16(emoji.substr(0, 32)));  // 8 emoji
}

TEST(MyJsonDecode, SnippetTakesFiveUnitsBeforeAndFifteenAfterTheErrorPosition) {
    // Setting the state by hand puts the error index in the middle of a text, while the failed
    // decodes checked in this file leave it at 0.
    Probe::lastDecode = u"0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 units
    Probe::lastErrorIndex = 10;
    EXPECT_EQ(MyJson::getLastErrorSnippet(), u"56789abcdefghijklmnop");  // 5..25, 21 units
    Probe::lastErrorIndex = 30;
    EXPECT_EQ(MyJson::getLastErrorSnippet(), u"pqrstuvwxyzABCD");  // 25..39, clipped at the end
    // The window would start at 2 - 5 = -3 and is clamped to 0. Its end stays at 2 + 15 = 17, so
    // the snippet shrinks to 18 units instead of sliding to the right.
    Probe::lastErrorIndex = 2;
    EXPECT_EQ(MyJson::getLastErrorSnippet(), u"0123456789abcdefgh");  // 0..17
    // -1 is the value for "no error": the snippet is empty although a text is still remembered.
    Probe::lastErrorIndex = -1;
    EXPECT_EQ(MyJson::getLastErrorSnippet(), u"");
}

TEST(MyJsonDecode, AbsentTextKeepsTheErrorIndex) {
    // Leaves 0 in the index first. Without this, the check after the absent text could not tell an
    // index that was kept from one that was reset to -1.
    MyJson::jsonDecode("x");
    ASSERT_EQ(MyJson::getLastErrorIndex(), 0);
    EXPECT_TRUE(MyJson::jsonDecode(std::nullopt).isAbsent());
    EXPECT_EQ(MyJson::getLastErrorIndex(), 0);
    EXPECT_FALSE(Probe::lastDecode.has_value());
    EXPECT_EQ(MyJson::getLastErrorSnippet(), u"");  // nothing remembered to cut from
}

// The reader takes more than the JSON grammar allows: a point with no digit on one side, leading
// zeros, and anything at all after the first value. Decoding ends with that value, so "1 and
// further words" is a successful 1.
TEST(MyJsonDecode, Scalars) {
    struct Case {
        const char* text;
        JsonValue expected;
    } cases[] = {
        {"null", nullptr},     {"true", true},
        {"false", false},      {"7", 7.0},
        {"1.5e2", 150.0},      {"1.5E+2", 150.0},
        {"-2.5", -2.5},        {"-.5", -0.5},
        {"1.", 1.0},           {"007", 7.0},
        {"1e-400", 0.0},  // underflow reads as zero
        {"  \t\n 42  ", 42.0}, {"1 and further words", 1.0},
        {"trueish", true},  // only the word is matched
        {"nullx", nullptr},    {"\"text\" tail", u"text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v = MyJson::jsonDecode(c.text);
        EXPECT_TRUE(MyJson::lastDecodeSuccessful());
        EXPECT_EQ(v, c.expected);
    }
    // -0.0 equals 0.0 in a comparison, so the table could not show a lost sign; the sign bit has
    // to be read directly.
    EXPECT_TRUE(std::signbit(MyJson::jsonDecode("-0").as<double>()));
}

TEST(MyJsonDecode, MalformedContainersAreAbsentYetNotFlagged) {
    // Once a container has been opened, a failure inside it gives an absent result while the
    // success flag stays true and the index -1. Callers who need to notice such texts must look at
    // the value, not at the flag. In {1 : 2} the 1 passes for the opening quote of a key, and no
    // closing quote follows.
    for (const char* text : {"{", "[1,2", "[1 x]", "{\"a\":}", "{\"a\" 1}", "{\"a\"", "{\"a\":1", "[\"abc",
                             "[\"abc\\", "{a\":2}", "{1 : 2}", "[{\"a\":1]", "[1, ]]x"}) {
        SCOPED_TRACE(text);
        JsonValue v = MyJson::jsonDecode(text);
        // The loop variable is a char pointer, so it is wrapped in a string to compare the
        // characters instead of the addresses.
        if (std::string(text) == "[1, ]]x") {
            EXPECT_EQ(v, (JsonArray{1}));  // the list closes at the first bracket; the rest is ignored
        } else {
            EXPECT_TRUE(v.isAbsent());
        }
        EXPECT_TRUE(MyJson::lastDecodeSuccessful());
        EXPECT_EQ(MyJson::getLastErrorIndex(), -1);
    }
}

// Commas are skipped wherever they turn up, so doubled, leading, trailing and missing ones change
// nothing. In {1":2} the 1 is used up as the opening quote and the real quote closes the key at
// once, which leaves an empty key. With a repeated key the later value wins.
TEST(MyJsonDecode, SeparatorsAreOptional) {
    struct Case {
        const char* text;
        JsonValue expected;
    } cases[] = {
        {"[1,,2,]", JsonArray{1, 2}},
        {"[,1 2,,]", JsonArray{1, 2}},
        {"[1 2]", JsonArray{1, 2}},
        {"[]", JsonArray{}},
        {"{}", JsonObject{}},
        {"{\"a\":1 \"b\":2}", JsonObject{{u"a", 1}, {u"b", 2}}},
        {"{,,\"a\":1,}", JsonObject{{u"a", 1}}},
        // A member's first character is taken for the key's opening quote, whatever it is.
        {"{1\":2}", JsonObject{{u"", 2}}},
        {"{true\":1}", JsonObject{{u"rue", 1}}},
        // A nested container that fails reads as absent in its parent when the parent can go on.
        {"{\"a\":[}", JsonObject{{u"a", nullptr}}},
        {"{\"a\":1,\"a\":2}", JsonObject{{u"a", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The row with the unfinished list expects null for "a": an absent member and a null one
        // compare as equal.
        EXPECT_EQ(MyJson::jsonDecode(c.text), c.expected);
    }
}

TEST(MyJsonDecode, StringEscapes) {
    struct Case {
        const char* text;
        std::u16string expected;
    } cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", u"\"\\/\b\f\n\r\t"},
        {R"("a\qb")", u"ab"},  // an unknown escape vanishes with its backslash
        {R"("caf\u00e9")", u"café"},
        {R"("\u00E9\u0041")", u"éA"},
        {R"("\ud83d\ude00")", u"\U0001F600"},
        {R"("\ud800")", std::u16string(1, char16_t(0xD800))},  // a lone surrogate stays one unit
        {"\"raw é and \xF0\x9F\x98\x80\"", u"raw é and \U0001F600"},
        {"\"tab\tinside\"", u"tab\tinside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v = MyJson::jsonDecode(c.text);
        // The pointer is checked with ASSERT because the next line dereferences it; a result of
        // another kind must end the test here.
        ASSERT_NE(v.getIf<std::u16string>(), nullptr);
        EXPECT_EQ(*v.getIf<std::u16string>(), c.expected);
    }
    // Escapes that cannot be read make the string, and so its container, absent.
    for (const char* text : {R"("\u12g4")", R"("\u12")", R"(["\u00")", R"("abc)", R"("abc\)"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(MyJson::jsonDecode(text).isAbsent());
        EXPECT_TRUE(MyJson::lastDecodeSuccessful());
    }
}

TEST(MyJsonDecode, NumberRunsTheParserRejectsRaiseAndKeepTheErrorIndex) {
    // Runs the same texts after a successful decode and after a failed one, so that an index left
    // untouched can be told from one set to a fixed value.
    for (int previous : {-1, 0}) {
        MyJson::jsonDecode(previous == -1 ? "1" : "x");
        ASSERT_EQ(MyJson::getLastErrorIndex(), previous);
        for (const char* text : {"-", "1e", "1.2.3", "1-2", "[1e+]", "{\"a\":--1}", "-e5", "1+"}) {
            SCOPED_TRACE(text);
            // Signs, points and exponent letters are gathered into the number's run before it is
            // converted. "1-2" is therefore one malformed number and not a 1 followed by something
            // to ignore, and the failure comes as an exception instead of an absent value.
            EXPECT_THROW(MyJson::jsonDecode(text), std::invalid_argument);
            EXPECT_EQ(MyJson::getLastErrorIndex(), previous);
            // The new text is already remembered when the exception leaves, while the index still
            // belongs to the decode before it. After a throw the two describe different calls.
            EXPECT_EQ(u8(*Probe::lastDecode), text);
        }
    }
}

TEST(MyJsonDecode, NumbersBeyondTheLargestDoubleAreAFormatErrorUnlessTheWriterMadeThem) {
    constexpr double max = std::numeric_limits<double>::max();
    // The writer's 15 digits round the largest doubles up past the largest double; they read back.
    for (double v : {max, -max, std::nextafter(max, 0.0), 1.7976931348623e308}) {
        SCOPED_TRACE(v);
        auto text = MyJson::jsonEncodeUtf8(JsonValue(JsonArray{JsonValue(v)}));
        ASSERT_TRUE(text.has_value());
        JsonValue back = MyJson::jsonDecode(*text);
        ASSERT_NE(back.getIf<JsonArray>(), nullptr);
        // The comparison allows a few units in the last place, which is needed here: the neighbour
        // just below the maximum is written as 1.79769313486232E+308 too and comes back as the
        // maximum itself, one step away.
        EXPECT_DOUBLE_EQ(back.as<JsonArray>().at(0).as<double>(), v);
    }
    EXPECT_EQ(MyJson::jsonDecode("1.79769313486232E+308"), JsonValue(max));
    // The same decimal value with an extra zero and no plus sign is accepted as well, so the
    // exception depends on the value and not on the writer's exact spelling. One more in the
    // fifteenth digit, ending in 233, is rejected below.
    EXPECT_EQ(MyJson::jsonDecode("-1.797693134862320E308"), JsonValue(-max));
    for (const char* text : {"[1e999]", "-1e400", "1.79769313486233E+308", "2e308", "{\"a\":-3e308}"}) {
        SCOPED_TRACE(text);
        // The handler for invalid_argument has to stand before the one for its base class, which
        // would otherwise catch the expected error and report it as a failure. An out_of_range
        // from a number conversion would land in the second handler.
        try {
            MyJson::jsonDecode(text);
            ADD_FAILURE() << "decoded";
        } catch (const std::invalid_argument&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw something other than the format error: " << e.what();
        }
    }
    EXPECT_EQ(MyJson::jsonDecode("1e-400"), JsonValue(0.0));
}

// A locale whose decimal separator is a comma: an installed one, or one compiled into a temporary folder.
const char* decimalCommaLocale(std::string& madeDir) {
    // A call to setlocale that succeeds has already switched the whole process, so the caller must
    // set the locale back. The folder name stays empty on this path, which tells the caller that
    // there is nothing to delete.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name)) return name;
    std::string dir = madeDir = testing_support::makeTempDir();
    // A nonzero status covers both a missing localedef tool and a failed compilation; the null
    // result lets the test skip itself.
    if (std::system(("localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1").c_str()) != 0)
        return nullptr;
    ::setenv("LOCPATH", dir.c_str(), 1);
    // The C library reads LOCPATH when it loads a locale, so the variable has to be set before
    // this call.
    return std::setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8" : nullptr;
}

// Decimal texts of every length up to 19 digits and beyond, with and without exponents, read as the
// library reads them (the reader works most of them out itself).
TEST(MyJsonDecode, NumbersReadAsTheLibraryReadsThem) {
    // State of a xorshift generator. It must not start at zero, because shifting and xoring zero
    // gives zero for good.
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        std::string text;
        if (next() % 4 == 0) text += '-';
        const int digits = 1 + static_cast<int>(next() % 22);
        // Positions 0 and digits write no point, so whole numbers occur as well: with three
        // digits, 1 gives "1.23" while 0 and 3 both give "123".
        const int point = static_cast<int>(next() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) text += '.';
            text += static_cast<char>('0' + next() % 10);
        }
        // About a third of the texts get an exponent, from -30 to 30.
        if (next() % 3 == 0) text += "e" + std::to_string(static_cast<int>(next() % 61) - 30);
        double want = 0;
        std::from_chars(text.data(), text.data() + text.size(), want);
        const JsonValue v = MyJson::jsonDecode(std::string_view(text));
        const double* got = v.getIf<double>();
        // Compares the bytes, so that "-0" read as plain zero counts as a failure and no rounding
        // difference is tolerated.
        if (!got || std::memcmp(got, &want, sizeof want) != 0) {
            ADD_FAILURE() << text << " read as " << (got ? std::to_string(*got) : "not a number");
            ++failures;
        }
    }
}

TEST(MyJsonDecode, NumbersAHairFromHalfwayBetweenTwoDoublesReadAsTheLibraryReadsThem) {
    // Nineteen digits of the point halfway between two neighbouring doubles, and the numbers a few units
    // of the last digit to either side: the ones a shortcut through a wider float rounds wrongly.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 10; ++i) {
        // A random 52-bit fraction on top of 1, scaled by a power of two from -40 to 39. The
        // result is positive, so doubling it gives nextafter a target above it and the neighbour
        // is the next larger double.
        const double low = std::ldexp(1.0 + static_cast<double>(next() % (1ull << 52)) / 0x1p52,
                                      static_cast<int>(next() % 80) - 40);
        // The midpoint needs one bit more than a double holds, so the sum is taken in long double;
        // in double it would round to one of the two neighbours wherever long double is wider.
        const long double half =
            (static_cast<long double>(low) + static_cast<long double>(std::nextafter(low, 2 * low))) / 2;
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.18Le", half);  // d.dddddddddddddddddde+XX
        std::string text = digits;
        // The last digit of the mantissa stands right before the exponent letter; changing it
        // moves the number by one unit of the nineteenth digit.
        const size_t last = text.find('e') - 1;
        for (int step : {0, -2, -1, 1, 2}) {
            std::string near = text;
            const int d = near[last] - '0' + step;
            // Steps that would need a carry are dropped. With a last digit of 9, only 0, -2 and -1
            // are tried.
            if (d < 0 || d > 9) continue;
            near[last] = static_cast<char>('0' + d);
            double want = 0;
            std::from_chars(near.data(), near.data() + near.size(), want);
            // Inside a list the number ends at a bracket and not at the end of the text, unlike in
            // the test before.
            const JsonValue v = MyJson::jsonDecode("[" + near + "]");
            const auto* list = v.getIf<JsonArray>();
            const double* got = list && list->size() == 1 ? (*list)[0].getIf<double>() : nullptr;
            if (!got || std::memcmp(got, &want, sizeof want) != 0) {
                ADD_FAILURE() << near << " read as " << (got ? std::to_string(*got) : "not a number");
                ++failures;
            }
        }
    }
}

TEST(MyJsonDecode, NumbersIgnoreTheUserLocale) {
    std::string madeDir;
    if (!decimalCommaLocale(madeDir)) GTEST_SKIP() << "no locale with a decimal comma could be had";
    // Makes sure the comma is really in force; under a locale with a point the checks below would
    // pass without proving anything.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    EXPECT_EQ(MyJson::jsonDecode("1.5"), JsonValue(1.5));
    EXPECT_EQ(MyJson::jsonDecode("[1.25, 2.5e-400]"), (JsonArray{1.25, 0.0}));
    EXPECT_EQ(enc(JsonArray{1.25, 1e-7}), "[1.25, 1E-07]");
    // The locale belongs to the process, so it is put back for the tests that follow. The halfway
    // test prints with snprintf, which would write a comma that from_chars does not read as a
    // decimal separator.
    std::setlocale(LC_ALL, "C");
    if (!madeDir.empty()) std::filesystem::remove_all(madeDir);
}

TEST(MyJsonDecode, DepthIsLimited) {
    // Builds balanced brackets: depth 2 gives [[]].
    auto nested = [](int depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    // The limit is inclusive: MAX_DEPTH levels decode, one more makes the whole result absent, and
    // again the flag reports success.
    JsonValue deepest = MyJson::jsonDecode(nested(MyJson::MAX_DEPTH, '[', ']'));
    EXPECT_EQ(deepest.kind(), JsonValue::Kind::List);
    EXPECT_TRUE(MyJson::jsonDecode(nested(MyJson::MAX_DEPTH + 1, '[', ']')).isAbsent());
    EXPECT_TRUE(MyJson::lastDecodeSuccessful());

    // These texts lack their closing brackets and would be absent anyway. What counts is that the
    // call returns, instead of using up the stack on a million levels.
    EXPECT_TRUE(MyJson::jsonDecode(std::string(1000000, '[')).isAbsent());
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_TRUE(MyJson::jsonDecode(objects).isAbsent());
    // The limit holds also where a failed nested container would otherwise be taken for absent.
    EXPECT_TRUE(MyJson::jsonDecode("{\"a\":" + nested(MyJson::MAX_DEPTH + 5, '[', ']') + "}").isAbsent());
}

// lookAhead gets a position and only reports the token, while nextToken moves the caller's index.
// For strings and numbers it moves past the first character alone, so "ab" in quotes leaves 1.
// Where no token is found, the blanks are skipped but the character after them is not: "  fals"
// leaves 2.
TEST(MyJsonTokens, LookAheadLeavesThePositionNextTokenConsumes) {
    struct Case {
        std::u16string text;
        int token;
        int after;  // position after nextToken
    } cases[] = {
        {u"  {", CURLY_OPEN, 3}, {u"}", CURLY_CLOSE, 1},  {u"[", SQUARED_OPEN, 1}, {u"]", SQUARED_CLOSE, 1},
        {u" :", COLON, 2},       {u",", COMMA, 1},        {u"\"ab\"", STRING, 1},  {u"-1", NUMBER, 1},
        {u"9", NUMBER, 1},       {u"\tfalse", FALSE_, 6}, {u"truex", TRUE_, 4},    {u"null", NULL_, 4},
        {u"  fals", NONE, 2},    {u"True", NONE, 0},      {u"  ", NONE, 2},        {u"+1", NONE, 0},
        {u"\v1", NONE, 0},  // only space, tab, line feed and carriage return are blanks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.text));
        EXPECT_EQ(Probe::lookAhead(c.text, 0), c.token);
        int index = 0;
        EXPECT_EQ(Probe::nextToken(c.text, index), c.token);
        EXPECT_EQ(index, c.after);
    }
}

TEST(MyJsonTokens, NumberRunsAndStringKeys) {
    int index = 0;
    // Two blanks and the six characters of 12.5e1 bring the index to 8, on the comma, which stays
    // for the caller.
    std::u16string run = u"  12.5e1,";
    EXPECT_EQ(Probe::parseNumber(run, index), 125.0);
    EXPECT_EQ(index, 8);
    index = 0;
    // Blank, x, then " key" up to the quote at position 6. The index ends at 7, behind the closing
    // quote. parseString thus expects to start before the opening quote, not after it.
    std::u16string member = u" x key\"rest";  // the first character after blanks is skipped unread
    EXPECT_EQ(Probe::parseString(member, index), std::optional<std::u16string>(u" key"));
    EXPECT_EQ(index, 7);
}

// Elements are separated by a comma and a blank, but a key and its value by a colon alone.
// Characters become strings while uint8_t stays a number. Large integers go through the same 15
// digits as other numbers, so the largest int64_t loses its low digits.
TEST(MyJsonEncode, KindsAndSeparators) {
    struct Case {
        JsonValue value;
        const char* expected;
    } cases[] = {
        {JsonArray{1, true, nullptr, "a\"b"}, R"([1, true, null, "a\"b"])"},
        {JsonObject{{u"k", 0.5}}, R"({"k":0.5})"},
        {JsonObject{{u"a", JsonArray{}}, {u"b", JsonObject{}}}, R"({"a":[], "b":{}})"},
        {nullptr, "null"},
        {false, "false"},
        {u'x', R"("x")"},
        {'y', R"("y")"},
        {std::vector<int>{1, 2, 3}, "[1, 2, 3]"},
        {std::array<bool, 2>{true, false}, "[true, false]"},
        {std::map<std::string, std::string>{{"a", "b"}, {"c", "d"}}, R"({"a":"b", "c":"d"})"},
        {static_cast<uint8_t>(200), "200"},
        {static_cast<int16_t>(-3), "-3"},
        {std::numeric_limits<int64_t>::max(), "9.22337203685478E+18"},
        {std::numeric_limits<uint64_t>::max(), "1.84467440737096E+19"},
        {0.1f, "0.100000001490116"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(enc(c.value), c.expected);
    }
}

TEST(MyJsonEncode, StringEscapes) {
    struct Case {
        std::u16string text;
        const char* expected;
    } cases[] = {
        {u"é", R"("\u00e9")"},
        {u"\t", R"("\t")"},
        {u"a/b", R"("a/b")"},
        {u"\b\f\n\r\"\\", R"("\b\f\n\r\"\\")"},
        {std::u16string(1, u'\0'), R"("\u0000")"},
        {u"\x1f\x7f ~", R"("\u001f\u007f ~")"},
        {u"\U0001F600", R"("\ud83d\ude00")"},
        {u"\uABCD", R"("\uabcd")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(enc(c.text), c.expected);
    }
    // UTF-8 text counts as the units it stands for.
    EXPECT_EQ(enc("caf\xC3\xA9 \xF0\x9F\x98\x80"), R"("caf\u00e9 \ud83d\ude00")");
}

// The exponent form is used when the decimal exponent, taken after rounding, is below -4 or at
// least 15. So 999999999999999.6 rounds up to 1E+15, while 9.999999999999995e-5 rounds up to
// 0.0001 and stays plain. Trailing zeros are dropped and the exponent has at least two digits.
TEST(MyJsonEncode, NumbersUseFifteenSignificantDigits) {
    struct Case {
        double number;
        const char* expected;
    } cases[] = {
        {7, "7"},
        {100, "100"},
        {0.5, "0.5"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E+15"},
        {1e21, "1E+21"},
        {-1.5e-300, "-1.5E-300"},
        {5e-324, "4.94065645841247E-324"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.4, "999999999999999"},
        {999999999999999.6, "1E+15"},
        {9.999999999999995e-5, "0.0001"},
        {0.1 + 0.2, "0.3"},
        {-65.61361699999998, "-65.613617"},
        {43.418052999999986, "43.418053"},
        {0.12345678901234549, "0.123456789012345"},
        {0.12345678901234551, "0.123456789012346"},
        {1.0000000000000002, "1"},
        {99.99999999999999, "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(enc(c.number), c.expected);
    }
}

TEST(MyJsonEncode, NumbersAreWrittenAsTheLibrarysFifteenDigitFormWouldBe) {
    // Decimals of a few digits, values near rounding boundaries, and arbitrary bit patterns, against the
    // library's own general format with 15 digits.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Counts mismatches, not comparisons; the loop ends at the eleventh.
    int checked = 0;
    for (int i = 0; i < 300000; ++i) {
        double d;
        switch (i % 5) {
            case 0:
                // Values from -1000 to 1000 in steps of a millionth.
                d = static_cast<double>(static_cast<int64_t>(next() % 2000000001) - 1000000000) / 1e6;
                break;
            case 1:
                d = std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(next() % 120) - 100);
                break;
            case 2:
                // A whole number of up to 15 digits plus one half lies right where the fifteenth
                // digit is decided. Scaling by a power of ten from -19 to 4 can push it slightly
                // to either side.
                d = (static_cast<double>(next() % 1000000000000000ull) + 0.5) *
                    std::pow(10.0, static_cast<int>(next() % 24) - 19);
                break;
            case 3: {
                // Whole numbers of up to 16 digits, and the powers of ten and their neighbours.
                const int64_t whole = static_cast<int64_t>(next() % 20000000000000001ull) - 10000000000000000;
                const double power = std::pow(10.0, static_cast<int>(next() % 18));
                // Shifting by 0 to 53 bits spreads the whole numbers over many lengths. The other
                // half of the draws takes a power of ten up to 1e17, or the number one below or
                // above it.
                d = next() % 2 ? static_cast<double>(whole >> (next() % 54))
                               : power + static_cast<double>(static_cast<int>(next() % 3) - 1);
                break;
            }
            default: {
                uint64_t bits = next();
                std::memcpy(&d, &bits, sizeof d);
                // Arbitrary bits can spell infinity or NaN, which the writer refuses, so there is
                // no text to compare.
                if (!std::isfinite(d)) continue;
            }
        }
        char expected[64];
        auto r = std::to_chars(expected, expected + sizeof expected, d, std::chars_format::general, 15);
        // to_chars writes a small e and the writer a capital one; that is the only difference
        // allowed between the two.
        for (char* c = expected; c < r.ptr; ++c)
            if (*c == 'e') *c = 'E';
        const std::string want(expected, r.ptr);
        const std::string got = enc(d);
        if (got != want) {
            // The hexadecimal form shows the double exactly, so a failing value can be reproduced.
            ADD_FAILURE() << "for " << std::hexfloat << d << ": " << got << " instead of " << want;
            if (++checked > 10) break;
        }
    }
}

TEST(MyJsonEncode, KindsThatCannotBeWrittenMakeTheWholeEncodingAbsent) {
    JsonValue unsupported = JsonValue::other(std::complex<double>(1, 2));
    JsonArray deep{1, JsonArray{JsonObject{{u"x", unsupported}}}};
    // One bad value several levels down is enough to lose the whole text; no partial output is
    // returned. The empty vector of complex numbers is refused too, although it has no element
    // that could fail.
    for (const JsonValue& v : {unsupported, JsonValue(deep), JsonValue(JsonObject{{u"a", 1}, {u"b", deep}}),
                               JsonValue(std::nan("")), JsonValue(JsonArray{1, HUGE_VAL}),
                               JsonValue::other(std::vector<std::complex<double>>{})}) {
        EXPECT_FALSE(MyJson::jsonEncode(v).has_value()) << static_cast<int>(v.kind());
    }
}

TEST(MyJsonEncode, ValuesHeldAsAnyFollowTheWriterKinds) {
    // The rows spell out std::string because std::any keeps the type it is given, and a bare
    // literal would be held as a char pointer. An empty any and a held nullptr are both written as
    // null.
    struct Case {
        std::any value;
        const char* expected;
    } cases[] = {
        {std::any(), "null"},
        {std::any(nullptr), "null"},
        {std::vector<std::any>{1, std::string("s"), true}, R"([1, "s", true])"},
        {std::string("t\xC3\xA9"), R"("t\u00e9")"},
        {std::u16string(u"u"), R"("u")"},
        {u'c', R"("c")"},
        {JsonObject{{u"m", 1}}, R"({"m":1})"},
        {std::map<std::u16string, std::u16string>{{u"k", u"v\n"}}, R"({"k":"v\n"})"},
        {JsonArray{1, 2}, "[1, 2]"},
        {true, "true"},
        {static_cast<unsigned short>(9), "9"},
        {2.5f, "2.5"},
        {JsonValue(JsonArray{nullptr}), "[null]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(enc(JsonValue::other(c.value)), c.expected);
    }
}

TEST(MyJsonEncode, DepthIsLimited) {
    // Starts from one empty list, which is depth 1, and wraps it depth - 1 times, so 3 gives
    // [[[]]].
    auto nest = [](int depth) {
        JsonValue v = JsonArray{};
        for (int i = 1; i < depth; ++i) v = JsonArray{std::move(v)};
        return v;
    };
    // The writer stops at the same depth as the reader, so nesting alone cannot make an encoded
    // text unreadable.
    EXPECT_TRUE(MyJson::jsonEncode(nest(MyJson::MAX_DEPTH)).has_value());
    EXPECT_FALSE(MyJson::jsonEncode(nest(MyJson::MAX_DEPTH + 1)).has_value());
}

TEST(MyJsonRoundTrip, EncodedTreesDecodeToEqualValuesInTheirOrder) {
    JsonObject map;
    // Enough members for the hash index, with repeated keys replacing values in place.
    for (int i = 0; i < 40; ++i)
        map.set("key" + std::to_string(i % 30), JsonArray{i, "v" + std::to_string(i)});
    map.set(u"nested",
            JsonObject{{u"text", u"line\nquote\" \U0001F600 é \x01"}, {u"n", -1.25e-8}, {u"t", true}});
    JsonValue original = map;
    auto text = MyJson::jsonEncode(original);
    ASSERT_TRUE(text.has_value());
    JsonValue back = MyJson::jsonDecode(std::u16string_view(*text));
    // Object equality ignores the order of members, so this line cannot show that the order
    // survived; the walk below does.
    EXPECT_EQ(back, original);
    // Members keep the order of their first arrival; a replaced value keeps its place.
    const auto& decoded = back.as<JsonObject>();
    // Thirty different keys plus "nested". The walk below steps over thirty members and then reads
    // one more, so a shorter object must end the test here.
    ASSERT_EQ(decoded.size(), 31u);
    auto it = decoded.begin();
    for (int i = 0; i < 30; ++i, ++it) EXPECT_EQ(u8(it->first), "key" + std::to_string(i));
    // The key is set twice, at 5 and again at 35 since 35 % 30 is 5, and the later list must be
    // the one found.
    EXPECT_EQ(*decoded.find("key5"), (JsonArray{35, "v35"}));
    EXPECT_EQ(decoded.find("key31"), nullptr);
    EXPECT_EQ(u8(it->first), "nested");
}

TEST(MyJsonValue, KindAccessAndEquality) {
    JsonValue v = MyJson::jsonDecode(R"({"a":[1,"x",null,false]})");
    // The reference points into v, so v has to outlive it.
    const JsonArray& list = v.as<JsonObject>().find(u"a")->as<JsonArray>();
    EXPECT_EQ(list[1].text(), "x");
    // Asking for the wrong kind with as throws, while getIf answers with a null pointer.
    EXPECT_THROW(list[0].as<std::u16string>(), std::logic_error);
    EXPECT_EQ(list[2].getIf<double>(), nullptr);
    EXPECT_NE(JsonValue(1), JsonValue(true));
    // An object with an extra member must differ even though the shared member is equal; the next
    // line shows that order does not matter.
    EXPECT_NE(JsonValue(JsonObject{{u"a", 1}}), JsonValue(JsonObject{{u"a", 1}, {u"b", 1}}));
    EXPECT_EQ(JsonValue(JsonObject{{u"a", 1}, {u"b", 2}}), JsonValue(JsonObject{{u"b", 2}, {u"a", 1}}));
    EXPECT_NE(JsonValue::other(1), JsonValue::other(1));  // opaque values have no equality
}

}  // namespace
