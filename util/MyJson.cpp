#include "util/MyJson.h"

#include <locale.h>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------------------------------------
// JsonObject

namespace {
// Below this many members a linear search beats hashing.
constexpr size_t kIndexFrom = 8;

size_t hashKey(std::u16string_view key) {
    // FNV-1a over the 16-bit units: keys are short, and this is cheaper for them than the library's hash.
    uint64_t h = 14695981039346656037ull;
    for (char16_t c : key) h = (h ^ c) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 32));
}
}  // namespace

JsonObject::JsonObject(std::initializer_list<std::pair<std::u16string_view, JsonValue>> entries) {
    for (const auto& [k, v] : entries) set(std::u16string(k), v);
}

long JsonObject::indexOf(std::u16string_view key) const {
    if (index_.empty()) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return static_cast<long>(i);
        return -1;
    }
    size_t mask = index_.size() - 1;
    for (size_t h = hashKey(key) & mask; uint32_t slot = index_[h]; h = (h + 1) & mask)
        if (entries_[slot - 1].first == key) return static_cast<long>(slot - 1);
    return -1;
}

void JsonObject::indexInsert(uint32_t position) {
    size_t mask = index_.size() - 1;
    size_t h = hashKey(entries_[position].first) & mask;
    while (index_[h]) h = (h + 1) & mask;
    index_[h] = position + 1;
}

void JsonObject::reserve(size_t n) {
    entries_.reserve(n);
    if (n > kIndexFrom && index_.size() < n * 4) rebuildIndex(n);
}

void JsonObject::rebuildIndex(size_t room) {
    size_t slots = 32;
    while (slots < std::max(room, entries_.size()) * 4) slots *= 2;
    index_.reset(slots);
    for (size_t i = 0; i < entries_.size(); ++i) indexInsert(static_cast<uint32_t>(i));
}

bool JsonObject::adoptDistinct(Entry* first, Entry* last) {
    const size_t n = static_cast<size_t>(last - first);
    if (n > kIndexFrom) {
        // The index is built first, over the members where they are, and finds any key given twice.
        size_t slots = 32;
        while (slots < n * 4) slots *= 2;
        index_.reset(slots);
        const size_t mask = slots - 1;
        for (size_t i = 0; i < n; ++i) {
            size_t h = hashKey(first[i].first) & mask;
            for (; uint32_t slot = index_[h]; h = (h + 1) & mask)
                if (first[slot - 1].first == first[i].first) {
                    index_.clear();
                    return false;
                }
            index_[h] = static_cast<uint32_t>(i + 1);
        }
    } else {
        for (size_t i = 1; i < n; ++i)
            for (size_t j = 0; j < i; ++j)
                if (first[j].first == first[i].first) return false;
    }
    entries_.assign(std::make_move_iterator(first), std::make_move_iterator(last));
    return true;
}

const JsonValue* JsonObject::find(std::u16string_view key) const {
    long i = indexOf(key);
    return i < 0 ? nullptr : &entries_[i].second;
}

JsonValue* JsonObject::find(std::u16string_view key) {
    long i = indexOf(key);
    return i < 0 ? nullptr : &entries_[i].second;
}

const JsonValue* JsonObject::find(std::string_view utf8Key) const {
    return find(std::u16string_view(TextEncoding::utf8ToUtf16(utf8Key)));
}

