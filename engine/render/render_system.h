#pragma once
// The render system: chooses the device once at start-up and draws every frame in the engine's Render
// phase: the enabled cameras by depth (culling mask, clear, background colour, render target), then the
// screen overlay. Renderers are culled against each camera's view by their world bounds, and renderers
// that share a mesh and a material are drawn as one instanced batch.
//
// The engine context installs it with the host; tests may install one of their own:
//     auto render = RenderSystem::install(engine, RenderConfig::headless(540, 960));
//     render->screenshots().schedule(2.0, "shot.png");
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/overlay.h"
#include "engine/render/render_device.h"

namespace engine {

class Camera;
class MeshRenderer;
struct Frustum;  // the six planes of a camera's view (render_system.cpp)
namespace render_registry {
struct Lists;
struct RendererRecord;
struct RendererTable;
}  // namespace render_registry

struct RenderConfig {
    enum class Mode {
        Windowed,    // the host's OpenGL 3.3 context is current on this thread; draw into its window
        HeadlessGL,  // an EGL surfaceless context of our own, drawing into a framebuffer of width x height
        Null,        // no GPU: the null device
    };
    Mode mode = Mode::HeadlessGL;
    int width = 540, height = 960;  // headless frame size; the window's drawable size otherwise
    // Windowed: the drawable size in pixels, asked at the start of every frame.
    std::function<ScreenSize()> drawableSize;
    // Cameras only find what is in view (renderers' visibility and its hooks); nothing is batched, drawn,
    // simulated or overlaid. With the null device, for runs that draw nothing.
    bool cullOnly = false;

    static RenderConfig headless(int width, int height) { return {Mode::HeadlessGL, width, height, {}}; }
    static RenderConfig null(int width, int height) { return {Mode::Null, width, height, {}}; }
    static RenderConfig cullingOnly(int width, int height) { return {Mode::Null, width, height, {}, true}; }
    static RenderConfig windowed(std::function<ScreenSize()> drawableSize) {
        return {Mode::Windowed, 0, 0, std::move(drawableSize)};
    }
};

// What the last frame drew (and what explicit Camera::render() calls drew since).
struct RenderStats {
    long frame = 0;  // frames drawn by this system so far, this one included
    int camerasRendered = 0;
    // Per camera: every enabled renderer with a mesh is considered; it is culled (outside the view), masked
    // (in view, on a layer the camera does not see), without material (in view, nothing to draw with) or
    // drawn.
    int renderersConsidered = 0;
    int renderersCulled = 0;
    int renderersMasked = 0;
    int renderersWithoutMaterial = 0;
    int renderersDrawn = 0;
    int boxesTested = 0;  // boxes of groups, blocks and renderers tested against the views
    int particleSystemsDrawn = 0;
    int batches = 0;  // instanced draw calls
    int overlayQuads = 0;
    std::vector<const Camera*> cameraOrder;  // in the order they were drawn
};

// Screenshots of frames at given game times: the first frame whose game time is at least T is read back
// at the end of its render phase and written as a PNG.
class Screenshots {
  public:
    void schedule(double gameTime, std::string path);
    size_t pendingCount() const { return pending_.size(); }
    // Paths written so far, in order; failures are logged and not listed.
    const std::vector<std::string>& written() const { return written_; }

  private:
    friend class RenderSystem;
    struct Shot {
        double time;
        std::string path;
    };
    void takeDue(double gameTime, ScreenSize screen, bool smooth);
    std::vector<Shot> pending_;
    std::vector<std::string> written_;
};

class RenderSystem {
  public:
    // Opens the device for the mode and hooks it into the frame. HeadlessGL falls back to the null device
    // with one log line when no GL context can be had. Throws std::logic_error when one is installed.
    static std::unique_ptr<RenderSystem> install(Engine& engine, const RenderConfig& config);
    static RenderSystem* current();
    ~RenderSystem();
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    RenderDevice& device() { return *device_; }
    const char* deviceName() const { return device_->name(); }
    bool drawsPixels() const { return device_->drawsPixels(); }
    const RenderStats& stats() const { return stats_; }
    Screenshots& screenshots() { return screenshots_; }

    // One whole frame outside the engine's loop (benchmarks): everything the Render phase does.
    void renderFrame(float dt = 0);
    // Draws one camera now (Camera::render()).
    void renderCamera(Camera& camera);
    // Waits for the GPU (benchmarks measure with it).
    void finish() { device_->finish(); }

  private:
    RenderSystem(Engine& engine, const RenderConfig& config);
    void buildPass(Camera& camera, CameraPass& pass);
    // Parts of buildPass: one renderer in a block that is in view; the particles and the batches.
    void considerRenderer(Camera& camera, const render_registry::RendererRecord& rec, const Frustum& frustum,
                          Vector3 eye);
    void finishPass(Camera& camera, CameraPass& pass, const Frustum& frustum, Vector3 eye);
    void refreshBoxes(render_registry::RendererTable& table);  // the boxes of changed blocks and groups
    void compactRenderers();  // closes the gaps of the renderer table, keeping its order
    void updateScreenSize();
    // Tells the behaviours of objects whose renderers became visible or invisible this frame.
    void reportVisibility();

    Engine* engine_;
    render_registry::Lists* lists_;  // the engine's
    RenderConfig config_;
    std::unique_ptr<RenderDevice> device_;
    Engine::SystemId frameSystem_ = 0;
    RenderStats stats_;
    Screenshots screenshots_;
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
    uint64_t boundsEpoch_ = 0;
    long framesDrawn_ = 0;
    bool inFrame_ = false;             // drawing the frame's cameras (not an explicit Camera::render)
    std::vector<MeshRenderer*> seen_;  // drawn this frame, each once
};

}  // namespace engine
