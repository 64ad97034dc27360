#pragma once
// A fingerprint of a run's state, for telling whether two runs (a recorded one and its replay, a Release and
// a sanitizer build) went exactly the same way: 64-bit FNV-1a over the bytes of what is added.
#include <cstdint>
#include <string_view>

namespace engine {

class StateHash {
  public:
    void add(const void* data, size_t size);
    void add(std::string_view text);
    void add(float v) { add(&v, sizeof v); }
    void add(double v) { add(&v, sizeof v); }
    void add(int64_t v) { add(&v, sizeof v); }
    void add(bool v) { add(int64_t{v}); }
    uint64_t value() const { return h_; }

  private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// The loaded scenes, in scene order, depth first: each object's name, tag, layer, own activity and world
// pose, its components' types and enabled flags; then the frame count and the game time.
uint64_t sceneStateHash();

}  // namespace engine
