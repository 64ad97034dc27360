#pragma once
// SkinnedMeshRenderer: a mesh bent by bones. The bones are scene objects (their transforms); each vertex
// follows up to four of them by weight, and the skinning runs in the vertex shader. Bind poses take the
// mesh's own space into each bone's space as it was when the mesh was bound. The renderer's box is its
// local bounds in the root bone's space.
//
//   auto* skin = body->addComponent<SkinnedMeshRenderer>(mesh, material);
//   skin->setBoneWeights(weights);          // one per vertex
//   skin->bind({hip, knee}, hip);           // bind poses from the bones as they stand now
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"

namespace engine {

class Material;
class Mesh;

// The bones a vertex follows (indices into the renderer's bones) and how much; the weights sum to 1.
struct BoneWeight {
    std::array<int, 4> index{0, 0, 0, 0};
    std::array<float, 4> weight{1, 0, 0, 0};
};

class SkinnedMeshRenderer final : public Component {
    ENGINE_COMPONENT(SkinnedMeshRenderer)
  public:
    static constexpr int kMaxBones = 32;

    SkinnedMeshRenderer() = default;
    SkinnedMeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material);
    // A copy (instantiate) shares the mesh and material; its bones are pointed at the copied tree.
    SkinnedMeshRenderer(const SkinnedMeshRenderer& other);
    ~SkinnedMeshRenderer() override;

    Mesh* sharedMesh() const;
    void setSharedMesh(std::shared_ptr<Mesh> mesh);
    // One weight per vertex of the mesh; bone indices out of range of the bones are drawn with bone 0.
    // Throws std::invalid_argument when a weight set does not sum to about 1.
    void setBoneWeights(std::vector<BoneWeight> weights);
    const std::vector<BoneWeight>& boneWeights() const { return weights_; }

    // Bones and their bind poses (mesh space -> bone space). Throws std::invalid_argument for more than
    // kMaxBones bones, a missing bone, or a pose count that differs from the bone count.
    void setBones(std::vector<SceneObject*> bones, std::vector<Matrix4> bindPoses);
    // Binds the mesh as it lies now: each pose is the bone's world-to-local times this object's
    // local-to-world. The root bone defaults to the first bone.
    void bind(std::vector<SceneObject*> bones, SceneObject* rootBone = nullptr);
    size_t boneCount() const { return bones_.size(); }
    SceneObject* bone(size_t i) const { return bones_.at(i).get(); }
    SceneObject* rootBone() const { return root_.get(); }
    void setRootBone(SceneObject* bone) { root_ = Ref<SceneObject>(bone); }

    // Box of the bent mesh in the root bone's space (set by the author, or fitted by fitLocalBounds()).
    const Bounds& localBounds() const { return localBounds_; }
    void setLocalBounds(const Bounds& b) { localBounds_ = b; }
    // Fits the local bounds to the mesh as the bones hold it now.
    void fitLocalBounds();
    // World box: the local bounds under the root bone (under this object without one).
    Bounds bounds() const;

    // Per bone: mesh space -> world space now (bone local-to-world x bind pose). A bone that has been
    // destroyed counts as standing still at its bind pose under this object.
    std::vector<Matrix4> skinMatrices() const;
    // The vertices as the shader places them, in world space (for bounds and checks).
    std::vector<Vector3> skinnedVertices() const;

    // Like MeshRenderer's: the renderer's own material, made on first use from the shared one.
    Material* material();
    Material* sharedMaterial() const;
    void setSharedMaterial(std::shared_ptr<Material> material);

    // Bumped when the mesh or the weights change: the device re-uploads.
    uint64_t revision() const { return revision_; }
    struct DeviceData {
        virtual ~DeviceData() = default;
    };
    std::unique_ptr<DeviceData>& deviceData() const { return device_; }

    // Every enabled skinned renderer of the running engine, in the order they were enabled (the render
    // system walks it); empty when no engine runs.
    static const std::vector<SkinnedMeshRenderer*>& all();

    void remapReferences(const ObjectMap& map) override;
    void onEnable() override;
    void onDisable() override;

  private:
    std::shared_ptr<Mesh> mesh_;
    std::shared_ptr<Material> shared_, own_;
    std::vector<BoneWeight> weights_;
    std::vector<Ref<SceneObject>> bones_;
    std::vector<Matrix4> bindPoses_;
    Ref<SceneObject> root_;
    Bounds localBounds_;
    uint64_t revision_ = 1;
    bool listed_ = false;
    mutable std::unique_ptr<DeviceData> device_;
};

}  // namespace engine
