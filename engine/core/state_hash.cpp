/*
 * Folds the loaded scenes into one 64-bit number. Every add overload ends in the byte loop over
 * h_, so the order of the calls and the width of each value both shape the result.
 */
#include "engine/core/state_hash.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"

namespace engine {

void StateHash::add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        // Xor before multiply is FNV-1a's order; the product wraps modulo 2^64, as unsigned
        // arithmetic defines.
        h_ ^= p[i];
        h_ *= 0x100000001b3ull;
    }
}

void StateHash::add(std::string_view text) {
    add(static_cast<int64_t>(text.size()));  // so that "ab"+"c" and "a"+"bc" differ
    add(text.data(), text.size());
}

uint64_t sceneStateHash() {
    StateHash h;
    forEachSceneObject([&](SceneObject& o) {
        h.add(o.name());
        h.add(o.tag());
        h.add(int64_t{o.layer()});
        h.add(o.activeSelf());
        Vector3 p = o.transform().position();
        Quaternion q = o.transform().rotation();
        for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) h.add(v);
        for (const auto& c : o.components()) {
            // A dead component still in the list adds nothing, not even a placeholder.
            if (!c->alive()) continue;
            h.add(std::string_view(c->typeName()));
            h.add(c->enabled());
        }
    });
    TimeState& t = Engine::get().time();
    h.add(static_cast<int64_t>(t.frameCount));
    h.add(t.time);
    return h.value();
}

}  // namespace engine
