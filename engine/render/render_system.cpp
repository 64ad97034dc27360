/*
 * Turns the engine's cameras, lights, renderers and particle systems into draw passes and hands
 * them to a render device. Each frame, renderFrame moves the particles, renders the cameras in
 * order, tells objects whether they came into or left view, then draws the overlay and takes due
 * screenshots. For a camera, buildPass brings the renderer table's boxes up to date, culls groups,
 * blocks and records against the frustum and batches what remains in scratch memory. The pass
 * points into that memory, so it must be drawn before the next one is built.
 */
#include "engine/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "engine/render/texture.h"

#include "gl_device.h"
#include "registry.h"

namespace engine {

// ---- registry ----

namespace render_registry {
Lists* current() {
    Engine* e = Engine::instance();
    return e ? &e->state<Lists>() : nullptr;
}
namespace {
Lists& running() {
    return Engine::get().state<Lists>();
}
}  // namespace
Registry<Camera>& cameras() {
    return running().cameras;
}
Camera* mainCamera() {
    Lists* lists = current();
    if (!lists) return nullptr;
    for (Camera* c : lists->cameras)
        if (c->isActiveAndEnabled() && c->sceneObject().compareTag(kMainCameraTag)) return c;
    return nullptr;
}
Registry<Light>& lights() {
    return running().lights;
}
Registry<ParticleSystem>& particleSystems() {
    return running().particleSystems;
}
uint64_t nextEnableOrder() {
    return ++running().enableOrder;
}
}  // namespace render_registry

// ---- screenshots ----

void Screenshots::schedule(double gameTime, std::string path) {
    pending_.push_back({gameTime, std::move(path)});
}

// A shot is due once the game time reaches its own, with a billionth of a second to spare for
// rounding. Shots that still wait are moved to the front, so the due ones are the tail from it on,
// and one picture serves them all.
void Screenshots::takeDue(double gameTime, ScreenSize screen, bool smooth) {
    if (pending_.empty()) return;
    std::vector<Shot> due;
    auto it = std::stable_partition(pending_.begin(), pending_.end(),
                                    [&](const Shot& s) { return gameTime + 1e-9 < s.time; });
    due.assign(it, pending_.end());
    // The due shots leave the queue before the picture is read, so one that fails is logged and
    // not tried again.
    pending_.erase(it, pending_.end());
    if (due.empty()) return;
    if (screen.width <= 0 || screen.height <= 0) {
        for (const Shot& s : due) log::error("screenshot " + s.path + ": the screen has no size");
        return;
    }
    Texture2D picture(screen.width, screen.height, TextureFormat::RGB24, "Screenshot");
    RenderTexture* before = RenderTexture::active();
    // With no active render texture, readPixels takes from the screen; the one that was active is
    // put back straight after.
    RenderTexture::setActive(nullptr);
    bool read = picture.readPixels(0, 0, screen.width, screen.height);
    RenderTexture::setActive(before);
    if (read && smooth) smoothEdges(picture);
    for (const Shot& s : due) {
        if (read && picture.savePNG(s.path)) {
            written_.push_back(s.path);
            log::info("screenshot of game time " + std::to_string(gameTime) + " written to " + s.path);
        } else {
            log::error("screenshot " + s.path + " was not written");
        }
    }
}

// ---- the frame's draw lists ----

struct Plane {
    Vector3 n;
    float d;
};

struct Frustum {
    Plane planes[6];
    // A clip-space point is in view when -w <= x <= w, and likewise for y and z. Each clip
    // coordinate is a matrix row times the point, so w + x >= 0 is a plane made of row 3 plus row
    // 0. The matrix is indexed column first, hence the gathering in row. An identity matrix gives
    // a first plane of n = (1, 0, 0), d = 1, that is x >= -1.
    explicit Frustum(const Matrix4& vp) {
        auto row = [&](int r) { return Vector4{vp.m[0][r], vp.m[1][r], vp.m[2][r], vp.m[3][r]}; };
        Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        auto make = [](Vector4 a, Vector4 b, float s) {
            return Plane{{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}, a.w + s * b.w};
        };
        planes[0] = make(r3, r0, 1);
        planes[1] = make(r3, r0, -1);
        planes[2] = make(r3, r1, 1);
        planes[3] = make(r3, r1, -1);
        planes[4] = make(r3, r2, 1);
        planes[5] = make(r3, r2, -1);
    }
    // r is how far the box reaches along the normal; the box is out when its centre lies further
    // than that behind one plane. Against x >= -1, a box with extent 1 is out at centre -3 (-2 <
    // -1) and stays at -1.5 (-0.5). Both sides scale with n, so it needs no normalising. A box
    // near a corner of the frustum may pass though it is out of view.
    bool intersects(const Bounds& b) const {
        for (const Plane& p : planes) {
            float r = b.extents.x * std::fabs(p.n.x) + b.extents.y * std::fabs(p.n.y) +
                      b.extents.z * std::fabs(p.n.z);
            if (dot(p.n, b.center) + p.d < -r) return false;
        }
        return true;
    }
};

namespace {

struct BatchKey {
    const Mesh* mesh;
    const Material* material;
    bool operator==(const BatchKey&) const = default;
};
struct BatchKeyHash {
    size_t operator()(const BatchKey& k) const {
        return std::hash<const void*>()(k.mesh) * 31u ^ std::hash<const void*>()(k.material);
    }
};

}  // namespace

// Working memory for building one pass, reused so that the instance vectors keep their capacity.
// Entries name their vector by its index in pool, since pool may grow and move the vectors.
struct RenderSystem::Scratch {
    struct Pending {
        BatchKey key;
        size_t slot;     // index into pool
        float distance;  // for transparent ones: from the camera, to sort back to front
    };
    std::unordered_map<BatchKey, size_t, BatchKeyHash> opaqueIndex;  // key -> index into opaque
    std::vector<Pending> opaque, transparent;
    std::vector<std::vector<InstanceData>> pool;
    size_t used = 0;