JsonValue& JsonObject::set(std::u16string key, JsonValue value) {
    if (!index_.empty() && (entries_.size() + 1) * 2 <= index_.size()) {
        // One probe finds the key or the free slot it goes in.
        const size_t mask = index_.size() - 1;
        size_t h = hashKey(key) & mask;
        for (; uint32_t slot = index_[h]; h = (h + 1) & mask)
            if (entries_[slot - 1].first == key) {
                entries_[slot - 1].second = std::move(value);
                return entries_[slot - 1].second;
            }
        entries_.emplace_back(std::move(key), std::move(value));
        index_[h] = static_cast<uint32_t>(entries_.size());
        return entries_.back().second;
    }
    long i = indexOf(key);
    if (i >= 0) {
        entries_[i].second = std::move(value);
        return entries_[i].second;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (!index_.empty() || entries_.size() > kIndexFrom) rebuildIndex();
    return entries_.back().second;
}

JsonValue& JsonObject::set(std::string_view utf8Key, JsonValue value) {
    return set(TextEncoding::utf8ToUtf16(utf8Key), std::move(value));
}

bool JsonObject::operator==(const JsonObject& other) const {
    if (size() != other.size()) return false;
    for (const auto& [k, v] : entries_) {
        const JsonValue* o = other.find(std::u16string_view(k));
        if (!o || !(*o == v)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// JsonValue

namespace {
std::u16string codePointText(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    std::u16string s;
    if (c < 0x10000) {
        s.push_back(static_cast<char16_t>(c));
    } else {
        s.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        s.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    return s;
}
}  // namespace

JsonValue::JsonValue(char32_t c) : JsonValue(codePointText(c)) {}

void JsonValue::copyFrom(const JsonValue& o) {
    switch (kind_) {
        case Kind::Absent:
            break;
        case Kind::Boolean:
            boolean_ = o.boolean_;
            break;
        case Kind::Number:
            number_ = o.number_;
            break;
        case Kind::Text:
            ::new (&text_) std::u16string(o.text_);
            break;
        case Kind::List:
            ::new (&list_) JsonArray(o.list_);
            break;
        case Kind::Map:
            ::new (&map_) JsonObject(o.map_);
            break;
        case Kind::Other:
            ::new (&other_) std::any(o.other_);
            break;
    }
}

void JsonValue::moveHeld(JsonValue& o) noexcept {
    switch (kind_) {
        case Kind::Text:
            ::new (&text_) std::u16string(std::move(o.text_));
            break;
        case Kind::List:
            ::new (&list_) JsonArray(std::move(o.list_));
            break;
        case Kind::Map:
            ::new (&map_) JsonObject(std::move(o.map_));
            break;
        case Kind::Other:
            ::new (&other_) std::any(std::move(o.other_));
            break;
        default:
            break;
    }
}

void JsonValue::destroyHeld() noexcept {
    switch (kind_) {
        case Kind::Text:
            std::destroy_at(&text_);
            break;
        case Kind::List:
            std::destroy_at(&list_);
            break;
        case Kind::Map:
            std::destroy_at(&map_);
            break;
        case Kind::Other:
            std::destroy_at(&other_);
            break;
        default:
            break;
    }
}

bool JsonValue::operator==(const JsonValue& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind()) {
        case Kind::Absent:
            return true;
        case Kind::Boolean:
            return *getIf<bool>() == *other.getIf<bool>();
        case Kind::Number:
            return *getIf<double>() == *other.getIf<double>();
        case Kind::Text:
            return *getIf<std::u16string>() == *other.getIf<std::u16string>();
        case Kind::List:
            return *getIf<JsonArray>() == *other.getIf<JsonArray>();
        case Kind::Map:
            return *getIf<JsonObject>() == *other.getIf<JsonObject>();
        case Kind::Other:
            return !getIf<std::any>()->has_value() && !other.getIf<std::any>()->has_value();
    }
    return false;
}

void JsonValue::throwKind() const {
    static const char* names[] = {
        "absent", "boolean", "number", "text", "list", "map", "value of another kind"};
    throw std::logic_error(std::string("the JSON value is ") + (kind() == Kind::Absent ? "" : "a ") +
                           names[static_cast<int>(kind_)] + ", not of the kind asked for");
}

// ---------------------------------------------------------------------------------------------------------
// Reader

int MyJson::lastErrorIndex = -1;
std::optional<std::u16string> MyJson::lastDecode = std::u16string();

namespace {

// Thrown at the depth limit and caught by jsonDecode: the whole text then reads as absent.
struct DepthExceeded {};

inline int length(std::u16string_view s) {
    return static_cast<int>(s.size());
}
inline bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
inline bool isNumberChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}
// The first unit from p on that is not a blank. Most tokens follow no blank or one; indentation comes in
// runs of spaces, which go eight units at a time.
inline const char16_t* skipBlanks(const char16_t* p, const char16_t* end) {
    while (p < end && isBlank(*p)) {
        ++p;
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi16(u' ');
        while (end - p >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, space)));
            if (spaces != 0xFFFF) {
                p += __builtin_ctz(~spaces) / 2;
                break;
            }
            p += 8;
        }
#endif
    }
    return p;
}

// The first quote or backslash from p on, or end.
inline const char16_t* findQuoteOrBackslash(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(u'"'), backslash = _mm_set1_epi16(u'\\');
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
        if (found) return p + __builtin_ctz(static_cast<unsigned>(found)) / 2;
        p += 8;
    }
#endif
    while (p < end && *p != u'"' && *p != u'\\') ++p;
    return p;
}

inline int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The standard floating-point syntax: sign, digits, fraction, exponent; at least one mantissa digit.
bool isFloatSyntax(std::string_view s) {
    size_t i = 0, n = s.size(), digits = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == n;
}

locale_t cLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

// Reads a number run whatever the user's locale: the full stop is the decimal separator.
double toDouble(std::u16string_view run) {
    // Runs are short; a long one (a hostile text of digits) goes to the heap.
    char small[64];
    std::string large;
    char* text = small;
    if (run.size() >= sizeof small) {
        large.resize(run.size() + 1);
        text = large.data();
    }
    for (size_t i = 0; i < run.size(); ++i) text[i] = static_cast<char>(run[i]);  // run chars are ASCII
    text[run.size()] = '\0';
    std::string_view view(text, run.size());
    auto shown = [&] {
        return view.size() > 40 ? std::string(view.substr(0, 40)) + "..." : std::string(view);
    };
    if (!isFloatSyntax(view)) throw std::invalid_argument("'" + shown() + "' is not a number");
    const char* first = text;
    if (*first == '+') ++first;
    double value = 0;
    auto [ptr, ec] = std::from_chars(first, text + view.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero or a subnormal. Above the largest double, what the writer makes of it
        // (15 digits round it up to 1.79769313486232E+308) reads back as the largest double; a magnitude
        // beyond that is a format error like any other run that is not a number.
        value = strtod_l(text, nullptr, cLocale());
        if (std::isinf(value)) {
            static_assert(
                std::numeric_limits<long double>::max_exponent > std::numeric_limits<double>::max_exponent,
                "the written form of the largest double is compared in a wider type");
            const long double wide = strtold_l(text, nullptr, cLocale());
            if (std::fabs(wide) > 1.79769313486232e308L)
                throw std::invalid_argument("'" + shown() + "' is too large for a number");
            value = std::copysign(std::numeric_limits<double>::max(), wide);
        }
    } else if (ec != std::errc() || ptr != text + view.size()) {
        throw std::invalid_argument("'" + shown() + "' is not a number");
    }
    return value;
}

