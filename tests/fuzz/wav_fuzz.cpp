// WAV bytes into a clip: a clip in the mixer's format, or nullptr with a log line.
#include <cstdint>
#include <cstdlib>

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto clip = engine::AudioClip::loadFromMemory("fuzz", data, size);
    if (clip && clip->length() < 0) std::abort();
    return 0;
}