    // Hands out the next free vector, emptied. Its index is used - 1 until the next call, and the
    // reference should not be kept beyond that, as growing the pool may move the vector.
    std::vector<InstanceData>& take() {
        if (used == pool.size()) pool.emplace_back();
        auto& v = pool[used++];
        v.clear();
        return v;
    }
    void reset() {
        opaqueIndex.clear();
        opaque.clear();
        transparent.clear();
        used = 0;
    }
};

std::unique_ptr<RenderSystem> RenderSystem::install(Engine& engine, const RenderConfig& config) {
    if (engine.module<RenderSystem>()) throw std::logic_error("a render system is installed already");
    // Pictures of the resources folder become textures.
    static const bool picturesLoadable = [] {
        Resources::addFileLoader({".png", ".jpg", ".jpeg"},
                                 [](const std::string& file) { return Texture2D::fromFile(file); });
        return true;
    }();
    (void)picturesLoadable;
    return std::unique_ptr<RenderSystem>(new RenderSystem(engine, config));
}

RenderSystem* RenderSystem::current() {
    return Engine::runningModule<RenderSystem>();
}

// Opens the device the mode asks for and falls back to the null device when that fails, so the
// rest of the class can rely on device_ being set. The frame hook captures this, so the destructor
// has to remove it if the engine is still running.
RenderSystem::RenderSystem(Engine& engine, const RenderConfig& config)
    : engine_(&engine),
      lists_(&engine.state<render_registry::Lists>()),
      config_(config),
      scratch_(std::make_unique<Scratch>()) {
    std::string why;
    switch (config.mode) {
        case RenderConfig::Mode::Windowed:
            device_ = createWindowedGlDevice(why);
            if (!device_)
                log::error("render: the window's OpenGL context cannot be used (" + why +
                           "); drawing nothing");
            break;
        case RenderConfig::Mode::HeadlessGL:
            device_ = createHeadlessGlDevice(config.width, config.height, why);
            if (!device_) log::warning("render: no OpenGL (" + why + "); using the null render device");
            break;
        case RenderConfig::Mode::Null:
            break;
    }
    // A fallback has said what happened in its one line already.
    if (!device_) {
        device_ = createNullDevice();
        if (config.mode == RenderConfig::Mode::Null) log::info(std::string("render: ") + device_->name());
    } else {
        log::info(std::string("render: ") + device_->name());
    }
    if (config.mode != RenderConfig::Mode::Windowed) setScreenSize(config.width, config.height);
    updateScreenSize();
    frameSystem_ = engine.addSystem(FramePhase::Render, [this](float dt) { renderFrame(dt); });
    engine.attachModule(*this);
    engine.attachModule(*device_);
    // Renderers enabled before there was a render system are told after its first frame too.
    lists_->visibilityTracked = true;
    for (auto& rec : lists_->renderers.records)
        if (rec.renderer && !rec.renderer->fresh_ && !rec.renderer->shown_) {
            rec.renderer->fresh_ = true;
            lists_->freshRenderers.push_back(rec.renderer);
        }
}

RenderSystem::~RenderSystem() {
    // The lists went with the engine if it stopped first.
    if (Engine::instance() == engine_) {
        lists_->visibilityTracked = false;
        // The flags sit on the renderers, which may outlive this system; left set, they would make
        // a later system's constructor pass those renderers over.
        for (MeshRenderer* r : lists_->freshRenderers) r->fresh_ = false;
        for (MeshRenderer* r : lists_->shownRenderers) r->shown_ = false;
        lists_->freshRenderers.clear();
        lists_->shownRenderers.clear();
        engine_->removeSystem(frameSystem_);
        engine_->detachModule(*device_);
        engine_->detachModule(*this);
    }
    device_.reset();
}

void RenderSystem::updateScreenSize() {
    if (config_.mode == RenderConfig::Mode::Windowed && config_.drawableSize) {
        ScreenSize s = config_.drawableSize();
        ScreenSize now = screenSize();
        if (s.width != now.width || s.height != now.height) setScreenSize(s.width, s.height);
    }
}

void RenderSystem::renderFrame(float dt) {
    updateScreenSize();
    stats_ = RenderStats{};
    stats_.frame = ++framesDrawn_;
    ScreenSize screen = screenSize();
    device_->beginFrame(screen);
    lists_->lastFrame = stats_.frame;

    // Simulated before the cameras and outside their loop, so that a system seen by two cameras
    // still moves by dt once.
    if (!config_.cullOnly)
        for (ParticleSystem* p : std::vector<ParticleSystem*>(lists_->particleSystems.items()))
            if (p->isActiveAndEnabled()) p->simulate(dt);

    std::vector<Camera*> cams = Camera::allCameras();
    std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) {
        return a->depth() != b->depth() ? a->depth() < b->depth() : a->enableOrder() < b->enableOrder();
    });
    inFrame_ = true;
    for (Camera* c : cams) renderCamera(*c);
    inFrame_ = false;
    reportVisibility();
    if (config_.cullOnly) {
        Overlay::clear();
        device_->endFrame();
        return;
    }

    std::vector<OverlayQuad> quads = Overlay::drawOrder();
    Overlay::clear();
    stats_.overlayQuads = static_cast<int>(quads.size());
    if (!quads.empty()) device_->drawOverlay(quads, screen);

    // Frames that the device could not multisample are smoothed on the way to the file.
    screenshots_.takeDue(engine_->time().time, screen,
                         config_.mode == RenderConfig::Mode::HeadlessGL && device_->screenSamples() == 0);
    device_->endFrame();
}