// Reads a number from p on, as far as the float syntax goes: the end of what was read and the value, or
// nullptr when the characters there do not read without trouble (toDouble then says what is wrong).
// Mantissas of up to 19 digits with a small exponent are worked out here: up to 15 significant digits in
// double arithmetic, where both operands are exact and the one rounding is the right one; more in long
// double (64-bit mantissa) and then rounded to double, which is right unless the long double result lies
// within a unit of a halfway point between two doubles. Everything else goes to the library's conversion.
const char16_t* fastNumber(const char16_t* p, const char16_t* end, double& out) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr long double kPow10L[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,
                                              1e9L,  1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L,
                                              1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L};
    static constexpr long double kInversePow10L[] = {1e0L,   1e-1L,  1e-2L,  1e-3L,  1e-4L,  1e-5L,  1e-6L,
                                                     1e-7L,  1e-8L,  1e-9L,  1e-10L, 1e-11L, 1e-12L, 1e-13L,
                                                     1e-14L, 1e-15L, 1e-16L, 1e-17L, 1e-18L, 1e-19L, 1e-20L,
                                                     1e-21L, 1e-22L, 1e-23L, 1e-24L, 1e-25L, 1e-26L};
    auto isDigit = [](char16_t c) { return static_cast<unsigned>(c - u'0') < 10u; };
    const char16_t* q = p;
    const bool negative = q < end && *q == u'-';
    if (q < end && (*q == u'-' || *q == u'+')) ++q;
    // The digits first, into a mantissa that overflows only when there are more than 19 of them.
    const char16_t* from = q;
    uint64_t mantissa = 0;
    for (; q < end && isDigit(*q); ++q) mantissa = mantissa * 10 + (*q - u'0');
    int digits = static_cast<int>(q - from), fraction = 0;
    if (q < end && *q == u'.') {
        const char16_t* fractionFrom = ++q;
        for (; q < end && isDigit(*q); ++q) mantissa = mantissa * 10 + (*q - u'0');
        fraction = static_cast<int>(q - fractionFrom);
        digits += fraction;
    }
    if (digits == 0) return nullptr;
    int significant = digits;
    if (digits > 15) {
        // Leading zeros do not count (nor do they add to the mantissa).
        for (const char16_t* z = from; z < q && (*z == u'0' || *z == u'.'); ++z) significant -= *z == u'0';
        if (significant > 19) return nullptr;
    }
    int exponent = 0;
    if (q < end && (*q == u'e' || *q == u'E')) {
        ++q;
        const bool negativeExponent = q < end && *q == u'-';
        if (q < end && (*q == u'-' || *q == u'+')) ++q;
        const char16_t* first = q;
        for (; q < end && isDigit(*q) && q - first < 5; ++q) exponent = exponent * 10 + (*q - u'0');
        if (q == first || q - first >= 5) return nullptr;
        if (negativeExponent) exponent = -exponent;
    }
    exponent -= fraction;
    double v;
    if (mantissa == 0) {
        v = 0;
    } else if (significant <= 15 && exponent >= -22 && exponent <= 22) {
        const double m = static_cast<double>(mantissa);
        v = exponent >= 0 ? m * kPow10[exponent] : m / kPow10[-exponent];
    } else if (std::numeric_limits<long double>::digits == 64 && exponent >= -26 && exponent <= 26) {
        // A power of ten up to 10^26 is exact in long double, so the product rounds once (half a unit of
        // the 64-bit mantissa); a negative power goes as its rounded inverse, which adds at most another
        // unit. The result is then right unless it lies within two units of a halfway point between two
        // doubles: those go to the library.
        const long double m = static_cast<long double>(mantissa);
        const long double r = exponent >= 0 ? m * kPow10L[exponent] : m * kInversePow10L[-exponent];
        uint64_t bits;  // the 64-bit mantissa of the x87 extended format, integer bit included
        std::memcpy(&bits, &r, sizeof bits);
        const uint64_t dropped = bits & 0x7FF;  // what rounding to 53 bits drops
        if (dropped >= 0x3FD && dropped <= 0x403) return nullptr;
        v = static_cast<double>(r);
        if (!std::isnormal(v)) return nullptr;
    } else {
        return nullptr;
    }
    out = negative ? -v : v;
    return q;
}

