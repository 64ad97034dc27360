// Decodes arbitrary bytes, as UTF-8 and as 16-bit units. Whatever decodes to a value must encode, and the
// encoded text must decode to the same value (numbers at the writer's 15 digits).
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "util/MyJson.h"

namespace {

double atWriterPrecision(double d) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    return back;
}

bool same(const JsonValue& a, const JsonValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case JsonValue::Kind::Number:
            return atWriterPrecision(a.as<double>()) == b.as<double>();
        case JsonValue::Kind::List: {
            const auto &x = a.as<JsonArray>(), &y = b.as<JsonArray>();
            if (x.size() != y.size()) return false;
            for (size_t i = 0; i < x.size(); ++i)
                if (!same(x[i], y[i])) return false;
            return true;
        }
        case JsonValue::Kind::Map: {
            const auto &x = a.as<JsonObject>(), &y = b.as<JsonObject>();
            if (x.size() != y.size()) return false;
            for (const auto& [k, v] : x) {
                const JsonValue* o = y.find(std::u16string_view(k));
                if (!o || !same(v, *o)) return false;
            }
            return true;
        }
        default:
            return a == b;
    }
}

template <class Text>
void decodeAndRoundTrip(Text text) {
    JsonValue value;
    try {
        value = MyJson::jsonDecode(text);
    } catch (const std::invalid_argument&) {
        return;
    } catch (const std::out_of_range&) {
        return;
    }
    (void)MyJson::getLastErrorSnippet();
    if (value.isAbsent()) return;
    auto encoded = MyJson::jsonEncode(value);
    if (!encoded) std::abort();
    JsonValue again = MyJson::jsonDecode(std::u16string_view(*encoded));
    if (!MyJson::lastDecodeSuccessful() || !same(value, again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAndRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    decodeAndRoundTrip(std::u16string_view(units));
    return 0;
}
