// PNG and JPEG bytes into a texture: a texture of the decoded size, or false with a log line.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/core/log.h"
#include "engine/render/texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Texture2D texture(1, 1);
    if (texture.loadImage(std::span<const uint8_t>(data, size)) &&
        texture.rawData().size() != static_cast<size_t>(texture.width()) * texture.height() * 4)
        std::abort();
    return 0;
}
