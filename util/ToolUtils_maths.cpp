/*
 * Holds the number work: a table sine, an approximate square root, plane geometry, an elastic
 * clamp, hue conversion, digests, vector texts and scaling between dp and pixels. Most functions
 * depend on their arguments alone; RandomInt draws from the engine's generator, and the dp
 * functions ask for the screen density on each call. Both Md5 overloads reduce the text to ASCII
 * before hashing. The vector parsers cut pieces at fixed offsets from the commas and have each
 * read as a number, where a piece that is no number counts as 0.
 */
#include <locale.h>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/platform/application.h"
#include "engine/services/digest.h"
#include "util/TextEncoding.h"
#include "util/ToolUtils.h"

// ---- Table sine ----------------------------------------------------------------------------------------

// sin(k degrees) rounded to 5 decimal places, k = 0..359.
const std::array<float, 360> ToolUtils::s_sin_values = {
    0.0f,      0.01745f,  0.0349f,   0.05234f,  0.06976f,  0.08716f,  0.10453f,  0.12187f,  0.13917f,
    0.15643f,  0.17365f,  0.19081f,  0.20791f,  0.22495f,  0.24192f,  0.25882f,  0.27564f,  0.29237f,
    0.30902f,  0.32557f,  0.34202f,  0.35837f,  0.37461f,  0.39073f,  0.40674f,  0.42262f,  0.43837f,
    0.45399f,  0.46947f,  0.48481f,  0.5f,      0.51504f,  0.52992f,  0.54464f,  0.55919f,  0.57358f,
    0.58779f,  0.60182f,  0.61566f,  0.62932f,  0.64279f,  0.65606f,  0.66913f,  0.682f,    0.69466f,
    0.70711f,  0.71934f,  0.73135f,  0.74314f,  0.75471f,  0.76604f,  0.77715f,  0.78801f,  0.79864f,
    0.80902f,  0.81915f,  0.82904f,  0.83867f,  0.84805f,  0.85717f,  0.86603f,  0.87462f,  0.88295f,
    0.89101f,  0.89879f,  0.90631f,  0.91355f,  0.9205f,   0.92718f,  0.93358f,  0.93969f,  0.94552f,
    0.95106f,  0.9563f,   0.96126f,  0.96593f,  0.9703f,   0.97437f,  0.97815f,  0.98163f,  0.98481f,
    0.98769f,  0.99027f,  0.99255f,  0.99452f,  0.99619f,  0.99756f,  0.99863f,  0.99939f,  0.99985f,
    1.0f,      0.99985f,  0.99939f,  0.99863f,  0.99756f,  0.99619f,  0.99452f,  0.99255f,  0.99027f,
    0.98769f,  0.98481f,  0.98163f,  0.97815f,  0.97437f,  0.9703f,   0.96593f,  0.96126f,  0.9563f,
    0.95106f,  0.94552f,  0.93969f,  0.93358f,  0.92718f,  0.9205f,   0.91355f,  0.90631f,  0.89879f,
    0.89101f,  0.88295f,  0.87462f,  0.86603f,  0.85717f,  0.84805f,  0.83867f,  0.82904f,  0.81915f,
    0.80902f,  0.79864f,  0.78801f,  0.77715f,  0.76604f,  0.75471f,  0.74314f,  0.73135f,  0.71934f,
    0.70711f,  0.69466f,  0.682f,    0.66913f,  0.65606f,  0.64279f,  0.62932f,  0.61566f,  0.60182f,
    0.58779f,  0.57358f,  0.55919f,  0.54464f,  0.52992f,  0.51504f,  0.5f,      0.48481f,  0.46947f,
    0.45399f,  0.43837f,  0.42262f,  0.40674f,  0.39073f,  0.37461f,  0.35837f,  0.34202f,  0.32557f,
    0.30902f,  0.29237f,  0.27564f,  0.25882f,  0.24192f,  0.22495f,  0.20791f,  0.19081f,  0.17365f,
    0.15643f,  0.13917f,  0.12187f,  0.10453f,  0.08716f,  0.06976f,  0.05234f,  0.0349f,   0.01745f,
    0.0f,      -0.01745f, -0.0349f,  -0.05234f, -0.06976f, -0.08716f, -0.10453f, -0.12187f, -0.13917f,
    -0.15643f, -0.17365f, -0.19081f, -0.20791f, -0.22495f, -0.24192f, -0.25882f, -0.27564f, -0.29237f,
    -0.30902f, -0.32557f, -0.34202f, -0.35837f, -0.37461f, -0.39073f, -0.40674f, -0.42262f, -0.43837f,
    -0.45399f, -0.46947f, -0.48481f, -0.5f,     -0.51504f, -0.52992f, -0.54464f, -0.55919f, -0.57358f,
    -0.58779f, -0.60182f, -0.61566f, -0.62932f, -0.64279f, -0.65606f, -0.66913f, -0.682f,   -0.69466f,
    -0.70711f, -0.71934f, -0.73135f, -0.74314f, -0.75471f, -0.76604f, -0.77715f, -0.78801f, -0.79864f,
    -0.80902f, -0.81915f, -0.82904f, -0.83867f, -0.84805f, -0.85717f, -0.86603f, -0.87462f, -0.88295f,
    -0.89101f, -0.89879f, -0.90631f, -0.91355f, -0.9205f,  -0.92718f, -0.93358f, -0.93969f, -0.94552f,
    -0.95106f, -0.9563f,  -0.96126f, -0.96593f, -0.9703f,  -0.97437f, -0.97815f, -0.98163f, -0.98481f,
    -0.98769f, -0.99027f, -0.99255f, -0.99452f, -0.99619f, -0.99756f, -0.99863f, -0.99939f, -0.99985f,
    -1.0f,     -0.99985f, -0.99939f, -0.99863f, -0.99756f, -0.99619f, -0.99452f, -0.99255f, -0.99027f,
    -0.98769f, -0.98481f, -0.98163f, -0.97815f, -0.97437f, -0.9703f,  -0.96593f, -0.96126f, -0.9563f,
    -0.95106f, -0.94552f, -0.93969f, -0.93358f, -0.92718f, -0.9205f,  -0.91355f, -0.90631f, -0.89879f,
    -0.89101f, -0.88295f, -0.87462f, -0.86603f, -0.85717f, -0.84805f, -0.83867f, -0.82904f, -0.81915f,
    -0.80902f, -0.79864f, -0.78801f, -0.77715f, -0.76604f, -0.75471f, -0.74314f, -0.73135f, -0.71934f,
    -0.70711f, -0.69466f, -0.682f,   -0.66913f, -0.65606f, -0.64279f, -0.62932f, -0.61566f, -0.60182f,
    -0.58779f, -0.57358f, -0.55919f, -0.54464f, -0.52992f, -0.51504f, -0.5f,     -0.48481f, -0.46947f,
    -0.45399f, -0.43837f, -0.42262f, -0.40674f, -0.39073f, -0.37461f, -0.35837f, -0.34202f, -0.32557f,
    -0.30902f, -0.29237f, -0.27564f, -0.25882f, -0.24192f, -0.22495f, -0.20791f, -0.19081f, -0.17365f,
    -0.15643f, -0.13917f, -0.12187f, -0.10453f, -0.08716f, -0.06976f, -0.05234f, -0.0349f,  -0.01745f,
};

