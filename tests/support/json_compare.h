#pragma once
// Comparing a JSON value with what its encoding decodes back to: the writer keeps numbers at 15 significant
// digits, so the first value's numbers are taken at that precision.
#include <charconv>
#include <string_view>

#include "util/MyJson.h"

namespace testing_support {

// A number as the writer keeps it: 15 significant digits.
inline double atWriterPrecision(double d) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    return back;
}

// Equality with the first value's numbers taken at the writer's precision.
inline bool sameAtWriterPrecision(const JsonValue& original, const JsonValue& reread) {
    if (original.kind() != reread.kind()) return false;
    switch (original.kind()) {
        case JsonValue::Kind::Number:
            return atWriterPrecision(original.as<double>()) == reread.as<double>();
        case JsonValue::Kind::List: {
            const auto& a = original.as<JsonArray>();
            const auto& b = reread.as<JsonArray>();
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!sameAtWriterPrecision(a[i], b[i])) return false;
            return true;
        }
        case JsonValue::Kind::Map: {
            const auto& a = original.as<JsonObject>();
            const auto& b = reread.as<JsonObject>();
            if (a.size() != b.size()) return false;
            for (const auto& [k, v] : a) {
                const JsonValue* o = b.find(std::u16string_view(k));
                if (!o || !sameAtWriterPrecision(v, *o)) return false;
            }
            return true;
        }
        default:
            return original == reread;
    }
}

}  // namespace testing_support
