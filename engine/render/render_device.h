#pragma once
// The render device: the small contract between the engine-side render pipeline (cameras, culling,
// batching, overlay ordering) and a backend that turns it into pixels. Two backends exist: the OpenGL 3.3
// core device and the null device, which keeps the same bookkeeping without a GPU. One is chosen at start-up.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/overlay.h"

namespace engine {

class Mesh;
class Material;
class RenderTexture;
class SkinnedMeshRenderer;
class Texture;

enum class ClearFlags { SolidColor, DepthOnly, Nothing };

// Per-instance data of a batch: model matrix and a tint multiplied with the material colour.
struct InstanceData {
    Matrix4 model;
    Color tint = Color::white();
};

// Renderers that share one mesh and one material, drawn with one instanced call.
struct DrawBatch {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    std::span<const InstanceData> instances;
};

// A skinned mesh: per bone, the matrix from mesh space to world space this frame.
struct SkinnedDraw {
    const SkinnedMeshRenderer* renderer = nullptr;  // its mesh, weights and device slot
    const Material* material = nullptr;
    std::vector<Matrix4> bones;
};

// Everything a backend needs to draw one camera.
struct CameraPass {
    Matrix4 view;        // world -> eye (OpenGL eye space: looking down -z)
    Matrix4 projection;  // eye -> clip
    ClearFlags clearFlags = ClearFlags::SolidColor;
    Color background;
    RenderTexture* target = nullptr;  // nullptr: the screen
    int width = 0, height = 0;        // size of the target in pixels
    struct Light {
        Vector3 direction{0, -1, 0};   // direction the light travels, world space, unit length
        Color color = Color::black();  // colour x intensity
    };
    Light lights[4];
    int lightCount = 0;
    Color ambient = Color::black();
    Color sheen = Color::black();        // added to lit surfaces whatever their colour
    std::vector<DrawBatch> opaque;       // any order
    std::vector<DrawBatch> transparent;  // back to front
    std::vector<SkinnedDraw> skinned;    // drawn after the opaque batches
};

class RenderDevice {
  public:
    virtual ~RenderDevice() = default;
    virtual const char* name() const = 0;
    // True when pixels really are drawn (a GPU, or llvmpipe).
    virtual bool drawsPixels() const = 0;
    // Samples per pixel of the screen it draws (0: not multisampled, edges are not smoothed).
    virtual int screenSamples() const { return 0; }

    virtual void beginFrame(ScreenSize screen) { (void)screen; }
    virtual void drawPass(const CameraPass& pass) = 0;
    // Quads already in draw order, in screen pixels.
    virtual void drawOverlay(const std::vector<OverlayQuad>& quads, ScreenSize screen) = 0;
    // After the frame's last draw; the windowed device presents here through its host.
    virtual void endFrame() {}
    // Waits until the GPU has finished every command given so far.
    virtual void finish() {}
    // Reads the rectangle (x, y, w, h) (origin bottom-left) of a target (nullptr: the screen) as RGBA8 rows
    // from the bottom into out (w * h * 4 bytes). The caller has checked the rectangle.
    virtual bool readPixels(RenderTexture* source, int x, int y, int w, int h, uint8_t* out) = 0;

    // GPU objects (textures, framebuffers, buffers, vertex arrays) made since the device opened, and those
    // alive now. The null device makes none.
    virtual long gpuObjectsCreated() const { return 0; }
    virtual long gpuObjectsLive() const { return 0; }

  protected:
    // Bookkeeping that both backends keep on render textures.
    static void noteTargetDrawn(RenderTexture& target, const CameraPass& pass);
};

std::unique_ptr<RenderDevice> createNullDevice();

}  // namespace engine
