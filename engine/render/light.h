#pragma once
// Directional lights and the environment (ambient) light.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

// A directional light: it shines along its transform's forward axis (+z), with colour x intensity.
// Up to four active lights light a "lit" material; further ones are ignored (in enable order).
class Light final : public Component {
    ENGINE_COMPONENT(Light)
  public:
    static constexpr int kMaxLights = 4;
    Light() = default;
    Light(const Light& other);
    ~Light() override;

    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    float intensity() const { return intensity_; }
    // Any value; negative intensities are drawn as 0.
    void setIntensity(float i) { intensity_ = i; }
    // The direction the light travels, in world space.
    Vector3 direction() const;

    // Every active and enabled light of the running engine, in the order they were enabled.
    static std::vector<Light*> allLights();

    void onEnable() override;
    void onDisable() override;

  private:
    Color color_ = Color::white();
    float intensity_ = 1;
    bool registered_ = false;
};

enum class AmbientMode {
    Flat,         // ambientLight x ambientIntensity, live
    Environment,  // taken from the sky and the lights at each refreshAmbient()
};

// Settings of the scene's lighting environment (process-wide, like the rest of the render state).
class RenderSettings {
  public:
    static AmbientMode ambientMode();
    static void setAmbientMode(AmbientMode mode);
    static Color ambientLight();
    static void setAmbientLight(Color c);
    static float ambientIntensity();
    static void setAmbientIntensity(float i);

    // The environment lighting refresh: in Environment mode, recomputes the ambient light from the main
    // camera's background colour (the sky) and the active lights as they are now. It stays as computed until
    // the next refresh, so a light that dims without a refresh leaves the ambient light as it was.
    static void refreshAmbient();
    // The ambient light that lit shaders use this frame.
    static Color effectiveAmbient();
    // A light that lit surfaces give off whatever their own colour (full on faces turned up, a third on
    // upright ones): it keeps near-black surfaces apart from a black sky. Black (none) by default.
    static Color sheen();
    static void setSheen(Color c);

    // How often refreshAmbient() ran (tests, reports).
    static int refreshCount();
    static void reset();  // back to the defaults
};

}  // namespace engine
