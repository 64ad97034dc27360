#pragma once
// The engine's random generator. Seedable for deterministic runs; a test can script the next draws.
#include <cstdint>
#include <deque>
#include <random>

namespace engine {

class Random {
  public:
    explicit Random(uint64_t seed = 0x5eed) { setSeed(seed); }
    void setSeed(uint64_t seed);
    uint64_t seed() const { return seed_; }

    // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int range(int minInclusive, int maxExclusive);
    // Float in [minInclusive, maxInclusive].
    float range(float minInclusive, float maxInclusive);
    // Float in [0, 1].
    float value();

    // The next integer draws return these values, in order, before the generator is used again.
    // A scripted value outside the range that is asked for is a test error and throws.
    void script(std::initializer_list<int> values) { scripted_.insert(scripted_.end(), values); }
    void clearScript() { scripted_.clear(); }
    size_t scriptedLeft() const { return scripted_.size(); }

  private:
    uint64_t seed_ = 0;
    std::mt19937_64 gen_;
    std::deque<int> scripted_;
};

}  // namespace engine
