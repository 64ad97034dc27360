#pragma once
// The components that the render system walks each frame, kept in lists while they are active and
// enabled. Internal to engine/render.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine {

class Camera;
class Light;
class MeshRenderer;
class ParticleSystem;

namespace render_registry {

// In the order of enabling (cameras and lights depend on it).
template <class T>
struct OrderedList {
    std::vector<T*> items;
    void add(T* t) { items.push_back(t); }
    void remove(T* t) { items.erase(std::remove(items.begin(), items.end(), t), items.end()); }
};

OrderedList<Camera>& cameras();
OrderedList<Light>& lights();
OrderedList<ParticleSystem>& particleSystems();
// Renderers: order does not matter and there may be thousands, so removal swaps with the last entry.
std::vector<MeshRenderer*>& renderers();
uint64_t nextEnableOrder();

}  // namespace render_registry
}  // namespace engine
