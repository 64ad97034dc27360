#pragma once
// The components that the render system walks each frame, kept in lists while they are active and
// enabled. Internal to engine/render.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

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
// Each keeps its world box here, beside the others, so that culling walks one flat array; the box is
// refreshed only when the renderer's transform moved (dirty) or some mesh's bounds changed.
struct RendererRecord {
    Bounds bounds;
    MeshRenderer* renderer = nullptr;
    bool dirty = true;
    bool hasMesh = false;
};
std::vector<RendererRecord>& renderers();
uint64_t nextEnableOrder();
// Number of the last frame drawn (renderers drawn in it count as visible).
long& lastFrame();
// Renderers whose objects were last told they became visible (MeshRenderer::shown_ set), and those enabled
// since the last frame (fresh_ set), whose objects are told either way after their first frame; a renderer
// that goes away takes itself off.
std::vector<MeshRenderer*>& shownRenderers();
std::vector<MeshRenderer*>& freshRenderers();

}  // namespace render_registry
}  // namespace engine
