/*
 * Pins down the numeric results of ToolUtils: table-based sines, an approximate square root, plane
 * geometry, eased clamping, hue conversion, MD5 digests, random integers, vector parsing and
 * density scaling. Many tests list inputs with expected results and run them through one loop that
 * prints the failing input. Three tests lean on something outside themselves: the MD5 vectors come
 * from a shared data file, the random test scripts the engine's generator, and the density test
 * sets the screen before it converts.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <fstream>
#include <regex>

#include "engine/platform/application.h"
#include "tests/support/test_support.h"
#include "util/TextEncoding.h"
#include "util/ToolUtils.h"

namespace {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

TEST(ToolUtilsSine, TableHoldsSinesRoundedToFivePlaces) {
    struct Entry {
        int k;
        float value;
    } documented[] = {{0, 0},         {1, 0.01745f},  {2, 0.0349f},    {10, 0.17365f}, {30, 0.5f},
                      {45, 0.70711f}, {60, 0.86603f}, {89, 0.99985f},  {90, 1},        {180, 0},
                      {210, -0.5f},   {270, -1},      {359, -0.01745f}};
    for (const Entry& e : documented) EXPECT_EQ(ToolUtils::s_sin_values[e.k], e.value) << e.k;
    for (int k = 0; k < 360; ++k) {
        // Rounds in double and narrows to float last, since the comparison is exact: for k = 10,
        // 0.173648 becomes 17364.8, then 17365, then 0.17365f.
        double exact = std::round(std::sin(k * M_PI / 180) * 1e5) / 1e5;
        EXPECT_EQ(ToolUtils::s_sin_values[k], static_cast<float>(exact)) << k;
    }
}

// The fraction is dropped toward zero: 390.7 counts as 390 and so as 30, and -359.9 as -359, which
// has the sine of 1 degree. The two huge angles do not fit a 32-bit int, so a plain cast to one
// would not do.
TEST(ToolUtilsSine, WholeDegreesTowardZero) {
    struct Case {
        float angle;
        float sin;
    } cases[] = {
        {30, 0.5f},         {390.7f, 0.5f}, {-30, -0.5f},        {29.9f, 0.48481f},  {-0.5f, 0},
        {1, 0.01745f},      {720, 0},       {-359.9f, 0.01745f}, {1e10f, -0.98481f},  // 1e10 = 280 (mod 360)
        {-3e9f, -0.86603f},                                                           // -3e9 = -120
    };
    for (const Case& c : cases) EXPECT_EQ(ToolUtils::HighPerformanceSin(c.angle), c.sin) << c.angle;
    EXPECT_EQ(ToolUtils::HighPerformanceCos(0), 1);
    EXPECT_EQ(ToolUtils::HighPerformanceCos(-100.5f), -0.17365f);
    EXPECT_EQ(ToolUtils::HighPerformanceCos(90), 0);
    for (float a : {0.f, 1.f, 17.f, 200.f, 359.f})
        EXPECT_EQ(ToolUtils::HighPerformanceSin(-a), -ToolUtils::HighPerformanceSin(a));
    EXPECT_TRUE(std::isnan(ToolUtils::HighPerformanceSin(NAN)));
    EXPECT_TRUE(std::isnan(ToolUtils::HighPerformanceSin(INFINITY)));
}

// Compares bits, because a tolerance could let a slightly different constant or order of
// operations pass. Multiplying the input by 4 only raises the exponent by one: 1 gives 0x3f7f911f
// and 4 gives 0x3fff911f.
TEST(ToolUtilsSqrt, OneNewtonStepBitForBit) {
    struct Case {
        float number;
        uint32_t bits;  // worked out by hand in 32-bit steps
    } cases[] = {{4, 0x3fff911f},     {1, 0x3f7f911f},     {2, 0x3fb4f957},    {100, 0x411fc06a},
                 {1e-6f, 0x3a82f7f6}, {1e30f, 0x586349fe}, {0.25f, 0x3eff911f}};
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(ToolUtils::Sqrt(c.number)), c.bits) << c.number;
    EXPECT_EQ(ToolUtils::Sqrt(0), 0);
    // A negative input gives a meaningless value, computed without undefined behaviour.
    EXPECT_EQ(ToolUtils::Sqrt(-4), -INFINITY);
    EXPECT_NEAR(ToolUtils::Sqrt(4), 1.9966f, 1e-4);
    EXPECT_NEAR(ToolUtils::Sqrt(1), 0.9983f, 1e-4);
}

// The angle is signed: turning from the x axis toward the y axis is positive. Length plays no
// part, as (0, 2) to (3, 0) shows, and exactly opposite vectors give -180, not 180.
TEST(ToolUtilsGeometry, IncludedAngle) {
    struct Case {
        Vector2 from, to;
        float degrees;
    } cases[] = {
        {{1, 0}, {0, 1}, 90}, {{1, 0}, {0, -1}, -90}, {{1, 0}, {-1, 0}, -180},
        {{1, 0}, {1, 1}, 45}, {{0, 2}, {3, 0}, -90},  {{1, 1}, {-1, 1}, 90},
    };
    for (const Case& c : cases) EXPECT_NEAR(ToolUtils::CalcIncludedAngle(c.from, c.to), c.degrees, 1e-4);
    // Parallel vectors and zero-length ones give a negative zero.
    for (auto [from, to] : {std::pair{Vector2{1, 0}, Vector2{5, 0}}, {Vector2{0, 0}, Vector2{0, 1}}}) {
        float a = ToolUtils::CalcIncludedAngle(from, to);
        EXPECT_EQ(a, 0);
        EXPECT_TRUE(std::signbit(a));
    }
}

// The nearest point is held to the segment, and the outputs are filled even when the function
// returns false: for (-4, 3) the result is the end (0, 0), at distance sqrt(16 + 9) = 5.
TEST(ToolUtilsGeometry, ClosestPointOnLine) {
    struct Case {
        Vector2 a, b, point;
        bool inside;
        Vector2 ret;
        float d;
    } cases[] = {
        {{0, 0}, {10, 0}, {5, 3}, true, {5, 0}, 3},
        {{0, 0}, {10, 0}, {-4, 3}, false, {0, 0}, 5},
        {{0, 0}, {10, 0}, {13, -4}, false, {10, 0}, 5},
        {{0, 0}, {10, 0}, {0, 3}, false, {0, 0}, 3},   // the foot on the first end counts as outside
        {{0, 0}, {10, 0}, {10, 3}, true, {10, 0}, 3},  // ... on the second end as inside
        {{10, 0}, {0, 0}, {5, -2}, true, {5, 0}, 2},
        {{0, 0}, {10, 10}, {0, 10}, true, {5, 5}, 7.0710678f},
        {{1, 1}, {1, 5}, {3, 3}, true, {1, 3}, 2},
        {{3, 3}, {3, 3}, {0, -1}, false, {3, 3}, 5},  // a zero-length segment gives its second end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        // Values no case expects, so an output the function fails to set shows up as a mismatch.
        Vector2 ret{-99, -99};
        float d = -1;
        EXPECT_EQ(ToolUtils::ClosestPointOnLine(c.a, c.b, c.point, ret, d), c.inside);
        EXPECT_NEAR(ret.x, c.ret.x, 1e-4);
        EXPECT_NEAR(ret.y, c.ret.y, 1e-4);
        EXPECT_NEAR(d, c.d, 1e-4);
    }
}

TEST(ToolUtilsGeometry, PointInPolygon) {
    std::vector<Vector2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // (1.5, 1.5) lies within the bounding box of this shape but in its notch, so a mere box test
    // would fail on it.
    std::vector<Vector2> ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};  // L shape, notch at top right
    struct Case {
        const std::vector<Vector2>* poly;
        Vector2 p;
        bool inside;
    } cases[] = {
        {&square, {0.5f, 0.5f}, true},  {&square, {1.5f, 0.5f}, false}, {&square, {-0.1f, 0.5f}, false},
        {&square, {0.5f, 1.5f}, false}, {&ell, {0.5f, 1.5f}, true},     {&ell, {1.5f, 0.5f}, true},
        {&ell, {1.5f, 1.5f}, false},    {&square, {0, 0.5f}, false},  // on the left edge: no flip
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolUtils::IsPointInPoly(c.p, *c.poly), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(ToolUtils::IsPointInPoly({0, 0}, {}));
}

// The overshoot past a limit follows |buffer| x range x sin(90° x excess / (damping x range)),
// with the fraction held at 1. For -5 in 0..10 with buffer 0.2 and damping 2 the fraction is 5 /
// 20, and 2 x sin 22.5° = 0.765 is how far the result lies below 0.
TEST(ToolUtilsClamp, OvershootIsEasedAndBounded) {
    struct Case {
        float value, min, max, buffer, damping, expected;
    } cases[] = {
        {5, 0, 10, 0.2f, 2, 5},
        {10.0005f, 0, 10, 0.2f, 2, 10},  // an excess up to 0.001 is cut off
        {30, 0, 10, 0.2f, 2, 12},        // excess = damping x range: the full overshoot
        {100, 0, 10, 0.2f, 2, 12},       // and never more
        {-5, 0, 10, 0.2f, 2, -0.76536686f},
        {-5, 0, 10, -0.2f, 2, -0.76536686f},  // the sign of the buffer does not matter
        {15, 0, 10, 0.5f, 1, 10 + 5 * 0.70710678f},
        {7, 5, 5, 0.2f, 2, 5},  // no range, no overshoot
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ToolUtils::Clamp(c.value, c.min, c.max, c.buffer, c.damping), c.expected, 1e-5)
            << c.value;
    EXPECT_NEAR(ToolUtils::Clamp(30, 0, 10, 0.2f), 12, 1e-5);  // damping 2 by default
}

// A negative hue counts by its absolute value, so -30 means 30 and not 330; INT_MIN is listed
// because its absolute value does not fit an int. Between the primaries one channel moves linearly
// over 60 degrees: at 200, green is (240 - 200) / 60 = 2/3.
TEST(ToolUtilsColour, HueToColourAndBack) {
    struct Case {
        int hue;
        Color colour;
    } cases[] = {
        {0, {1, 0, 0, 1}},
        {360, {1, 0, 0, 1}},
        {120, {0, 1, 0, 1}},
        {240, {0, 0, 1, 1}},
        {30, {1, 0.5f, 0, 1}},
        {-30, {1, 0.5f, 0, 1}},
        {90, {0.5f, 1, 0, 1}},
        {200, {0, 2 / 3.f, 1, 1}},
        {300, {1, 0, 1, 1}},
        {359, {1, 0, 1 / 60.f, 1}},
        {INT_MIN, {0, 1, 8 / 60.f, 1}},  // |INT_MIN| = 128
    };
    for (const Case& c : cases) {
        Color got = ToolUtils::Hue2RGB(c.hue);
        EXPECT_NEAR(got.r, c.colour.r, 1e-6) << c.hue;
        EXPECT_NEAR(got.g, c.colour.g, 1e-6) << c.hue;
        EXPECT_NEAR(got.b, c.colour.b, 1e-6) << c.hue;
        EXPECT_EQ(got.a, 1);
    }
    EXPECT_EQ(ToolUtils::Hue2RGB(10, 0.25f).a, 0.25f);

    EXPECT_EQ(ToolUtils::RGB2Hue({0.4f, 0.4f, 0.4f, 1}), 0);
    EXPECT_EQ(ToolUtils::RGB2Hue({1, 0, 1, 0}), 300);
    EXPECT_EQ(ToolUtils::RGB2Hue({0, 1, 0, 1}), 120);
    EXPECT_EQ(ToolUtils::RGB2Hue({0.2f, 0.2f, 0.9f, 1}), 240);
    // 360 is left out because it yields the same red as 0 and comes back as 0.
    for (int h = 0; h < 360; ++h) EXPECT_NEAR(ToolUtils::RGB2Hue(ToolUtils::Hue2RGB(h)), h, 1e-3) << h;
}

TEST(ToolUtilsMd5, RfcVectorsInUpperCase) {
    std::ifstream in(testing_support::sharedData("md5/rfc1321-vectors.txt"));
    ASSERT_TRUE(in) << "the test vectors are missing";
    std::regex line(R"re(MD5 \("(.*)"\) = ([0-9a-f]{32}))re");
    int vectors = 0;
    for (std::string s; std::getline(in, s);) {
        std::smatch m;
        if (!std::regex_match(s, m, line)) continue;
        std::string hex = m[2];
        // The file holds lower-case digests while Md5 returns upper-case ones. The cast to
        // unsigned char is needed because toupper is undefined for a negative char.
        for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(ToolUtils::Md5(std::string(m[1])), hex) << m[1];
        EXPECT_EQ(ToolUtils::Md5(TextEncoding::utf8ToUtf16(std::string(m[1]))), hex) << m[1];
        ++vectors;
    }
    // Lines of another form are skipped above, so without this count a changed file format would
    // pass with nothing checked.
    EXPECT_EQ(vectors, 7);
}

TEST(ToolUtilsMd5, CharactersOutsideAsciiDigestAsQuestionMarks) {
    std::string q = ToolUtils::Md5("a?b");
    // The literal is split because b is a hex digit: in one piece, \xA9b would be read as a single
    // escape.
    EXPECT_EQ(ToolUtils::Md5("a\xC3\xA9"
                             "b"),
              q);  // é
    EXPECT_EQ(ToolUtils::Md5("a\xF0\x9F\x98\x80"
                             "b"),
              q);  // one character beyond the basic plane
    EXPECT_EQ(ToolUtils::Md5(u"a\U0001F600b"), q);
    EXPECT_EQ(ToolUtils::Md5("a\xFF"
                             "b"),
              q);  // a byte that is no UTF-8
    EXPECT_NE(ToolUtils::Md5("a??b"), q);
}

class ToolUtilsRandom : public testing_support::EngineTest {};

TEST_F(ToolUtilsRandom, DrawsFromTheEngineGenerator) {
    // Fixes the next two draws. The empty ranges in between must leave the 0 in the queue, or the
    // count and the later draw would be off.
    engine_->random().script({3, 0});
    EXPECT_EQ(ToolUtils::RandomInt(5), 3);
    EXPECT_EQ(ToolUtils::RandomInt(0), 0);  // an empty range draws nothing
    EXPECT_EQ(ToolUtils::RandomInt(-4), 0);
    EXPECT_EQ(engine_->random().scriptedLeft(), 1u);
    EXPECT_EQ(ToolUtils::RandomInt(5), 0);
    std::array<int, 4> seen{};
    for (int i = 0; i < 4000; ++i) {
        int v = ToolUtils::RandomInt(4);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 4);
        ++seen[v];
    }
    // An even spread gives 1000 per value; 800 lies about seven standard deviations below that, so
    // chance alone will hardly ever fail this.
    for (int n : seen) EXPECT_GT(n, 800);
}

// The first and last characters are dropped whatever they are: "(1,2" loses its 2 and gives y = 0.
// In "(1,2,3)" the second part is "2,3", which is no number and also gives 0. Text with no comma,
// or with one at the start, gives the zero vector.
TEST(ToolUtilsVectorText, PositionForm) {
    struct Case {
        const char* text;
        Vector2 v;
    } cases[] = {
        {"(1.5,2)", {1.5f, 2}},
        {"12", {0, 0}},
        {",3)", {0, 0}},
        {"(a,2)", {0, 2}},
        {"( 1 , -2 )", {1, -2}},
        {"[+3,4]", {3, 4}},
        {"(1,)", {1, 0}},
        {"(1,2", {1, 0}},
        {"(1,2,3)", {1, 0}},
        {"(--1,2)", {0, 2}},
        {"(1e2,-.5)", {100, -0.5f}},
    };
    for (const Case& c : cases) EXPECT_EQ(ToolUtils::ParsePositionString(c.text), c.v) << c.text;
    EXPECT_THROW(ToolUtils::ParsePositionString("(1,"), std::out_of_range);
}

// Stricter than the position form: a missing separator throws instead of giving zeros. A component
// that is no number still becomes 0, and 1e40, too large for a float, becomes infinity.
TEST(ToolUtilsVectorText, VectorForms) {
    struct Case2 {
        const char* text;
        Vector2 v;
    } cases2[] = {
        {"(1.0, 2.0)", {1, 2}},
        {"(-3.25, 4e1)", {-3.25f, 40}},
        {"(x, 2)", {0, 2}},
        {"(1.5,2.5)", {1.5f, 0.5f}},  // without the blank the piece starts one character late
        {"\xC2\xAB"
         "1.5, 2.5\xC2\xBB",
         {1.5f, 2.5f}},  // characters, not bytes, are counted
        {"(1e40, -1e-50)", {INFINITY, -0.0f}},
    };
    for (const Case2& c : cases2) EXPECT_EQ(ToolUtils::ParseVector2String(c.text), c.v) << c.text;
    for (const char* bad : {"(1.0 2.0)", "", ",", "(1,"})
        EXPECT_THROW(ToolUtils::ParseVector2String(bad), std::out_of_range) << bad;

    EXPECT_EQ(ToolUtils::ParseVector3String("(1.0, 2.0, 3.0)"), Vector3(1, 2, 3));
    EXPECT_EQ(ToolUtils::ParseVector3String("(1, y, -3)"), Vector3(1, 0, -3));
    Vector3 special = ToolUtils::ParseVector3String("(-inf, nan, 7)");
    EXPECT_EQ(special.x, -INFINITY);
    EXPECT_TRUE(std::isnan(special.y));
    for (const char* bad : {"(1, 2)", "(1 2 3)", "(1, 2,", ""})
        EXPECT_THROW(ToolUtils::ParseVector3String(bad), std::out_of_range) << bad;
}

// The third screen argument is the density, and the factor is density / 160: 320 doubles a length
// and 240 multiplies it by 1.5.
TEST(ToolUtilsDensity, ScalesBy160DotsPerInch) {
    engine::Application::setScreen(540, 960, 320);
    EXPECT_EQ(ToolUtils::Dp2Pixel(10.0f), 20);
    EXPECT_EQ(ToolUtils::Pixel2Dp(10.0f), 5);
    EXPECT_EQ(ToolUtils::Dp2Pixel(Vector2(1, 2)), Vector2(2, 4));
    EXPECT_EQ(ToolUtils::Dp2Pixel(Vector3(1, 2, 3)), Vector3(2, 4, 6));
    EXPECT_EQ(ToolUtils::Pixel2Dp(Vector2(4, 8)), Vector2(2, 4));
    engine::Application::setScreen(540, 960, 240);
    EXPECT_EQ(ToolUtils::Dp2Pixel(10.0f), 15);
    // Density 0 falls back to a factor of 1, so neither direction gives zero or divides by it.
    engine::Application::setScreen(540, 960, 0);
    EXPECT_EQ(ToolUtils::Dp2Pixel(10.0f), 10);
    EXPECT_EQ(ToolUtils::Pixel2Dp(10.0f), 10);
    EXPECT_EQ(ToolUtils::Dp2Pixel(Vector3(1, 2, 3)), Vector3(1, 2, 3));
}

}  // namespace