float ToolUtils::HighPerformanceSin(float angle) {
    int k;
    if (std::fabs(angle) < 2147483520.0f) {
        // The cast drops the fraction towards zero and % keeps the sign, so k runs from -359 to
        // 359: 30.7 gives 30 and -390.2 gives -30. The bound above keeps the value within int,
        // outside which the cast is undefined.
        k = static_cast<int>(angle) % 360;
    } else if (std::isfinite(angle)) {
        // Beyond the range of an int the truncation is done in floating point (exact for fmod).
        k = static_cast<int>(std::fmod(std::trunc(angle), 360.0f));
    } else {
        return NAN;
    }
    // The table covers non-negative degrees only; sin(-x) = -sin(x) supplies the others, so k =
    // -30 gives -0.5.
    return k >= 0 ? s_sin_values[k] : -s_sin_values[-k];
}

float ToolUtils::HighPerformanceCos(float angle) {
    // Uses cos(x) = sin(x + 90): an angle of 60 looks up entry 150 and gives 0.5.
    return HighPerformanceSin(angle + 90.0f);
}

float ToolUtils::Sqrt(float number) {
    if (number == 0) return 0;
    FloatIntUnion u;
    u.i = std::bit_cast<int32_t>(number);  // bit_cast reads the other view without undefined behaviour
    // The subtraction wraps (a negative input would overflow a signed int), giving the same bits.
    u.i = static_cast<int32_t>(0x5F375A86u - static_cast<uint32_t>(u.i >> 1));
    float y = std::bit_cast<float>(u.i);
    // One Newton step sharpens the guess, and multiplying by number turns the inverse root into
    // the root. For 4 the guess is about 0.4831, the step gives about 0.4992 and the result is
    // about 1.9966, so callers must not expect exact roots.
    y = ((number * -0.5f) * y * y + 1.5f) * y;
    return y * number;
}

