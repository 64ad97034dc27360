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
// Renderers: there may be thousands. Each keeps its world box here, beside the others, so that culling walks
// one flat array; the box is refreshed only when the renderer's transform moved (dirty) or some mesh's
// bounds changed. The records stay in the order the renderers were enabled, so neighbours in the table
// are mostly neighbours in the world (a path's tiles are laid one after the other), and they go in blocks
// whose boxes hold their records' boxes: culling passes over a block out of view with one test. A
// renderer that goes away leaves a gap; the gaps are closed up, in order, once they are many.
struct RendererRecord {
    Bounds bounds;
    MeshRenderer* renderer = nullptr;  // nullptr: a gap
    bool dirty = true;
    bool hasMesh = false;
};
struct RendererBlock {
    Bounds bounds;      // of the records with a mesh
    int meshCount = 0;  // records with a mesh
    bool dirty = true;
};
struct RendererTable {
    static constexpr size_t kBlock = 64;
    std::vector<RendererRecord> records;
    std::vector<RendererBlock> blocks;
    size_t gaps = 0;

    int add(MeshRenderer* r) {
        records.push_back({{}, r, true, false});
        if (blocks.size() * kBlock < records.size()) blocks.emplace_back();
        blocks.back().dirty = true;
        return static_cast<int>(records.size() - 1);
    }
    void remove(int index) {
        records[static_cast<size_t>(index)] = {};
        markDirty(index);
        ++gaps;
    }
    void markDirty(int index) {
        records[static_cast<size_t>(index)].dirty = true;
        blocks[static_cast<size_t>(index) / kBlock].dirty = true;
    }
    void markAllDirty() {
        for (auto& r : records) r.dirty = true;
        for (auto& b : blocks) b.dirty = true;
    }
    bool wantsCompacting() const { return gaps > kBlock && gaps * 4 > records.size(); }
};
RendererTable& renderers();
uint64_t nextEnableOrder();
// Number of the last frame drawn (renderers drawn in it count as visible).
long& lastFrame();
// Renderers whose objects were last told they became visible (MeshRenderer::shown_ set), and those enabled
// since the last frame (fresh_ set), whose objects are told either way after their first frame; a renderer
// that goes away takes itself off.
std::vector<MeshRenderer*>& shownRenderers();
std::vector<MeshRenderer*>& freshRenderers();
// Whether a render system is there to tell objects what is in view (renderers are tracked only then).
bool& visibilityTracked();

}  // namespace render_registry
}  // namespace engine