// Three steps that lean on shown_: renderers in the shown list that were not drawn this frame are
// cleared and dropped, those in seen_ not yet shown are set and added, and fresh ones still not
// shown are told they are out of view. A fresh renderer that was drawn is reported by the second
// step, so the third passes it over.
void RenderSystem::reportVisibility() {
    // Who was drawn this frame against who was told last: only the changes (and the renderers new this
    // frame) are looked at, so a long path out of view costs nothing here.
    auto& shown = lists_->shownRenderers;
    std::vector<std::pair<MeshRenderer*, bool>> changes;
    for (MeshRenderer* r : shown)
        if (r->visibleFrame_ != stats_.frame) {
            r->shown_ = false;
            changes.emplace_back(r, false);
        }
    std::erase_if(shown, [](MeshRenderer* r) { return !r->shown_; });
    for (MeshRenderer* r : seen_)
        if (!r->shown_) {
            r->shown_ = true;
            shown.push_back(r);
            changes.emplace_back(r, true);
        }
    seen_.clear();
    // A renderer out of view in its first frame is said to be so then: what starts out of sight may rest
    // from the start.
    for (MeshRenderer* r : lists_->freshRenderers) {
        r->fresh_ = false;
        if (!r->shown_) changes.emplace_back(r, false);
    }
    lists_->freshRenderers.clear();
    // Components are freed at the end of the frame, so every pointer here stays valid while hooks run.
    for (const auto& [r, shown] : changes) {
        SceneObject* o = r->owner();
        // An earlier hook in this loop may have destroyed this renderer. Hooks run only now that
        // the shared lists are settled, and the loop walks its own vector, so hooks may enable or
        // disable renderers.
        if (!r->alive() || !o) continue;
        const bool visible = shown;  // a named copy: not every compiler captures a structured binding
        o->forEachActiveBehaviour([visible](Behaviour& b) {
            if (visible)
                b.onBecameVisible();
            else
                b.onBecameInvisible();
        });
    }
}

