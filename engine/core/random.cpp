#include "engine/core/random.h"

#include <stdexcept>
#include <string>

namespace engine {

void Random::setSeed(uint64_t seed) {
    seed_ = seed;
    gen_.seed(seed);
}

int Random::range(int minInclusive, int maxExclusive) {
    if (!scripted_.empty()) {
        int v = scripted_.front();
        scripted_.pop_front();
        if (maxExclusive > minInclusive && (v < minInclusive || v >= maxExclusive))
            throw std::out_of_range("scripted draw " + std::to_string(v) + " is outside [" +
                                    std::to_string(minInclusive) + ", " + std::to_string(maxExclusive) + ")");
        return v;
    }
    if (maxExclusive <= minInclusive) return minInclusive;
    // Plain modulo reduction of a 64-bit draw: the bias is far below anything a game can notice, and
    // the sequence is the same with every standard library (unlike the std distributions).
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(minInclusive + static_cast<int64_t>(gen_() % span));
}

float Random::value() {
    return static_cast<float>(gen_() >> 40) / static_cast<float>((1ull << 24) - 1);
}

float Random::range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace engine
