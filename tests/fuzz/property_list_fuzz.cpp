// Property lists, XML or binary, from arbitrary bytes: a value, nothing (blank input) or the reader's own
// error, and nothing else.
#include <cstdint>
#include <span>

#include "engine/services/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)engine::PropertyList::parse(std::span<const uint8_t>(data, size));
    } catch (const engine::PropertyListError&) {
    }
    return 0;
}