void RenderSystem::renderCamera(Camera& camera) {
    CameraPass pass;
    buildPass(camera, pass);
    if (!config_.cullOnly) device_->drawPass(pass);
    ++stats_.camerasRendered;
    stats_.cameraOrder.push_back(&camera);
}

void RenderSystem::buildPass(Camera& camera, CameraPass& pass) {
    Scratch& s = *scratch_;
    s.reset();
    pass.view = camera.worldToCameraMatrix();
    pass.projection = camera.projectionMatrix();
    pass.clearFlags = camera.clearFlags();
    pass.background = camera.backgroundColor();
    pass.target = camera.targetTexture();
    pass.width = camera.pixelWidth();
    pass.height = camera.pixelHeight();
    pass.ambient = RenderSettings::effectiveAmbient();
    pass.sheen = RenderSettings::sheen();
    int lightCount = 0;
    for (Light* l : Light::allLights()) {
        // The first kMaxLights lights win and the rest are ignored; that limit must not exceed the
        // four slots in CameraPass. A negative intensity counts as 0, yet such a light still takes
        // a slot.
        if (lightCount == Light::kMaxLights) break;
        float k = std::max(0.0f, l->intensity());
        pass.lights[lightCount++] = {l->direction().normalized(),
                                     {l->color().r * k, l->color().g * k, l->color().b * k, 1}};
    }
    pass.lightCount = lightCount;

    // Projection times view takes world space to clip space, so the planes come out in world
    // space, like the boxes in the table.
    const Frustum frustum(pass.projection * pass.view);
    const Vector3 eye = camera.transform().position();

    auto& table = lists_->renderers;
    // Many renderers may share a mesh, and the table does not record which, so one changed mesh
    // has every box read again.
    if (Mesh::boundsEpoch() != boundsEpoch_) {
        boundsEpoch_ = Mesh::boundsEpoch();
        table.markAllDirty();
    }
    // Compacting comes first because it leaves blocks and groups without boxes or mesh counts,
    // which refreshBoxes then fills in. It waits for more than 16 gaps making up over a quarter of
    // the records: 17 gaps are enough among 60 records, not among 100.
    if (table.wantsCompacting()) compactRenderers();
    refreshBoxes(table);
    const size_t kBlock = render_registry::RendererTable::kBlock;
    auto& records = table.records;
    for (size_t group = 0; group < table.groups.size(); ++group) {
        const render_registry::RendererBlock& grp = table.groups[group];
        if (grp.meshCount == 0) continue;
        stats_.renderersConsidered += grp.meshCount;
        ++stats_.boxesTested;
        // The boxes first: most renderers of a long path are out of view, and the tests touch only the table.
        if (!frustum.intersects(grp.bounds)) {
            stats_.renderersCulled += grp.meshCount;
            continue;
        }
        // Group 1 holds blocks 16 to 31, and block 16 holds records 256 to 271; the last group and
        // block may be only partly full, hence the min.
        const size_t lastBlock = std::min((group + 1) * kBlock, table.blocks.size());
        for (size_t block = group * kBlock; block < lastBlock; ++block) {
            const render_registry::RendererBlock& blk = table.blocks[block];
            if (blk.meshCount == 0) continue;
            ++stats_.boxesTested;
            if (!frustum.intersects(blk.bounds)) {
                stats_.renderersCulled += blk.meshCount;
                continue;
            }
            const size_t last = std::min((block + 1) * kBlock, records.size());
            for (size_t i = block * kBlock; i < last; ++i)
                if (records[i].renderer && records[i].hasMesh)
                    considerRenderer(camera, records[i], frustum, eye);
        }
    }
    finishPass(camera, pass, frustum, eye);
}

