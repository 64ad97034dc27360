#pragma once
// The components that the render system walks each frame, kept in lists while they are active and
// enabled. The lists belong to the engine the components live in (Engine::state), so they are there
// before a render system starts and go with their engine. Internal to engine/render.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/registry.h"

namespace engine {

class Camera;
class Light;
class MeshRenderer;
class ParticleSystem;
class SkinnedMeshRenderer;

namespace render_registry {

// Renderers: there may be thousands. Each keeps its world box here, beside the others, so that culling walks
// one flat array; the box is refreshed only when the renderer's transform moved (dirty) or some mesh's
// bounds changed. The records stay in the order the renderers were enabled, so neighbours in the table
// are mostly neighbours in the world (content is usually laid out piece by piece), and they go in blocks
// whose boxes hold their records' boxes, and the blocks in groups whose boxes hold theirs: culling passes
// over a group or a block out of view with one test, so a long run of renderers out of view costs a test per
// group. A
// renderer that goes away leaves a gap; the gaps are closed up, in order, once they are many.
//
// A record that moves only grows its block's box (and the block's group's): one that bobs in place costs one
// box of its own and one merge, not its block's 16. A block is measured again from its records once it has
// grown that many times, or lost or gained a record, so a box never stays much too large for long.
struct RendererRecord {
    Bounds bounds;
    MeshRenderer* renderer = nullptr;  // nullptr: a gap
    bool dirty = true;
    bool hasMesh = false;
};
struct RendererBlock {
    Bounds bounds;          // of the records (or blocks) with a mesh
    int meshCount = 0;      // records with a mesh
    bool dirty = true;      // something inside has changed
    bool remeasure = true;  // to be measured again from all it holds, not only grown
    int grown = 0;          // times grown since it was last measured
};
struct RendererTable {
    static constexpr size_t kBlock = 16;
    std::vector<RendererRecord> records;
    std::vector<RendererBlock> blocks;
    std::vector<RendererBlock> groups;  // of kBlock blocks each
    size_t gaps = 0;

    int add(MeshRenderer* r) {
        records.push_back({{}, r, true, false});
        if (blocks.size() * kBlock < records.size()) blocks.emplace_back();
        if (groups.size() * kBlock < blocks.size()) groups.emplace_back();
        const int index = static_cast<int>(records.size() - 1);
        markChanged(index);
        return index;
    }
    void remove(int index) {
        records[static_cast<size_t>(index)] = {};
        markChanged(index);
        ++gaps;
    }
    // The renderer's box has changed (it moved, or its mesh did).
    void markDirty(int index) {
        records[static_cast<size_t>(index)].dirty = true;
        blocks[static_cast<size_t>(index) / kBlock].dirty = true;
        groups[static_cast<size_t>(index) / (kBlock * kBlock)].dirty = true;
    }
    // A record came, went or may have gained or lost its mesh: the counts change too.
    void markChanged(int index) {
        markDirty(index);
        blocks[static_cast<size_t>(index) / kBlock].remeasure = true;
        groups[static_cast<size_t>(index) / (kBlock * kBlock)].remeasure = true;
    }
    void markAllDirty() {
        for (auto& r : records) r.dirty = true;
        for (auto* level : {&blocks, &groups})
            for (auto& b : *level) b.dirty = b.remeasure = true;
    }
    bool wantsCompacting() const { return gaps > kBlock && gaps * 4 > records.size(); }
};

// One engine's lists.
struct Lists {
    // In the order of enabling (cameras and lights depend on it).
    Registry<Camera> cameras;
    Registry<Light> lights;
    Registry<ParticleSystem> particleSystems;
    Registry<SkinnedMeshRenderer> skinnedRenderers;
    RendererTable renderers;
    uint64_t enableOrder = 0;
    // Number of the last frame drawn (renderers drawn in it count as visible).
    long lastFrame = -1;
    // Renderers whose objects were last told they became visible (MeshRenderer::shown_ set), and those
    // enabled since the last frame (fresh_ set), whose objects are told either way after their first frame;
    // a renderer that goes away takes itself off.
    std::vector<MeshRenderer*> shownRenderers;
    std::vector<MeshRenderer*> freshRenderers;
    // Whether a render system is there to tell objects what is in view (renderers are tracked only then).
    bool visibilityTracked = false;
};

// The running engine's lists; nullptr when no engine runs.
Lists* current();
// The running engine's lists; throw std::logic_error when no engine runs.
Registry<Camera>& cameras();
Registry<Light>& lights();
Registry<ParticleSystem>& particleSystems();
uint64_t nextEnableOrder();
// The first active camera tagged as the main camera, in the order of enabling; nullptr if none (or no
// engine runs).
Camera* mainCamera();

}  // namespace render_registry
}  // namespace engine
