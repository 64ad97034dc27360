#pragma once
// MeshFilter holds the (shared) mesh of an object; MeshRenderer draws it with a material.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Mesh;
class Material;
namespace render_registry {
struct Lists;
}  // namespace render_registry

class MeshFilter final : public Component {
    ENGINE_COMPONENT(MeshFilter)
  public:
    MeshFilter() = default;
    explicit MeshFilter(std::shared_ptr<Mesh> mesh) : mesh_(std::move(mesh)) {}
    // The mesh, or nullptr when none is set or it has been destroyed. Copies of the object share it.
    Mesh* sharedMesh() const;
    const std::shared_ptr<Mesh>& sharedMeshHandle() const { return mesh_; }
    void setSharedMesh(std::shared_ptr<Mesh> mesh);
    ~MeshFilter() override;
    void onEnable() override;
    void onDisable() override;

  private:
    void touchRenderer();
    std::shared_ptr<Mesh> mesh_;
};

class MeshRenderer final : public Component {
    ENGINE_COMPONENT(MeshRenderer)
  public:
    MeshRenderer() = default;
    explicit MeshRenderer(std::shared_ptr<Material> material) : shared_(std::move(material)) {}
    // A copy (instantiate) shares the material the original draws with, its own copy included.
    MeshRenderer(const MeshRenderer& other);
    ~MeshRenderer() override;

    // The renderer's own material: made on first use as a copy of the shared material (or a default "lit"
    // material when there is none), then kept. Changing it changes this renderer only.
    Material* material();
    // The renderer's own material if one has been made, else nullptr; never makes one.
    Material* ownMaterial() const { return own_.get(); }
    // The material this renderer draws with: its own one when made, else the shared one (may be nullptr).
    Material* sharedMaterial() const;
    const std::shared_ptr<Material>& sharedMaterialHandle() const { return own_ ? own_ : shared_; }
    // Replaces the material drawn with; drops the renderer's own copy.
    void setSharedMaterial(std::shared_ptr<Material> material);
    // Installs m as the renderer's own material.
    void setMaterial(std::shared_ptr<Material> m) { own_ = std::move(m); }

    // World-space box of the mesh's bounds under the object's transform; the empty box at the object's
    // position without a mesh. Cached until the transform or the mesh changes.
    Bounds bounds() const;
    Mesh* mesh() const;  // of the MeshFilter on the same object

    // Whether any camera drew it in the last frame.
    bool isVisible() const;

    void onEnable() override;
    void onDisable() override;
    void onTransformChanged() override;

  private:
    friend class RenderSystem;
    friend class MeshFilter;
    void unregister();
    void meshChanged();  // the object's filter came, went or changed its mesh
    std::shared_ptr<Material> shared_;
    std::shared_ptr<Material> own_;
    mutable Ref<MeshFilter> filter_;  // cached lookup of the object's filter
    mutable Bounds worldBounds_, localBounds_;
    mutable uint32_t boundsVersion_ = 0;
    mutable uint64_t boundsMesh_ = 0;
    mutable bool boundsValid_ = false;
    long visibleFrame_ = -1;
    int registryIndex_ = -1;
    render_registry::Lists* lists_ = nullptr;  // of the engine it joined while registered
    bool shown_ = false;  // its object was told it became visible (and not since that it became invisible)
    bool fresh_ = false;  // enabled since the last frame: its object has not been told either way
};

}  // namespace engine
