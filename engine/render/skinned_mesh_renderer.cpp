/*
 * Bends a mesh by weighted bones on the CPU side: it holds the mesh, weights, bones and bind
 * poses, and turns them into matrices, world vertices and boxes. Bones and poses are parallel
 * arrays, paired by index and replaced together. The matrices feed the vertex calculation, which
 * in turn feeds the fitting of the local box; the world box is derived from that local box alone,
 * so it follows the root but not later bending. Enabling and disabling keep the renderer in the
 * running engine's list.
 */
#include "engine/render/skinned_mesh_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

#include "registry.h"

namespace engine {

SkinnedMeshRenderer::SkinnedMeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material)
    : mesh_(std::move(mesh)), shared_(std::move(material)) {}

// The copy takes the original's own material, if there is one, as its shared material, so it looks
// the same until its first material() call clones it. List membership, revision and device data
// are not copied: the copy starts unlisted, at revision 1.
SkinnedMeshRenderer::SkinnedMeshRenderer(const SkinnedMeshRenderer& o)
    : Component(o),
      mesh_(o.mesh_),
      shared_(o.own_ ? o.own_ : o.shared_),
      weights_(o.weights_),
      bones_(o.bones_),
      bindPoses_(o.bindPoses_),
      root_(o.root_),
      localBounds_(o.localBounds_) {}

SkinnedMeshRenderer::~SkinnedMeshRenderer() {
    // Does nothing if the renderer was already disabled, since listed_ is then false.
    onDisable();
}

const std::vector<SkinnedMeshRenderer*>& SkinnedMeshRenderer::all() {
    // Gives the returned reference something lasting to point at when no engine runs.
    static const std::vector<SkinnedMeshRenderer*> none;
    render_registry::Lists* lists = render_registry::current();
    return lists ? lists->skinnedRenderers.items() : none;
}

void SkinnedMeshRenderer::onEnable() {
    render_registry::Lists* lists = render_registry::current();
    if (listed_ || !lists) return;
    lists->skinnedRenderers.add(this);
    listed_ = true;
}

void SkinnedMeshRenderer::onDisable() {
    if (!listed_) return;
    // The lists went with the engine if it stopped first.
    if (render_registry::Lists* lists = render_registry::current()) lists->skinnedRenderers.remove(this);
    listed_ = false;
}

void SkinnedMeshRenderer::remapReferences(const ObjectMap& map) {
    // Only the references change; each bone keeps its index, so bind poses and weight indices
    // still match.
    for (auto& b : bones_) b.remap(map);
    root_.remap(map);
}

Mesh* SkinnedMeshRenderer::sharedMesh() const {
    return mesh_ && !mesh_->isDestroyed() ? mesh_.get() : nullptr;
}

void SkinnedMeshRenderer::setSharedMesh(std::shared_ptr<Mesh> mesh) {
    mesh_ = std::move(mesh);
    ++revision_;
}

void SkinnedMeshRenderer::setBoneWeights(std::vector<BoneWeight> weights) {
    // Every set is checked before any is stored, so a throw leaves the old weights in place.
    // Weights 0.5, 0.3, 0.2, 0 pass; 0.5, 0.4, 0, 0 sum to 0.9 and throw.
    for (const BoneWeight& w : weights) {
        float sum = 0;
        for (float x : w.weight) {
            if (x < 0) throw std::invalid_argument("SkinnedMeshRenderer: a bone weight is negative");
            sum += x;
        }
        if (std::fabs(sum - 1) > 1e-3f)
            throw std::invalid_argument("SkinnedMeshRenderer: bone weights must sum to 1");
    }
    weights_ = std::move(weights);
    ++revision_;
}

void SkinnedMeshRenderer::setBones(std::vector<SceneObject*> bones, std::vector<Matrix4> bindPoses) {
    if (bones.size() > static_cast<size_t>(kMaxBones))
        throw std::invalid_argument("SkinnedMeshRenderer: at most " + std::to_string(kMaxBones) + " bones");
    if (bones.size() != bindPoses.size())
        throw std::invalid_argument("SkinnedMeshRenderer: one bind pose per bone");
    // Built aside so that a missing bone throws before the current bones and poses are touched.
    std::vector<Ref<SceneObject>> refs;
    for (SceneObject* b : bones) {
        if (!b) throw std::invalid_argument("SkinnedMeshRenderer: a bone is none");
        refs.emplace_back(b);
    }
    bones_ = std::move(refs);
    bindPoses_ = std::move(bindPoses);
}