// Elements and members of the containers being read, shared by the nesting levels of one decode: each
// container takes its own from the top once it closes, at its exact size, instead of growing as it fills.
std::vector<JsonValue>& elementStack() {
    static std::vector<JsonValue> stack;
    return stack;
}
std::vector<JsonObject::Entry>& memberStack() {
    static std::vector<JsonObject::Entry> stack;
    return stack;
}

}  // namespace

JsonValue MyJson::jsonDecode(std::u16string_view json) {
    if (json.size() > static_cast<size_t>(INT_MAX))
        throw std::length_error("a JSON text may hold at most 2^31 - 1 characters");
    lastDecode = std::u16string(json);
    return decodeStored();
}

JsonValue MyJson::jsonDecode(std::string_view utf8) {
    if (utf8.size() > static_cast<size_t>(INT_MAX))
        throw std::length_error("a JSON text may hold at most 2^31 - 1 characters");
    lastDecode = TextEncoding::utf8ToUtf16(utf8);
    return decodeStored();
}

JsonValue MyJson::jsonDecode(std::nullopt_t) {
    lastDecode.reset();
    return {};
}

std::u16string MyJson::getLastErrorSnippet() {
    if (lastErrorIndex == -1 || !lastDecode) return {};
    int i = lastErrorIndex;
    int from = std::max(i - 5, 0);
    int to = std::min(i + 15, length(*lastDecode) - 1);
    if (to < from) return {};
    return lastDecode->substr(from, to - from + 1);
}

void MyJson::eatWhitespace(Chars json, int& index) {
    index = static_cast<int>(skipBlanks(json.data() + index, json.data() + json.size()) - json.data());
}

int MyJson::lookAhead(Chars json, int index) {
    int saved = index;
    return nextToken(json, saved);
}

int MyJson::nextToken(Chars json, int& index) {
    eatWhitespace(json, index);
    if (index >= length(json)) return TOKEN_NONE;
    char16_t c = json[index];
    ++index;
    switch (c) {
        case u'{':
            return TOKEN_CURLY_OPEN;
        case u'}':
            return TOKEN_CURLY_CLOSE;
        case u'[':
            return TOKEN_SQUARED_OPEN;
        case u']':
            return TOKEN_SQUARED_CLOSE;
        case u',':
            return TOKEN_COMMA;
        case u'"':
            return TOKEN_STRING;
        case u':':
            return TOKEN_COLON;
        case u'-':
        case u'0':
        case u'1':
        case u'2':
        case u'3':
        case u'4':
        case u'5':
        case u'6':
        case u'7':
        case u'8':
        case u'9':
            return TOKEN_NUMBER;
        default:
            break;
    }
    --index;
    int remaining = length(json) - index;
    if (remaining >= 5 && json.substr(index, 5) == u"false") {
        index += 5;
        return TOKEN_FALSE;
    }
    if (remaining >= 4) {
        if (json.substr(index, 4) == u"true") {
            index += 4;
            return TOKEN_TRUE;
        }
        if (json.substr(index, 4) == u"null") {
            index += 4;
            return TOKEN_NULL;
        }
    }
    return TOKEN_NONE;
}

// The reader proper works through a cursor into the text; the building blocks that take an index are its
// entry points for the tests and for subclasses.
struct MyJson::Reader {
    const char16_t* begin;
    const char16_t* end;

    int at(const char16_t* p) const { return static_cast<int>(p - begin); }
    Chars text() const { return Chars(begin, static_cast<size_t>(end - begin)); }

    JsonValue value(const char16_t*& p, bool& success, int depth);
    template <class Keep>
    bool item(const char16_t*& p, int depth, Keep&& keep);
    JsonValue object(const char16_t*& p, int depth);
    JsonValue array(const char16_t*& p, int depth);
    bool string(const char16_t*& p, std::u16string& s);
    double number(const char16_t*& p);
};

JsonValue MyJson::Reader::value(const char16_t*& p, bool& success, int depth) {
    // The token is told by its first character, as lookAhead tells it; the readers start again from it.
    const char16_t* q = skipBlanks(p, end);
    if (q >= end) {
        success = false;
        return {};
    }
    switch (*q) {
        case u'"': {
            std::u16string s;
            return string(p, s) ? JsonValue(std::move(s)) : JsonValue();
        }
        case u'-':
        case u'0':
        case u'1':
        case u'2':
        case u'3':
        case u'4':
        case u'5':
        case u'6':
        case u'7':
        case u'8':
        case u'9':
            return JsonValue(number(p));
        case u'{':
            return object(p, depth);
        case u'[':
            return array(p, depth);
        default:
            break;
    }
    const size_t left = static_cast<size_t>(end - q);
    auto is = [&](std::u16string_view word) { return left >= word.size() && Chars(q, word.size()) == word; };
    if (is(u"true")) {
        p = q + 4;
        return JsonValue(true);
    }
    if (is(u"false")) {
        p = q + 5;
        return JsonValue(false);
    }
    if (is(u"null")) {
        p = q + 4;
        return {};
    }
    success = false;
    return {};
}