namespace {

// Brings a block's (or group's) box up to date from what it holds: measured again when asked to (or when it
// has grown often), else grown by what changed. `each(i, bounds, count)` reports the member i's box and mesh
// count, after bringing it up to date; `changed(i)` says whether the member changed since the last frame.
template <class Each, class Changed>
void refreshBox(render_registry::RendererBlock& box, size_t first, size_t last, Each&& each,
                Changed&& changed) {
    // After 16 merges the box is measured afresh: a renderer that moves each frame widens it 16
    // times, then the next refresh fits it again.
    if (box.grown >= static_cast<int>(render_registry::RendererTable::kBlock)) box.remeasure = true;
    const bool all = box.remeasure;
    if (all) {
        box.meshCount = 0;
        box.grown = 0;
    }
    for (size_t i = first; i < last; ++i) {
        // The question must come before the call to each, which clears the member's dirty flag.
        // Growing leaves meshCount alone, so a member whose count may change has to come through
        // markChanged, which asks for a full measure.
        if (!all && !changed(i)) continue;
        Bounds b;
        int count = 0;
        each(i, b, count);
        if (count == 0) continue;
        // In a full measure the first member with a mesh replaces the old box; merging into it
        // would keep its stale size.
        if (all && box.meshCount == 0)
            box.bounds = b;
        else
            box.bounds.encapsulate(b);
        if (all)
            box.meshCount += count;
        else
            ++box.grown;
    }
    box.dirty = box.remeasure = false;
}

}  // namespace

// Refreshing a group asks for its blocks' boxes, which refreshes the dirty blocks, which in turn
// ask dirty renderers for theirs. Marking a record also marks its block and group, so a clean
// group can be skipped whole. If one renderer moved and nothing is due for a full measure, that
// costs one box, one merge into the block and one into the group.
void RenderSystem::refreshBoxes(render_registry::RendererTable& table) {
    const size_t kBlock = render_registry::RendererTable::kBlock;
    auto& records = table.records;
    for (size_t group = 0; group < table.groups.size(); ++group) {
        render_registry::RendererBlock& grp = table.groups[group];
        if (!grp.dirty) continue;
        const size_t lastBlock = std::min((group + 1) * kBlock, table.blocks.size());
        // A block that was measured again may have shrunk or lost records: then so is the group.
        for (size_t block = group * kBlock; block < lastBlock; ++block)
            if (table.blocks[block].remeasure) grp.remeasure = true;
        refreshBox(
            grp, group * kBlock, lastBlock,
            [&](size_t block, Bounds& b, int& count) {
                render_registry::RendererBlock& blk = table.blocks[block];
                if (blk.dirty) {
                    const size_t first = block * kBlock, last = std::min(first + kBlock, records.size());
                    refreshBox(
                        blk, first, last,
                        [&](size_t i, Bounds& rb, int& rc) {
                            render_registry::RendererRecord& rec = records[i];
                            if (!rec.renderer) return;
                            if (rec.dirty) {
                                rec.bounds = rec.renderer->bounds();
                                rec.hasMesh = rec.renderer->mesh() != nullptr;
                                rec.dirty = false;
                            }
                            if (!rec.hasMesh) return;
                            rb = rec.bounds;
                            rc = 1;
                        },
                        [&](size_t i) { return records[i].dirty; });
                }
                b = blk.bounds;
                count = blk.meshCount;
            },
            [&](size_t block) { return table.blocks[block].dirty; });
    }
}

// Slides the live records down over the gaps, in order; kept never passes the record being read,
// so none is overwritten before it is copied. Each renderer is given its new index. The block
// count rounds up: 33 records need (33 + 15) / 16 = 3 blocks. New blocks and groups start dirty
// and due for a measure, while records keep their boxes.
void RenderSystem::compactRenderers() {
    auto& table = lists_->renderers;
    size_t kept = 0;
    for (render_registry::RendererRecord& rec : table.records) {
        if (!rec.renderer) continue;
        rec.renderer->registryIndex_ = static_cast<int>(kept);
        table.records[kept++] = rec;
    }
    table.records.resize(kept);
    const size_t kBlock = render_registry::RendererTable::kBlock;
    table.blocks.assign((kept + kBlock - 1) / kBlock, render_registry::RendererBlock{});
    table.groups.assign((table.blocks.size() + kBlock - 1) / kBlock, render_registry::RendererBlock{});
    table.gaps = 0;
}