// ---- Geometry ------------------------------------------------------------------------------------------

float ToolUtils::CalcIncludedAngle(Vector2 from, Vector2 to) {
    float cross = from.x * to.y - from.y * to.x;
    float fromSqr = from.x * from.x + from.y * from.y;
    float toSqr = to.x * to.x + to.y * to.y;
    float denominator = std::sqrt(fromSqr * toSqr);
    float angle = 0;
    if (denominator >= 1e-15f) {
        float cosine = (from.x * to.x + from.y * to.y) / denominator;
        // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN.
        cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
        angle = static_cast<float>(std::acos(static_cast<double>(cosine))) * 57.29578f;
    }
    // A positive cross product means a counterclockwise turn. From (1, 0) to (0, 1) gives 90 and
    // to (0, -1) gives -90; exactly opposite vectors have a cross product of 0 and give -180.
    // Vectors too short to have a direction leave the angle at 0.
    return cross > 0 ? angle : -angle;
}

bool ToolUtils::ClosestPointOnLine(Vector2 linePt1, Vector2 linePt2, Vector2 point, Vector2& retPoint,
                                   float& d) {
    using engine::Matrix4;
    using engine::Quaternion;
    // Work in the segment's own frame: origin at linePt1, x along the segment.
    float angle = CalcIncludedAngle({1, 0}, linePt2 - linePt1);
    Matrix4 m = Matrix4::trs({linePt1.x, linePt1.y, 0}, Quaternion::euler(0, 0, angle), Vector3::one());
    Matrix4 inv = m.inverse();
    Vector3 p = inv.transformPoint({point.x, point.y, 0});
    Vector3 a = inv.transformPoint({linePt1.x, linePt1.y, 0});
    Vector3 b = inv.transformPoint({linePt2.x, linePt2.y, 0});
    // The comparisons differ only when the point's x lies between the two ends, whichever end is
    // larger. For the segment (0, 0) to (10, 0), the point (4, 3) gives d = 3 and the foot (4, 0).
    if ((p.x > a.x) != (p.x > b.x)) {
        d = std::fabs(p.y);
        Vector3 foot = m.transformPoint({p.x, 0, 0});
        retPoint = {foot.x, foot.y};
        return true;
    }
    float d1 = Vector2(p.x - a.x, p.y - a.y).length();
    float d2 = Vector2(p.x - b.x, p.y - b.y).length();
    d = std::fmin(d1, d2);
    // Past the ends the nearer end point is the answer: for the same segment, (13, 4) gives d = 5
    // and (10, 0). With equal distances, as when both ends coincide, linePt2 is returned.
    retPoint = d1 < d2 ? linePt1 : linePt2;
    return false;
}

bool ToolUtils::IsPointInPoly(Vector2 testPoint, std::span<const Vector2> poly) {
    bool inside = false;
    size_t n = poly.size();
    // Here j trails i by one, starting at the last point to close the outline. For an empty
    // polygon n - 1 wraps around, but the loop body never runs and the result is false.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
        // Only edges with one end above the point's y and the other not above it count. A corner
        // shared by two edges is thus not counted twice when the outline passes through it, and
        // horizontal edges drop out, so yi - yj below is never 0.
        if ((yi > testPoint.y) != (yj > testPoint.y)) {
            float xc = xi + (yi - testPoint.y) * (xj - xi) / (yi - yj);
            // Each crossing to the left of the point flips the state, so an odd number means
            // inside. In a square from (0, 0) to (2, 2), the point (1, 1) passes the edge at x = 0
            // but not the one at x = 2.
            if (testPoint.x > xc) inside = !inside;
        }
    }
    return inside;
}

float ToolUtils::Clamp(float value, float min, float max, float bufferFactor, float damping) {
    float lim = value < min ? min : (value > max ? max : value);
    float excess = std::fabs(value - lim);
    // Written as a negated comparison so that a NaN value also returns here.
    if (!(excess > 0.001f)) return lim;
    float range = std::fabs(max - min);
    float t = std::fmin(1.0f, excess / range / damping);
    // The overshoot follows a quarter sine wave and levels off at |bufferFactor| times the range.
    // With limits 0 and 100, bufferFactor 0.1 and damping 1, a value of 150 has t = 0.5 and
    // returns about 107.07; from 200 on the result stays at 110.
    float offset = std::fabs(bufferFactor) * range * std::sin(t * 3.1415927f * 0.5f);
    return value - lim > 0 ? lim + offset : lim - offset;
}

