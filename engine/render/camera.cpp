/*
 * Turns a camera's transform and lens settings into matrices and converts points between world,
 * screen and viewport. Enabling and disabling put the camera in and out of the render registry's
 * list, from which allCameras() picks the active ones. The conversions depend on the pixel size of
 * the target, or of the screen without one, so their results change when that does. Drawing itself
 * is handed to the running engine's render system.
 */
#include "engine/render/camera.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"

#include "registry.h"

namespace engine {

// registered_ and enableOrder_ are left at their defaults: the copy is in no list yet, and a
// copied true would make its onEnable() return without adding it.
Camera::Camera(const Camera& o)
    : Component(o),
      background_(o.background_),
      clearFlags_(o.clearFlags_),
      cullingMask_(o.cullingMask_),
      depth_(o.depth_),
      orthographic_(o.orthographic_),
      orthoSize_(o.orthoSize_),
      fov_(o.fov_),
      near_(o.near_),
      far_(o.far_),
      target_(o.target_) {}

Camera::~Camera() {
    // The lists went with the engine if it stopped first.
    render_registry::Lists* lists = render_registry::current();
    // The list holds bare pointers, so a camera destroyed while registered must take itself out.
    if (registered_ && lists) lists->cameras.remove(this);
}

void Camera::onEnable() {
    if (registered_) return;
    registered_ = true;
    enableOrder_ = render_registry::nextEnableOrder();
    render_registry::cameras().add(this);
}

void Camera::onDisable() {
    if (!registered_) return;
    registered_ = false;
    if (render_registry::Lists* lists = render_registry::current()) lists->cameras.remove(this);
}

Camera* Camera::main() {
    return render_registry::mainCamera();
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    render_registry::Lists* lists = render_registry::current();
    if (!lists) return out;
    for (Camera* c : lists->cameras)
        if (c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

RenderTexture* Camera::targetTexture() const {
    return target_.get();
}
void Camera::setTargetTexture(RenderTexture* target) {
    target_ = Ref<RenderTexture>(target);
}

int Camera::pixelWidth() const {
    int w = target_ ? target_->width() : screenSize().width;
    // At least 1, so that aspect() and the screen conversions never divide by zero.
    return w > 0 ? w : 1;
}

int Camera::pixelHeight() const {
    int h = target_ ? target_->height() : screenSize().height;
    return h > 0 ? h : 1;
}

Matrix4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    // The scale is replaced by one, so that a scaled object does not distort the view.
    Matrix4 v = Matrix4::trs(t.position(), t.rotation(), Vector3::one()).inverse();
    // Our cameras look along +z; OpenGL's eye space looks down -z.
    for (int c = 0; c < 4; ++c) v.m[c][2] = -v.m[c][2];
    return v;
}

Matrix4 Camera::projectionMatrix() const {
    return orthographic_ ? Matrix4::orthographic(orthoSize_, aspect(), near_, far_)
                         : Matrix4::perspective(fov_, aspect(), near_, far_);
}

Vector3 Camera::worldToScreenPoint(Vector3 world) const {
    Vector3 eye = worldToCameraMatrix().transformPoint(world);
    Vector3 ndc = projectionMatrix().projectPoint(eye);
    // Maps -1..1 to pixels: x = 0.5 on a target 800 wide gives 0.75 * 800 = 600. Eye space looks
    // down -z, so negating z gives the distance ahead of the camera.
    return {(ndc.x * 0.5f + 0.5f) * pixelWidth(), (ndc.y * 0.5f + 0.5f) * pixelHeight(), -eye.z};
}

Vector3 Camera::worldToViewportPoint(Vector3 world) const {
    Vector3 s = worldToScreenPoint(world);
    return {s.x / pixelWidth(), s.y / pixelHeight(), s.z};
}

namespace {
// The point of the camera's own space (x right, y up, z forward) under a screen point at distance d.
Vector3 localUnder(const Camera& c, Vector3 screen, float d) {
    float nx = screen.x / c.pixelWidth() * 2.0f - 1.0f;
    float ny = screen.y / c.pixelHeight() * 2.0f - 1.0f;
    // Half the view's height at distance d; an orthographic view has the same at every distance.
    // With a 60 degree field and d = 10 it is about 5.77, so on an 800 x 600 target the pixel x =
    // 600 (nx = 0.5) lies about 3.85 to the right.
    float halfH = c.orthographic() ? c.orthographicSize() : d * std::tan(c.fieldOfView() * kDeg2Rad * 0.5f);
    return {nx * halfH * c.aspect(), ny * halfH, d};
}
}  // namespace

Vector3 Camera::screenToWorldPoint(Vector3 screen) const {
    const Transform& t = transform();
    return t.position() + t.rotation() * localUnder(*this, screen, screen.z);
}

Ray Camera::screenPointToRay(Vector3 screen) const {
    const Transform& t = transform();
    Vector3 origin = t.position() + t.rotation() * localUnder(*this, screen, near_);
    // Orthographic rays are all parallel to the forward axis. Perspective rays spread out, so the
    // direction comes from a second point one unit deeper under the same pixel.
    if (orthographic_) return Ray(origin, t.forward());
    Vector3 through = t.position() + t.rotation() * localUnder(*this, screen, near_ + 1.0f);
    return Ray(origin, through - origin);
}

void Camera::render() {
    auto* rs = Engine::runningModule<RenderSystem>();
    if (!rs) {
        log::error("Camera.render: no render system is installed", this);
        return;
    }
    rs->renderCamera(*this);
}

}  // namespace engine
