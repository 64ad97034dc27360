/*
 * Enters renderers in the render lists of their engine and works out their world boxes. Enabling
 * registers a renderer and listens to its transform; disabling and destruction leave the lists
 * through unregister(). A registryIndex_ of -1 means not registered, and lists_ is null then.
 * Moves and filter changes only mark the entry in the lists, and bounds() recomputes the box when
 * next asked.
 */
#include "engine/render/mesh_renderer.h"

#include <cfloat>

#include "engine/core/scene_object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

#include "registry.h"

namespace engine {

Mesh* MeshFilter::sharedMesh() const {
    return mesh_ && !mesh_->isDestroyed() ? mesh_.get() : nullptr;
}

// A renderer's box depends on the filter of its object: a change of the filter refreshes the box of that
// object's renderer (the others are not touched: filters come and go with every object made or destroyed).
void MeshFilter::touchRenderer() {
    if (SceneObject* o = owner())
        if (MeshRenderer* r = o->getComponent<MeshRenderer>()) r->meshChanged();
}
void MeshFilter::setSharedMesh(std::shared_ptr<Mesh> mesh) {
    mesh_ = std::move(mesh);
    touchRenderer();
}
// Destroyed, an enabled filter has been disabled first; a renderer left behind finds it gone by its Ref.
MeshFilter::~MeshFilter() = default;
void MeshFilter::onEnable() {
    touchRenderer();
}
void MeshFilter::onDisable() {
    touchRenderer();
}

// Registration, the filter lookup and the cached box start at their defaults, so the copy
// registers itself when it is enabled.
MeshRenderer::MeshRenderer(const MeshRenderer& o) : Component(o), shared_(o.own_ ? o.own_ : o.shared_) {}

MeshRenderer::~MeshRenderer() {
    // Keeps the lists from holding a pointer to a dead renderer; a no-op when it was disabled
    // already.
    onDisable();
}

void MeshRenderer::onEnable() {
    if (registryIndex_ >= 0) return;
    // Kept until unregister(), so that the renderer leaves the very lists it joined, whichever are
    // current by then.
    lists_ = render_registry::current();
    if (!lists_) return;
    registryIndex_ = lists_->renderers.add(this);
    transform().addChangeListener(this);
    if (lists_->visibilityTracked) {
        fresh_ = true;
        lists_->freshRenderers.push_back(this);
    }
}

void MeshRenderer::onDisable() {
    if (registryIndex_ < 0) return;
    if (owner()) transform().removeChangeListener(this);
    unregister();
}

void MeshRenderer::unregister() {
    if (registryIndex_ < 0) return;
    lists_->renderers.remove(registryIndex_);
    registryIndex_ = -1;
    visibleFrame_ = -1;
    if (shown_) {
        std::erase(lists_->shownRenderers, this);
        shown_ = false;
    }
    if (fresh_) {
        std::erase(lists_->freshRenderers, this);
        fresh_ = false;
    }
    // Last, as the steps above still need it.
    lists_ = nullptr;
}

void MeshRenderer::onTransformChanged() {
    if (registryIndex_ >= 0) lists_->renderers.markDirty(registryIndex_);
}

void MeshRenderer::meshChanged() {
    filter_ = {};
    boundsValid_ = false;
    if (registryIndex_ >= 0) lists_->renderers.markChanged(registryIndex_);
}

bool MeshRenderer::isVisible() const {
    // A renderer last drawn in frame 41 is not visible once lastFrame is 42.
    return visibleFrame_ >= 0 && lists_ && visibleFrame_ == lists_->lastFrame;
}

Material* MeshRenderer::material() {
    if (!own_) {
        Material* from = sharedMaterial();
        own_ = from ? std::make_shared<Material>(*from) : std::make_shared<Material>();
        own_->setName((from ? from->name() : std::string("Default")) + " (Instance)");
    }
    return own_.get();
}

Material* MeshRenderer::sharedMaterial() const {
    // The choice comes before the destroyed check: a destroyed own material gives nullptr, not the
    // shared one.
    const auto& m = own_ ? own_ : shared_;
    return m && !m->isDestroyed() ? m.get() : nullptr;
}

void MeshRenderer::setSharedMaterial(std::shared_ptr<Material> material) {
    shared_ = std::move(material);
    own_.reset();
}

Mesh* MeshRenderer::mesh() const {
    SceneObject* o = owner();
    if (!o) return nullptr;
    // Looks the filter up again when the cached one is gone or sits on another object.
    if (!filter_ || filter_->owner() != o) filter_ = Ref<MeshFilter>(o->getComponent<MeshFilter>());
    return filter_ ? filter_->sharedMesh() : nullptr;
}

namespace {
bool sameBounds(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
}
}  // namespace

Bounds MeshRenderer::bounds() const {
    const Mesh* m = mesh();
    const Transform& t = transform();
    uint64_t meshKey = reinterpret_cast<uintptr_t>(m);
    Bounds local = m ? m->bounds() : Bounds{};
    // The local box is compared too, since setBounds() on the same mesh changes neither its
    // address nor the transform's version.
    if (boundsValid_ && boundsVersion_ == t.version() && boundsMesh_ == meshKey &&
        sameBounds(localBounds_, local))
        return worldBounds_;
    const Matrix4& w = t.localToWorld();
    if (!m) {
        worldBounds_ = {w.translation(), {}};
    } else {
        // The box of the eight transformed corners: centre moves with the matrix, extents by |M|.
        Vector3 c = w.transformPoint(local.center), e = local.extents;
        // Absolute values keep opposite signs from cancelling: a unit cube turned 45 degrees about
        // y has x extent 0.707 x 0.5 + 0.707 x 0.5 = 0.707, y still 0.5.
        Vector3 ext{std::fabs(w.m[0][0]) * e.x + std::fabs(w.m[1][0]) * e.y + std::fabs(w.m[2][0]) * e.z,
                    std::fabs(w.m[0][1]) * e.x + std::fabs(w.m[1][1]) * e.y + std::fabs(w.m[2][1]) * e.z,
                    std::fabs(w.m[0][2]) * e.x + std::fabs(w.m[1][2]) * e.y + std::fabs(w.m[2][2]) * e.z};
        worldBounds_ = {c, ext};
    }
    localBounds_ = local;
    boundsVersion_ = t.version();
    boundsMesh_ = meshKey;
    boundsValid_ = true;
    return worldBounds_;
}

}  // namespace engine