// ---- Colour --------------------------------------------------------------------------------------------

ToolUtils::Color ToolUtils::Hue2RGB(int hue, float alpha) {
    // In 64 bits so that the smallest int mirrors like every other negative hue.
    int h = static_cast<int>(std::llabs(static_cast<long long>(hue)) % 360);
    int segment = h / 60;
    // Position within the 60-degree segment, from 0 to just below 1. In each segment one channel
    // is 1, one is 0 and the third rises or falls with f: hue 90 is segment 1 with f = 0.5 and
    // gives (0.5, 1, 0).
    float f = static_cast<float>((h - segment * 60) / 60.0);
    switch (segment) {
        case 0:
            return {1, f, 0, alpha};
        case 1:
            return {1 - f, 1, 0, alpha};
        case 2:
            return {0, 1, f, alpha};
        case 3:
            return {0, 1 - f, 1, alpha};
        case 4:
            return {f, 0, 1, alpha};
        default:
            return {1, 0, 1 - f, alpha};
    }
}

float ToolUtils::RGB2Hue(Color c) {
    float max = std::fmax(c.r, std::fmax(c.g, c.b));
    float min = std::fmin(c.r, std::fmin(c.g, c.b));
    float diff = max - min;
    // Grey has three equal channels and ends here, where the test for diff == 0 avoids dividing by
    // zero.
    if (c.g >= c.b && c.r == max) return diff == 0 ? 0 : (c.g - c.b) * 60 / diff;
    // With red largest and blue above green the hue would be negative, so a full turn is added:
    // (1, 0, 0.5) gives -30 + 360 = 330.
    if (c.g < c.b && c.r == max) return (c.g - c.b) * 60 / diff + 360;
    if (c.g == max) return (c.b - c.r) * 60 / diff + 120;
    if (c.b == max) return (c.r - c.g) * 60 / diff + 240;
    return 0;
}

// ---- Digest and random ---------------------------------------------------------------------------------

namespace {
std::string md5Hex(const void* data, size_t size) {
    const engine::Md5Digest digest = engine::md5(data, size);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        // The high half of each byte comes first, so 0x3F is written as "3F".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    return out;
}

// ASCII with "?" for every character outside it; a surrogate pair is one character.
std::string toAscii(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Skips the second half of a pair so that it yields one "?" instead of two. A surrogate
        // without its partner still gives a "?" of its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        out.push_back('?');
    }
    return out;
}
}  // namespace

std::string ToolUtils::Md5(std::string_view input) {
    // ASCII input already consists of the bytes to be hashed, so the detour through UTF-16 is
    // spared without changing the digest.
    if (TextEncoding::isAscii(input)) return md5Hex(input.data(), input.size());
    std::string ascii = toAscii(TextEncoding::utf8ToUtf16(input));
    return md5Hex(ascii.data(), ascii.size());
}

std::string ToolUtils::Md5(std::u16string_view input) {
    std::string ascii = toAscii(input);
    return md5Hex(ascii.data(), ascii.size());
}

int ToolUtils::RandomInt(int count) {
    // Without a positive count there is nothing to choose from; 0 is returned and the generator is
    // not advanced.
    if (count <= 0) return 0;
    return engine::random().range(0, count);
}

// ---- Vector texts --------------------------------------------------------------------------------------