void SkinnedMeshRenderer::bind(std::vector<SceneObject*> bones, SceneObject* rootBone) {
    std::vector<Matrix4> poses;
    for (SceneObject* b : bones) {
        if (!b) throw std::invalid_argument("SkinnedMeshRenderer: a bone is none");
        // With the object at x = 5 and the bone at x = 2, unrotated and unscaled, mesh point 0 is
        // stored as 3 in bone space. When the bone moves to x = 4, the point lands at 7.
        poses.push_back(b->transform().worldToLocal() * transform().localToWorld());
    }
    // Must be read before the bones are moved into setBones().
    SceneObject* root = rootBone ? rootBone : (bones.empty() ? nullptr : bones.front());
    setBones(std::move(bones), std::move(poses));
    root_ = Ref<SceneObject>(root);
}

std::vector<Matrix4> SkinnedMeshRenderer::skinMatrices() const {
    std::vector<Matrix4> out;
    out.reserve(std::max<size_t>(bones_.size(), 1));
    // A destroyed bone still gets an entry, so later bones keep the indices that the weights use.
    for (size_t i = 0; i < bones_.size(); ++i)
        out.push_back(bones_[i] ? bones_[i]->transform().localToWorld() * bindPoses_[i]
                                : transform().localToWorld());
    if (out.empty()) out.push_back(transform().localToWorld());  // no bones: a plain mesh under the object
    return out;
}

std::vector<Vector3> SkinnedMeshRenderer::skinnedVertices() const {
    std::vector<Vector3> out;
    const Mesh* mesh = sharedMesh();
    if (!mesh) return out;
    const std::vector<Matrix4> m = skinMatrices();
    const auto& v = mesh->vertices();
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // Vertices past the end of the weights follow bone 0 fully.
        BoneWeight w = i < weights_.size() ? weights_[i] : BoneWeight{};
        Vector3 p{0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            if (w.weight[k] == 0) continue;
            // Falling back to 0 is valid because skinMatrices() returns at least one matrix.
            const int b = w.index[k] >= 0 && static_cast<size_t>(w.index[k]) < m.size() ? w.index[k] : 0;
            // Weights 0.75 and 0.25 on bones that place the vertex at x = 4 and x = 8 give 3 + 2 =
            // 5.
            p = p + m[b].transformPoint(v[i]) * w.weight[k];
        }
        out.push_back(p);
    }
    return out;
}

void SkinnedMeshRenderer::fitLocalBounds() {
    const std::vector<Vector3> world = skinnedVertices();
    if (world.empty()) {
        localBounds_ = {};
        return;
    }
    const Transform& frame = root_ ? root_->transform() : transform();
    constexpr float kMax = std::numeric_limits<float>::max();
    // Starts inside out, so the first vertex sets both corners.
    Vector3 mn{kMax, kMax, kMax}, mx{-kMax, -kMax, -kMax};
    for (const Vector3& p : world) {
        const Vector3 l = frame.inverseTransformPoint(p);
        mn = {std::min(mn.x, l.x), std::min(mn.y, l.y), std::min(mn.z, l.z)};
        mx = {std::max(mx.x, l.x), std::max(mx.y, l.y), std::max(mx.z, l.z)};
    }
    localBounds_ = Bounds::minMax(mn, mx);
}

Bounds SkinnedMeshRenderer::bounds() const {
    const Transform& frame = root_ ? root_->transform() : transform();
    const Vector3 c = localBounds_.center, e = localBounds_.extents;
    constexpr float kMax = std::numeric_limits<float>::max();
    Vector3 mn{kMax, kMax, kMax}, mx{-kMax, -kMax, -kMax};
    // The bits of i pick the corner's signs: i = 5 is +x, -y, +z. All eight are needed because
    // rotation can make any of them the extreme.
    for (int i = 0; i < 8; ++i) {
        const Vector3 w = frame.transformPoint(
            c + Vector3{(i & 1) ? e.x : -e.x, (i & 2) ? e.y : -e.y, (i & 4) ? e.z : -e.z});
        mn = {std::min(mn.x, w.x), std::min(mn.y, w.y), std::min(mn.z, w.z)};
        mx = {std::max(mx.x, w.x), std::max(mx.y, w.y), std::max(mx.z, w.z)};
    }
    return Bounds::minMax(mn, mx);
}

Material* SkinnedMeshRenderer::material() {
    // Cloned once; later calls return the same material, so changes to it do not reach other users
    // of the shared one.
    if (!own_) own_ = shared_ ? std::make_shared<Material>(*shared_) : Material::create("lit");
    return own_.get();
}

Material* SkinnedMeshRenderer::sharedMaterial() const {
    if (own_) return own_.get();
    return shared_ && !shared_->isDestroyed() ? shared_.get() : nullptr;
}

void SkinnedMeshRenderer::setSharedMaterial(std::shared_ptr<Material> material) {
    shared_ = std::move(material);
    // Without this the renderer's own material would go on hiding the new shared one.
    own_.reset();
}

}  // namespace engine