void RenderSystem::considerRenderer(Camera& camera, const render_registry::RendererRecord& rec,
                                    const Frustum& frustum, Vector3 eye) {
    Scratch& s = *scratch_;
    ++stats_.boxesTested;
    if (!frustum.intersects(rec.bounds)) {
        ++stats_.renderersCulled;
        return;
    }
    MeshRenderer* r = rec.renderer;
    if (!r->isActiveAndEnabled()) return;  // destroyed this frame, freed at its end
    if (!camera.seesLayer(r->sceneObject().layer())) {
        ++stats_.renderersMasked;
        return;
    }
    Mesh* mesh = r->mesh();
    Material* mat = r->sharedMaterial();
    if (!mesh || mesh->indices().empty()) return;
    if (!mat) {
        ++stats_.renderersWithoutMaterial;
        return;
    }
    ++stats_.renderersDrawn;
    // The frame number lets a renderer into seen_ once though several cameras draw it.
    // reportVisibility reads it afterwards, so it is set even when only culling.
    if (r->visibleFrame_ != stats_.frame && inFrame_) seen_.push_back(r);
    r->visibleFrame_ = stats_.frame;
    if (config_.cullOnly) return;
    InstanceData inst{r->transform().localToWorld(), Color::white()};
    BatchKey key{mesh, mat};
    if (mat->shader()->isTransparent()) {
        // A transparent renderer gets a batch to itself, because sharing one would tie together
        // objects at different distances and spoil the back-to-front order.
        auto& v = s.take();
        v.push_back(inst);
        s.transparent.push_back({key, s.used - 1, distance(eye, rec.bounds.center)});
        return;
    }
    // The index stored for a new key is the place its entry takes in the push_back below, so the
    // two must stay together. Later renderers with the same key find that entry and add to its
    // vector: 100 renderers sharing a mesh and an opaque material become one batch of 100
    // instances.
    auto [it, fresh] = s.opaqueIndex.try_emplace(key, s.opaque.size());
    if (fresh) {
        s.take();
        s.opaque.push_back({key, s.used - 1, 0});
    }
    s.pool[s.opaque[it->second].slot].push_back(inst);
}

void RenderSystem::finishPass(Camera& camera, CameraPass& pass, const Frustum& frustum, Vector3 eye) {
    if (config_.cullOnly) return;  // nothing was batched
    Scratch& s = *scratch_;
    for (ParticleSystem* p : lists_->particleSystems.items()) {
        if (!p->isActiveAndEnabled() || !p->isPlaying()) continue;
        if (!camera.seesLayer(p->sceneObject().layer())) continue;
        Bounds b = p->bounds();
        if (!frustum.intersects(b)) continue;
        ++stats_.particleSystemsDrawn;
        auto& v = s.take();
        for (const auto& pt : p->particles()) {
            float size = p->sizeAt(pt);
            v.push_back(
                {Matrix4::trs(pt.position, Quaternion::angleAxis(pt.angle, pt.axis), Vector3::one() * size),
                 p->colorAt(pt)});
        }
        BatchKey key{p->mesh(), p->material()};
        // A particle system is one batch, sorted as a whole by the centre of its box; its
        // particles are not sorted among themselves.
        if (p->material()->shader()->isTransparent())
            s.transparent.push_back({key, s.used - 1, distance(eye, b.center)});
        else
            s.opaque.push_back({key, s.used - 1, 0});
    }

    for (SkinnedMeshRenderer* r : lists_->skinnedRenderers) {
        if (!r->isActiveAndEnabled() || !r->sharedMesh() || r->sharedMesh()->indices().empty()) continue;
        ++stats_.renderersConsidered;
        if (!frustum.intersects(r->bounds())) {
            ++stats_.renderersCulled;
            continue;
        }
        if (!camera.seesLayer(r->sceneObject().layer())) {
            ++stats_.renderersMasked;
            continue;
        }
        Material* mat = r->sharedMaterial();
        if (!mat) {
            ++stats_.renderersWithoutMaterial;
            continue;
        }
        ++stats_.renderersDrawn;
        pass.skinned.push_back({r, mat, r->skinMatrices()});
    }

    // Furthest first, so nearer surfaces blend over those behind: distances 2, 9, 5 are drawn as
    // 9, 5, 2. Ties keep the order they were added in.
    std::stable_sort(
        s.transparent.begin(), s.transparent.end(),
        [](const Scratch::Pending& a, const Scratch::Pending& b) { return a.distance > b.distance; });
    // The batches view the pool's vectors without copying, so this comes after the last instance
    // is added; a vector that grew later could leave its batch pointing at freed memory.
    for (const auto& o : s.opaque) pass.opaque.push_back({o.key.mesh, o.key.material, s.pool[o.slot]});
    for (const auto& t : s.transparent)
        pass.transparent.push_back({t.key.mesh, t.key.material, s.pool[t.slot]});
    stats_.batches += static_cast<int>(pass.opaque.size() + pass.transparent.size());
}

}  // namespace engine
