// The vector-text parsers on arbitrary text: a value or std::out_of_range, nothing else.
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "util/ToolUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)ToolUtils::ParsePositionString(text);
    } catch (const std::out_of_range&) {
    }
    try {
        (void)ToolUtils::ParseVector2String(text);
    } catch (const std::out_of_range&) {
    }
    try {
        (void)ToolUtils::ParseVector3String(text);
    } catch (const std::out_of_range&) {
    }
    return 0;
}
