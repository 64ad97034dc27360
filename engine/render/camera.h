#pragma once
// Camera: draws the renderers of the layers in its culling mask into its target (a RenderTexture, or the
// screen), after clearing it. Enabled cameras draw every frame in the order of their depth (lower first;
// equal depths in the order they were enabled). The main camera is the camera on the active object tagged
// "MainCamera".
//
// Screen points are pixels of the camera's target with the origin at the bottom left; their z is the
// distance from the camera along its forward axis. The camera looks along its transform's +z, y up.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_device.h"

namespace engine {

class RenderTexture;

inline constexpr const char* kMainCameraTag = "MainCamera";

class Camera final : public Component {
    ENGINE_COMPONENT(Camera)
  public:
    Camera() = default;
    Camera(const Camera& other);
    ~Camera() override;

    // Of the running engine: the first enabled camera on an active object tagged "MainCamera", or nullptr.
    static Camera* main();
    // Every active and enabled camera of the running engine, in the order they were enabled.
    static std::vector<Camera*> allCameras();

    Color backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) { background_ = c; }
    ClearFlags clearFlags() const { return clearFlags_; }
    void setClearFlags(ClearFlags f) { clearFlags_ = f; }
    // Bit n set: renderers on layer n are drawn. -1 (every bit) draws all layers.
    int32_t cullingMask() const { return cullingMask_; }
    void setCullingMask(int32_t mask) { cullingMask_ = mask; }
    bool seesLayer(int layer) const {
        return layer >= 0 && layer < 32 && ((static_cast<uint32_t>(cullingMask_) >> layer) & 1u);
    }
    float depth() const { return depth_; }
    void setDepth(float d) { depth_ = d; }

    bool orthographic() const { return orthographic_; }
    void setOrthographic(bool o) { orthographic_ = o; }
    float orthographicSize() const { return orthoSize_; }  // half the view's height in world units
    void setOrthographicSize(float s) { orthoSize_ = s; }
    float fieldOfView() const { return fov_; }  // vertical, degrees
    void setFieldOfView(float deg) { fov_ = deg; }
    float nearClipPlane() const { return near_; }
    float farClipPlane() const { return far_; }
    void setNearClipPlane(float n) { near_ = n; }
    void setFarClipPlane(float f) { far_ = f; }

    // The target, or nullptr for the screen. The camera does not own it.
    RenderTexture* targetTexture() const;
    void setTargetTexture(RenderTexture* target);

    // Size of the target in pixels (the screen's when it has none); at least 1 x 1.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

    // World -> eye space (OpenGL convention, looking down -z) and eye -> clip space.
    Matrix4 worldToCameraMatrix() const;
    Matrix4 projectionMatrix() const;
    Matrix4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

    Vector3 worldToScreenPoint(Vector3 world) const;
    Vector3 screenToWorldPoint(Vector3 screen) const;
    // From the near plane through the screen point (x, y; z is ignored).
    Ray screenPointToRay(Vector3 screen) const;
    Vector3 worldToViewportPoint(Vector3 world) const;  // x, y in 0..1 across the target

    // Draws this camera once, now, into its target, whether or not it is enabled. Needs an installed
    // render system; logs an error and does nothing without one.
    void render();

    void onEnable() override;
    void onDisable() override;

    // Order of enabling, for the stable sort of equal depths.
    uint64_t enableOrder() const { return enableOrder_; }

  private:
    Color background_{0.19f, 0.30f, 0.47f, 1.0f};
    ClearFlags clearFlags_ = ClearFlags::SolidColor;
    int32_t cullingMask_ = -1;
    float depth_ = 0;
    bool orthographic_ = false;
    float orthoSize_ = 5;
    float fov_ = 60;
    float near_ = 0.3f, far_ = 1000;
    Ref<RenderTexture> target_;
    uint64_t enableOrder_ = 0;
    bool registered_ = false;
};

}  // namespace engine