// Reads the value at p as value() does and hands it to keep, which makes it where it is kept: texts and
// numbers, the common members of a container, go there without a value in between. False for a value
// that cannot begin there.
template <class Keep>
bool MyJson::Reader::item(const char16_t*& p, int depth, Keep&& keep) {
    const char16_t* q = skipBlanks(p, end);
    if (q < end) {
        if (*q == u'"') {
            std::u16string s;
            if (string(p, s))
                keep(std::move(s));
            else
                keep(JsonValue());
            return true;
        }
        if (*q == u'-' || static_cast<unsigned>(*q - u'0') < 10u) {
            keep(number(p));
            return true;
        }
    }
    bool success = true;
    JsonValue made = value(p, success, depth);
    if (!success) return false;
    keep(std::move(made));
    return true;
}

JsonValue MyJson::Reader::object(const char16_t*& p, int depth) {
    if (depth >= MAX_DEPTH) throw DepthExceeded{};
    auto& members = memberStack();
    const size_t base = members.size();
    auto fail = [&] {
        members.resize(base);
        return JsonValue();
    };
    p = skipBlanks(p, end) + 1;  // {
    while (true) {
        p = skipBlanks(p, end);
        if (p >= end) return fail();
        const char16_t c = *p;
        if (c == u',') {
            ++p;
            continue;
        }
        if (c == u'}') {
            ++p;
            JsonObject table;
            JsonObject::Entry* first = members.data() + base;
            JsonObject::Entry* last = members.data() + members.size();
            if (!table.adoptDistinct(first, last)) {
                // A key given twice: the later value replaces the earlier one in its place.
                table.reserve(static_cast<size_t>(last - first));
                for (; first != last; ++first) table.set(std::move(first->first), std::move(first->second));
            }
            members.resize(base);
            return JsonValue(std::move(table));
        }
        // A key is read as a string whatever token starts it (as long as one does).
        if (c != u'"' && lookAhead(text(), at(p)) == TOKEN_NONE) return fail();
        std::u16string name;
        if (!string(p, name)) return fail();
        p = skipBlanks(p, end);
        if (p >= end || *p != u':') return fail();
        ++p;
        const bool read = item(p, depth + 1, [&](auto&& made) {
            members.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(name)),
                                 std::forward_as_tuple(std::forward<decltype(made)>(made)));
        });
        if (!read) return fail();
    }
}

JsonValue MyJson::Reader::array(const char16_t*& p, int depth) {
    if (depth >= MAX_DEPTH) throw DepthExceeded{};
    auto& elements = elementStack();
    const size_t base = elements.size();
    auto fail = [&] {
        elements.resize(base);
        return JsonValue();
    };
    p = skipBlanks(p, end) + 1;  // [
    while (true) {
        p = skipBlanks(p, end);
        if (p >= end) return fail();
        const char16_t c = *p;
        if (c == u',') {
            ++p;
            continue;
        }
        if (c == u']') {
            ++p;
            JsonArray list(std::make_move_iterator(elements.begin() + static_cast<std::ptrdiff_t>(base)),
                           std::make_move_iterator(elements.end()));
            elements.resize(base);
            return JsonValue(std::move(list));
        }
        if (!item(p, depth + 1,
                  [&](auto&& made) { elements.emplace_back(std::forward<decltype(made)>(made)); }))
            return fail();
    }
}

bool MyJson::Reader::string(const char16_t*& p, std::u16string& s) {
    p = skipBlanks(p, end);
    if (p >= end) return false;
    ++p;  // the opening quote, or whatever character started the member
    if (p >= end) return false;
    while (true) {
        const char16_t* start = p;
        p = findQuoteOrBackslash(p, end);
        s.append(start, static_cast<size_t>(p - start));
        if (p >= end) return false;
        char16_t c = *p++;
        if (c == u'"') return true;
        if (p >= end) return false;  // a backslash as the last character
        c = *p++;
        switch (c) {
            case u'"':
                s.push_back(u'"');
                break;
            case u'\\':
                s.push_back(u'\\');
                break;
            case u'/':
                s.push_back(u'/');
                break;
            case u'b':
                s.push_back(u'\b');
                break;
            case u'f':
                s.push_back(u'\f');
                break;
            case u'n':
                s.push_back(u'\n');
                break;
            case u'r':
                s.push_back(u'\r');
                break;
            case u't':
                s.push_back(u'\t');
                break;
            case u'u': {
                if (end - p < 4) return false;
                // The escape names one 16-bit unit; a surrogate pair arrives as two escapes and so
                // assembles itself. Reading the unit (rather than keeping the four digits) is what lets
                // the writer's own \u output read back as the text it came from.
                int unit = 0;
                for (int k = 0; k < 4; ++k) {
                    int h = hexValue(p[k]);
                    if (h < 0) return false;
                    unit = unit * 16 + h;
                }
                s.push_back(static_cast<char16_t>(unit));
                p += 4;
                break;
            }
            default:
                break;  // an unknown escape is dropped with its backslash
        }
    }
}

double MyJson::Reader::number(const char16_t*& p) {
    p = skipBlanks(p, end);
    double value;
    // The run is every number character from here on: what the syntax read must be all of it.
    const char16_t* read = fastNumber(p, end, value);
    if (read && (read == end || !isNumberChar(*read))) {
        p = read;
        return value;
    }
    const char16_t* last = p;
    while (last < end && isNumberChar(*last)) ++last;
    value = toDouble(Chars(p, static_cast<size_t>(last - p)));
    p = last;
    return value;
}

