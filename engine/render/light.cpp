/*
 * Keeps enabled lights in a shared registry and works out the scene's ambient colour. Lights enter
 * the list in onEnable and leave it in onDisable or on destruction. The ambient settings live in
 * one process-wide Environment. refreshAmbient() stores a snapshot taken from the camera
 * background and the active lights, and effectiveAmbient() returns either that snapshot or the
 * flat colour, depending on the mode.
 */
#include "engine/render/light.h"

#include <algorithm>

#include "engine/core/transform.h"
#include "engine/render/camera.h"

#include "registry.h"

namespace engine {

// registered_ is left out because the registry stores addresses, and the copy's own address has
// not been added.
Light::Light(const Light& o) : Component(o), color_(o.color_), intensity_(o.intensity_) {}

Light::~Light() {
    // The lists went with the engine if it stopped first.
    render_registry::Lists* lists = render_registry::current();
    if (registered_ && lists) lists->lights.remove(this);
}

void Light::onEnable() {
    // The flag makes repeated calls harmless: a light is added once per enable.
    if (registered_) return;
    registered_ = true;
    render_registry::lights().add(this);
}

void Light::onDisable() {
    if (!registered_) return;
    registered_ = false;
    if (render_registry::Lists* lists = render_registry::current()) lists->lights.remove(this);
}

Vector3 Light::direction() const {
    return transform().forward();
}

std::vector<Light*> Light::allLights() {
    std::vector<Light*> out;
    render_registry::Lists* lists = render_registry::current();
    if (!lists) return out;
    for (Light* l : lists->lights)
        if (l->isActiveAndEnabled()) out.push_back(l);
    return out;
}

namespace {
struct Environment {
    AmbientMode mode = AmbientMode::Flat;
    Color light{0.35f, 0.35f, 0.38f, 1};
    float intensity = 1;
    Color refreshed = Color::black();
    Color sheen = Color::black();
    int refreshes = 0;
};
Environment& env() {
    static Environment e;
    return e;
}
// Shares of the sky and of the direct light that the refresh turns into ambient light.
constexpr float kSkyShare = 0.5f;
constexpr float kLightShare = 0.2f;
}  // namespace

AmbientMode RenderSettings::ambientMode() {
    return env().mode;
}
void RenderSettings::setAmbientMode(AmbientMode mode) {
    env().mode = mode;
}
Color RenderSettings::ambientLight() {
    return env().light;
}
void RenderSettings::setAmbientLight(Color c) {
    env().light = c;
}
float RenderSettings::ambientIntensity() {
    return env().intensity;
}
void RenderSettings::setAmbientIntensity(float i) {
    env().intensity = i;
}
Color RenderSettings::sheen() {
    return env().sheen;
}
void RenderSettings::setSheen(Color c) {
    env().sheen = c;
}
int RenderSettings::refreshCount() {
    return env().refreshes;
}
void RenderSettings::reset() {
    env() = Environment{};
}

void RenderSettings::refreshAmbient() {
    Environment& e = env();
    ++e.refreshes;
    Color sky = Color::black();
    if (Camera* cam = render_registry::mainCamera()) sky = cam->backgroundColor();
    Color lights = Color::black();
    for (Light* l : Light::allLights()) {
        float k = std::max(0.0f, l->intensity());
        lights.r += l->color().r * k;
        lights.g += l->color().g * k;
        lights.b += l->color().b * k;
    }
    e.refreshed = {clamp01(sky.r * kSkyShare + lights.r * kLightShare),
                   clamp01(sky.g * kSkyShare + lights.g * kLightShare),
                   clamp01(sky.b * kSkyShare + lights.b * kLightShare), 1};
}

Color RenderSettings::effectiveAmbient() {
    const Environment& e = env();
    // The snapshot is returned as it is; intensity scales only the flat colour, and a negative
    // intensity counts as 0.
    if (e.mode == AmbientMode::Environment) return e.refreshed;
    float k = std::max(0.0f, e.intensity);
    return {e.light.r * k, e.light.g * k, e.light.b * k, 1};
}

}  // namespace engine
