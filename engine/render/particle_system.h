#pragma once
// ParticleSystem: a burst of small cubes (or any mesh) that fly out from the object, slow down, fall,
// shrink and fade. It plays by itself when it becomes active (a copy made from a template plays at once),
// is simulated on the CPU with the frame time and drawn as one instanced batch.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Mesh;
class Material;

struct ParticleSettings {
    int burstCount = 24;    // particles per play
    float lifetime = 0.8f;  // seconds; each particle lives 0.75..1 of it
    float speed = 3.0f;     // initial speed; each particle gets 0.5..1 of it
    float size = 0.12f;     // edge length at birth
    float endSize = 0.0f;   // edge length at death (linear)
    float gravity = 4.0f;   // downward acceleration
    float drag = 1.5f;      // velocity lost per second, as a fraction
    float spin = 360.0f;    // degrees per second, about a random axis
    Color startColor = Color::white();
    Color endColor = Color(1, 1, 1, 0);  // the colour fades towards this
    bool playOnEnable = true;
};

class ParticleSystem final : public Component {
    ENGINE_COMPONENT(ParticleSystem)
  public:
    struct Particle {
        Vector3 position, velocity, axis;
        float age = 0, lifetime = 1, angle = 0;
    };

    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem& other);  // the settings, mesh and material; no live particles
    ~ParticleSystem() override;

    ParticleSettings& settings() { return settings_; }
    const ParticleSettings& settings() const { return settings_; }

    // The mesh of one particle (a shared unit cube by default) and the material (a shared "transparent"
    // white material by default; its colour multiplies the particle colour).
    Mesh* mesh() const;
    void setMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }
    Material* material() const;
    void setMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }

    // Emits a burst at the object's current position.
    void play();
    void stop() { particles_.clear(); }
    bool isPlaying() const { return !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }

    // Advances every particle by dt seconds and drops the dead ones (the render system calls it each frame).
    void simulate(float dt);
    // Size and colour of a particle at its age.
    float sizeAt(const Particle& p) const;
    Color colorAt(const Particle& p) const;
    // World box around the live particles (empty at the object's position when none live).
    Bounds bounds() const;

    void onEnable() override;
    void onDisable() override;

  private:
    float random01();
    ParticleSettings settings_;
    std::shared_ptr<Mesh> mesh_;
    std::shared_ptr<Material> material_;
    std::vector<Particle> particles_;
    uint32_t rng_ = 0;
    bool registered_ = false;
};

}  // namespace engine
