// Decodes arbitrary bytes, as UTF-8 and as 16-bit units. Whatever decodes to a value must encode, and the
// encoded text must decode to the same value (numbers at the writer's 15 digits).
#include <cstdlib>
#include <stdexcept>

#include "tests/support/json_compare.h"
#include "util/MyJson.h"

namespace {

template <class Text>
void decodeAndRoundTrip(Text text) {
    JsonValue value;
    try {
        value = MyJson::jsonDecode(text);
    } catch (const std::invalid_argument&) {
        return;
    }
    (void)MyJson::getLastErrorSnippet();
    if (value.isAbsent()) return;
    auto encoded = MyJson::jsonEncode(value);
    if (!encoded) std::abort();
    JsonValue again = MyJson::jsonDecode(std::u16string_view(*encoded));
    if (!MyJson::lastDecodeSuccessful() || !testing_support::sameAtWriterPrecision(value, again))
        std::abort();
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