JsonValue MyJson::parseValue(Chars json, int& index, bool& success, int depth) {
    Reader reader{json.data(), json.data() + json.size()};
    const char16_t* p = reader.begin + index;
    JsonValue value = reader.value(p, success, depth);
    index = reader.at(p);
    return value;
}

JsonValue MyJson::parseObject(Chars json, int& index, int depth) {
    Reader reader{json.data(), json.data() + json.size()};
    const char16_t* p = reader.begin + index;
    JsonValue value = reader.object(p, depth);
    index = reader.at(p);
    return value;
}

JsonValue MyJson::parseArray(Chars json, int& index, int depth) {
    Reader reader{json.data(), json.data() + json.size()};
    const char16_t* p = reader.begin + index;
    JsonValue value = reader.array(p, depth);
    index = reader.at(p);
    return value;
}

std::optional<std::u16string> MyJson::parseString(Chars json, int& index) {
    Reader reader{json.data(), json.data() + json.size()};
    const char16_t* p = reader.begin + index;
    std::u16string s;
    const bool read = reader.string(p, s);
    index = reader.at(p);
    if (!read) return std::nullopt;
    return s;
}

JsonValue MyJson::decodeStored() {
    Chars json = *lastDecode;
    Reader reader{json.data(), json.data() + json.size()};
    const char16_t* p = reader.begin;
    bool success = true;
    JsonValue value;
    // A decode that raised (a number the parser rejects) may have left its containers' parts behind.
    elementStack().clear();
    memberStack().clear();
    try {
        value = reader.value(p, success, 0);
    } catch (const DepthExceeded&) {
        // Too deep to descend: malformed structure, which is not a flagged failure.
        lastErrorIndex = -1;
        return {};
    }
    lastErrorIndex = success ? -1 : reader.at(p);
    return value;
}

int MyJson::getLastIndexOfNumber(Chars json, int index) {
    int last = index;
    while (last < length(json) && isNumberChar(json[last])) ++last;
    return last - 1;
}

double MyJson::parseNumber(Chars json, int& index) {
    Reader reader{json.data(), json.data() + json.size()};
    const char16_t* p = reader.begin + index;
    const double value = reader.number(p);
    index = reader.at(p);
    return value;
}

// ---------------------------------------------------------------------------------------------------------
// Writer

std::optional<std::u16string> MyJson::jsonEncode(const JsonValue& json) {
    // Each thread writes into a builder of its own that keeps its room from one text to the next, so that a
    // large text does not grow a buffer step by step every time; the text handed out is one exact copy.
    thread_local std::u16string builder;
    builder.clear();
    if (builder.capacity() < BUILDER_CAPACITY) builder.reserve(BUILDER_CAPACITY);
    if (!serializeValue(json, builder, 0)) return std::nullopt;
    return std::u16string(builder);
}

std::optional<std::string> MyJson::jsonEncodeUtf8(const JsonValue& json) {
    auto text = jsonEncode(json);
    if (!text) return std::nullopt;
    // The writer escapes every unit outside 32..126, so its output is ASCII.
    return std::string(text->begin(), text->end());
}

bool MyJson::serializeValue(const JsonValue& value, std::u16string& builder, int depth) {
    switch (value.kind()) {
        case JsonValue::Kind::Absent:
            builder += u"null";
            return true;
        case JsonValue::Kind::Text:
            serializeString(*value.getIf<std::u16string>(), builder);
            return true;
        case JsonValue::Kind::Map:
            return serializeObject(*value.getIf<JsonObject>(), builder, depth);
        case JsonValue::Kind::List:
            return serializeArray(*value.getIf<JsonArray>(), builder, depth);
        case JsonValue::Kind::Boolean:
            builder += *value.getIf<bool>() ? u"true" : u"false";
            return true;
        case JsonValue::Kind::Number: {
            double d = *value.getIf<double>();
            // NaN and the infinities have no JSON form; writing their names would give text that no
            // reader (this one included) takes back.
            if (!std::isfinite(d)) return false;
            serializeNumber(d, builder);
            return true;
        }
        case JsonValue::Kind::Other:
            return serializeOther(*value.getIf<std::any>(), builder, depth);
    }
    return false;
}

bool MyJson::serializeObjectOrArray(const JsonValue& value, std::u16string& builder) {
    if (const auto* map = value.getIf<JsonObject>()) return serializeObject(*map, builder);
    if (const auto* list = value.getIf<JsonArray>()) return serializeArray(*list, builder);
    return false;
}

bool MyJson::serializeObject(const JsonObject& map, std::u16string& builder, int depth) {
    if (depth >= MAX_DEPTH) return false;
    builder.push_back(u'{');
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) builder += u", ";
        serializeString(key, builder);
        builder.push_back(u':');
        if (!serializeValue(value, builder, depth + 1)) return false;
        first = false;
    }
    builder.push_back(u'}');
    return true;
}

