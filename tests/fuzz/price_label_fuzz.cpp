// The price of a ball button from its label text: false, or a price whose digits stand in the label
// after its first 'X'.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/gameScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string label(reinterpret_cast<const char*>(data), size);
    int32_t price = -12345;
    if (gameScript::parsePrice(label, price)) {
        size_t x = label.find('X');
        std::string digits = std::to_string(price < 0 ? -int64_t(price) : int64_t(price));
        if (x == std::string::npos || label.find(digits, x) == std::string::npos) std::abort();
    } else if (price != -12345) {
        std::abort();  // a failed parse leaves the price alone
    }
    return 0;
}