namespace {

// A decimal number with optional blanks around it and an optional sign; anything else gives 0.
float parsePiece(std::u16string_view piece) {
    std::string s;
    s.reserve(piece.size());
    for (char16_t c : piece) {
        if (c >= 0x80) return 0;  // no digit, sign or blank lies outside ASCII
        s.push_back(static_cast<char>(c));
    }
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    const char* first = s.data() + b;
    const char* last = s.data() + e;
    bool negative = false;
    if (first < last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
        // from_chars accepts a minus but no plus, so the sign is taken off by hand. A second sign
        // has to be refused here, or "+-2" would be read as -2.
        if (first < last && (*first == '+' || *first == '-')) return 0;
    }
    if (first == last) return 0;
    float value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole piece must be used up, so "1.5x" gives 0 and not 1.5.
    if (ptr != last) return 0;
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinity, too small zero, as the float parsers of the platform do.
        static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
        double d = strtod_l(std::string(first, last).c_str(), nullptr, c);
        // Compared as a double first, because converting a value beyond the float range is
        // undefined: "1e40" takes this way and becomes infinity.
        value = std::fabs(d) > FLT_MAX ? INFINITY : static_cast<float>(d);
    } else if (ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

// The characters [start, start + length) of the text; out of range as a substring would be.
std::u16string_view piece(std::u16string_view text, long start, long length, std::string_view original) {
    // The parsers do not check for commas they failed to find: find() then returns -1, the
    // computed length turns negative and the exception is raised here. The quoted text is limited
    // to 60 bytes.
    if (start < 0 || length < 0 || start + length > static_cast<long>(text.size()))
        throw std::out_of_range("the vector text \"" + std::string(original.substr(0, 60)) +
                                "\" does not have the expected form");
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

long find(std::u16string_view text, char16_t c, long from = 0) {
    size_t i = text.find(c, static_cast<size_t>(from));
    return i == std::u16string_view::npos ? -1 : static_cast<long>(i);
}

}  // namespace

ToolUtils::Vector2 ToolUtils::ParsePositionString(std::string_view str) {
    std::u16string s = TextEncoding::utf8ToUtf16(str);
    long n = static_cast<long>(s.size());
    long i = find(s, u',');
    // Unlike the two parsers below, a text without a comma, or with one at the very start, gives
    // the zero vector instead of an exception.
    if (i <= 0) return {0, 0};
    // The first and last characters are taken as brackets and dropped unchecked. For "(12,34)" n
    // is 7 and i is 3, so the pieces are 2 characters from 1 and 2 characters from 4.
    return {parsePiece(piece(s, 1, i - 1, str)), parsePiece(piece(s, i + 1, n - i - 2, str))};
}

ToolUtils::Vector2 ToolUtils::ParseVector2String(std::string_view str) {
    std::u16string s = TextEncoding::utf8ToUtf16(str);
    long n = static_cast<long>(s.size());
    long i = find(s, u',');
    // This form has a blank after the comma, hence i + 2. For "(1, 2)" n is 6 and i is 2, so the
    // second piece is the 1 character at 4.
    return {parsePiece(piece(s, 1, i - 1, str)), parsePiece(piece(s, i + 2, n - i - 3, str))};
}

ToolUtils::Vector3 ToolUtils::ParseVector3String(std::string_view str) {
    std::u16string s = TextEncoding::utf8ToUtf16(str);
    long n = static_cast<long>(s.size());
    long i = find(s, u',');
    long j = find(s, u',', i + 1);
    // For "(1, 2, 3)" n is 9, i is 2 and j is 5, which puts the three pieces at 1, 4 and 7 with
    // one character each.
    return {parsePiece(piece(s, 1, i - 1, str)), parsePiece(piece(s, i + 2, j - i - 2, str)),
            parsePiece(piece(s, j + 2, n - j - 3, str))};
}

// ---- Density -------------------------------------------------------------------------------------------

namespace {
float dpiOrZero() {
    return engine::Application::screenDpi();
}
}  // namespace

float ToolUtils::Dp2Pixel(float dp) {
    float dpi = dpiOrZero();
    // One dp equals one pixel at 160 dpi, so 10 dp become 20 pixels at 320 dpi. A density of 0
    // would turn each size into 0, so the value is passed through instead.
    return dpi == 0 ? dp : dp * (dpi / 160.0f);
}
ToolUtils::Vector2 ToolUtils::Dp2Pixel(Vector2 dp) {
    float dpi = dpiOrZero();
    return dpi == 0 ? dp : dp * (dpi / 160.0f);
}
ToolUtils::Vector3 ToolUtils::Dp2Pixel(Vector3 dp) {
    float dpi = dpiOrZero();
    return dpi == 0 ? dp : dp * (dpi / 160.0f);
}
float ToolUtils::Pixel2Dp(float pixel) {
    float dpi = dpiOrZero();
    // The exact inverse of the scale in Dp2Pixel; here the test for 0 also prevents a division by
    // zero.
    return dpi == 0 ? pixel : pixel * (160.0f / dpi);
}
ToolUtils::Vector2 ToolUtils::Pixel2Dp(Vector2 pixel) {
    float dpi = dpiOrZero();
    return dpi == 0 ? pixel : pixel * (160.0f / dpi);
}