template <class Dictionary>
bool MyJson::serializeDictionary(const Dictionary& dictionary, std::u16string& builder) {
    builder.push_back(u'{');
    bool first = true;
    for (const auto& [key, value] : dictionary) {
        if (!first) builder += u", ";
        serializeString(JsonValue(key).template as<std::u16string>(), builder);
        builder.push_back(u':');
        serializeString(JsonValue(value).template as<std::u16string>(), builder);
        first = false;
    }
    builder.push_back(u'}');
    return true;
}

bool MyJson::serializeArray(std::span<const JsonValue> list, std::u16string& builder, int depth) {
    if (depth >= MAX_DEPTH) return false;
    builder.push_back(u'[');
    bool first = true;
    for (const JsonValue& value : list) {
        if (!first) builder += u", ";
        if (!serializeValue(value, builder, depth + 1)) return false;
        first = false;
    }
    builder.push_back(u']');
    return true;
}

namespace {
template <class T>
const T* anyAs(const std::any& a) {
    return std::any_cast<T>(&a);
}

template <class... Ts>
struct TypeList {};

// Copies a native array of one of the element types into a list of values.
template <class... Ts>
std::optional<JsonArray> nativeArray(const std::any& a, TypeList<Ts...>) {
    std::optional<JsonArray> out;
    auto tryOne = [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (out) return;
        if (const auto* v = anyAs<std::vector<T>>(a)) {
            out.emplace();
            out->reserve(v->size());
            for (const auto& item : *v) {
                if constexpr (std::is_same_v<T, std::any>)
                    out->push_back(JsonValue::other(item));
                else if constexpr (std::is_same_v<T, bool>)
                    out->emplace_back(static_cast<bool>(item));  // a vector<bool> gives proxies
                else
                    out->emplace_back(item);
            }
        }
    };
    (tryOne(std::type_identity<Ts>{}), ...);
    return out;
}

template <class... Ts>
std::optional<double> anyNumber(const std::any& a, TypeList<Ts...>) {
    std::optional<double> out;
    ((out ? void() : (anyAs<Ts>(a) ? void(out = static_cast<double>(*anyAs<Ts>(a))) : void())), ...);
    return out;
}

using NativeElements = TypeList<std::any, JsonValue, bool, int, long, long long, unsigned, unsigned long,
                                unsigned long long, float, double, std::string, std::u16string>;
using Numbers = TypeList<signed char, unsigned char, short, unsigned short, int, unsigned, long,
                         unsigned long, long long, unsigned long long, float, double>;
}  // namespace

// A value held as std::any: the kinds of the writer in its order, then failure.
bool MyJson::serializeOther(const std::any& a, std::u16string& builder, int depth) {
    if (!a.has_value() || anyAs<std::nullptr_t>(a) || anyAs<std::nullopt_t>(a) || anyAs<std::monostate>(a)) {
        builder += u"null";
        return true;
    }
    if (auto list = nativeArray(a, NativeElements{})) return serializeArray(*list, builder, depth);
    if (const auto* s = anyAs<std::u16string>(a)) return serializeString(*s, builder), true;
    if (const auto* s = anyAs<std::string>(a))
        return serializeString(TextEncoding::utf8ToUtf16(*s), builder), true;
    if (const auto* s = anyAs<const char*>(a))
        return serializeString(TextEncoding::utf8ToUtf16(*s), builder), true;
    if (const auto* s = anyAs<const char16_t*>(a)) return serializeString(*s, builder), true;
    if (const auto* c = anyAs<char16_t>(a)) return serializeString(std::u16string_view(c, 1), builder), true;
    if (const auto* c = anyAs<char>(a))
        return serializeString(JsonValue(*c).as<std::u16string>(), builder), true;
    if (const auto* c = anyAs<char32_t>(a))
        return serializeString(JsonValue(*c).as<std::u16string>(), builder), true;
    if (const auto* map = anyAs<JsonObject>(a)) return serializeObject(*map, builder, depth);
    if (const auto* d = anyAs<std::map<std::u16string, std::u16string>>(a))
        return serializeDictionary(*d, builder);
    if (const auto* d = anyAs<std::unordered_map<std::u16string, std::u16string>>(a))
        return serializeDictionary(*d, builder);
    if (const auto* d = anyAs<std::map<std::string, std::string>>(a)) return serializeDictionary(*d, builder);
    if (const auto* d = anyAs<std::unordered_map<std::string, std::string>>(a))
        return serializeDictionary(*d, builder);
    if (const auto* b = anyAs<bool>(a)) return builder += *b ? u"true" : u"false", true;
    if (auto d = anyNumber(a, Numbers{})) return serializeValue(JsonValue(*d), builder, depth);
    if (const auto* v = anyAs<JsonValue>(a)) return serializeValue(*v, builder, depth);
    return false;
}

void MyJson::serializeString(std::u16string_view text, std::u16string& builder) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    builder.push_back(u'"');
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t start = i;
        while (i < n && text[i] >= 32 && text[i] <= 126 && text[i] != u'"' && text[i] != u'\\') ++i;
        builder.append(text.data() + start, i - start);
        if (i >= n) break;
        char16_t c = text[i++];
        switch (c) {
            case u'\b':
                builder += u"\\b";
                break;
            case u'\t':
                builder += u"\\t";
                break;
            case u'\n':
                builder += u"\\n";
                break;
            case u'\f':
                builder += u"\\f";
                break;
            case u'\r':
                builder += u"\\r";
                break;
            case u'"':
                builder += u"\\\"";
                break;
            case u'\\':
                builder += u"\\\\";
                break;
            default: {
                char16_t esc[6] = {
                    u'\\',       u'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15],
                    kHex[c & 15]};
                builder.append(esc, 6);
            }
        }
    }
    builder.push_back(u'"');
}

namespace {

// printf's %.15g (what to_chars gives with 15 significant digits), with E for the exponent. Numbers that it
// writes without an exponent (1e-4 <= |x| < 1e15) are done here, the common case: the 15 digits are the
// number scaled by a power of ten in long double (64-bit mantissa), whose error is far below the distance to
// a rounding boundary unless the number lies within a hair of one; then, and for every other number, the
// library's exact conversion decides.
size_t exactFormat(double number, char* out) {
    auto r = std::to_chars(out, out + 40, number, std::chars_format::general, 15);
    for (char* c = out; c < r.ptr; ++c)
        if (*c == 'e') *c = 'E';
    return static_cast<size_t>(r.ptr - out);
}

size_t formatNumber(double number, char* out) {
    static constexpr long double kPow10[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                             1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                             1e14L, 1e15L, 1e16L, 1e17L, 1e18L};
    if constexpr (std::numeric_limits<long double>::digits < 64) return exactFormat(number, out);
    const double a = std::fabs(number);
    // Outside this range %.15g writes an exponent (or the number is zero): the library does those.
    if (!(a >= 1e-4 && a < 1e15)) return exactFormat(number, out);
    // A whole number (an id, a count) is its digits: below 10^15 it has at most 15 of them.
    if (a >= 1 && static_cast<double>(static_cast<int64_t>(a)) == a) {
        char* o = out;
        *o = '-';
        o += number < 0;
        return static_cast<size_t>(std::to_chars(o, o + 20, static_cast<uint64_t>(a)).ptr - out);
    }
    // The decimal exponent of the leading digit, from the binary one: exact or one too small.
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int e2 = static_cast<int>(bits >> 52) - 1022;  // a = m * 2^e2 with m in [0.5, 1)
    int exp10 = ((e2 - 1) * 78913) >> 18;                // floor((e2 - 1) * log10(2)) for the exponents here
    if (exp10 < -4) exp10 = -4;
    // The 15 significant digits, scaled to an integer in long double (64-bit mantissa: the product is off by
    // far less than the distance to a rounding boundary, unless it lies within a hair of one).
    long double y = static_cast<long double>(a) * kPow10[14 - exp10];
    if (y >= 1e15L) {
        if (++exp10 >= 15) return exactFormat(number, out);
        y = static_cast<long double>(a) * kPow10[14 - exp10];
    }
    uint64_t q = static_cast<uint64_t>(y);
    const double frac = static_cast<double>(y - static_cast<long double>(q));
    if (frac > 0.499 && frac < 0.501) return exactFormat(number, out);
    if (frac > 0.5) ++q;
    if (q >= 1000000000000000ull) {  // 999...9.5 rounded up
        q /= 10;
        if (++exp10 >= 15) return exactFormat(number, out);
    }
    if (q < 100000000000000ull) return exactFormat(number, out);  // cannot happen; be safe
    // Two halves of 7 and 8 digits, two digits at a time.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[16];
    uint32_t hi = static_cast<uint32_t>(q / 100000000), lo = static_cast<uint32_t>(q % 100000000);
    for (int i = 13; i >= 7; i -= 2) {
        std::memcpy(digits + i, kPairs + 2 * (lo % 100), 2);
        lo /= 100;
    }
    for (int i = 5; i >= 1; i -= 2) {
        std::memcpy(digits + i, kPairs + 2 * (hi % 100), 2);
        hi /= 100;
    }
    digits[0] = static_cast<char>('0' + hi);
    int count = 15;
    while (count > 1 && digits[count - 1] == '0') --count;
    char* o = out;
    *o = '-';
    o += number < 0;
    if (exp10 < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = -1; i > exp10; --i) *o++ = '0';
        std::memcpy(o, digits, count);
        o += count;
    } else if (count > exp10 + 1) {
        std::memcpy(o, digits, exp10 + 1);
        o += exp10 + 1;
        *o++ = '.';
        std::memcpy(o, digits + exp10 + 1, count - exp10 - 1);
        o += count - exp10 - 1;
    } else {
        std::memcpy(o, digits, count);
        o += count;
        for (int i = count; i <= exp10; ++i) *o++ = '0';
    }
    return static_cast<size_t>(o - out);
}

}  // namespace

void MyJson::serializeNumber(double number, std::u16string& builder) {
    // General format with 15 significant digits, exponent as E+XX, full stop whatever the locale.
    char text[48];
    const size_t n = formatNumber(number, text);
    const size_t at = builder.size();
    builder.resize(at + n);
    for (size_t i = 0; i < n; ++i) builder[at + i] = static_cast<char16_t>(text[i]);
}
