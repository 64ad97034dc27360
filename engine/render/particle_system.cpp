/*
 * Spawns bursts of particles, moves them on the CPU and answers how large, what colour and where
 * they are. A system puts itself on the engine's list of particle systems while enabled; the
 * render system walks that list, calling simulate and then reading the particles, their sizes and
 * colours and the box around them to draw. The particles live in one vector that play appends to,
 * simulate thins out and onDisable empties.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

#include "registry.h"

namespace engine {

namespace {
std::shared_ptr<Mesh> defaultMesh() {
    static std::shared_ptr<Mesh> m = [] {
        auto c = Mesh::cube();
        c->setName("Particle");
        return c;
    }();
    return m;
}
std::shared_ptr<Material> defaultMaterial() {
    static std::shared_ptr<Material> m =
        std::make_shared<Material>(Shader::transparent(), "Default-Particle");
    return m;
}
// Each system draws from its own small generator, so effects leave the game's random draws alone while
// runs with the same seed still look the same.
uint32_t nextSeed() {
    static uint32_t counter = 0x9E3779B9u;
    counter = counter * 1664525u + 1013904223u;
    return counter | 1u;
}
}  // namespace

// Neither the generator state nor the registration is copied: the copy starts unregistered and
// takes a seed of its own at its first random draw.
ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : Component(o), settings_(o.settings_), mesh_(o.mesh_), material_(o.material_) {}

ParticleSystem::~ParticleSystem() {
    // The lists went with the engine if it stopped first.
    render_registry::Lists* lists = render_registry::current();
    if (registered_ && lists) lists->particleSystems.remove(this);
}

void ParticleSystem::onEnable() {
    if (!registered_) {
        registered_ = true;
        render_registry::particleSystems().add(this);
    }
    if (settings_.playOnEnable) play();
}

void ParticleSystem::onDisable() {
    if (registered_) {
        registered_ = false;
        if (render_registry::Lists* lists = render_registry::current()) lists->particleSystems.remove(this);
    }
    particles_.clear();
}

Mesh* ParticleSystem::mesh() const {
    if (mesh_ && !mesh_->isDestroyed()) return mesh_.get();
    return defaultMesh().get();
}

Material* ParticleSystem::material() const {
    if (material_ && !material_->isDestroyed()) return material_.get();
    return defaultMaterial().get();
}

float ParticleSystem::random01() {
    // Zero marks an unseeded generator. It must not go on as zero, because the shifts and xors
    // below would then yield zero for ever; nextSeed returns an odd number, so never zero.
    if (rng_ == 0) rng_ = nextSeed();
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result runs from 0 up to, but not including, 1.
    return (rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::play() {
    Vector3 origin = owner() ? transform().position() : Vector3{};
    for (int i = 0; i < settings_.burstCount; ++i) {
        // A direction on the upper half of the unit sphere, evenly spread.
        float y = random01();
        float a = random01() * 2 * kPi;
        // Evenly spread heights cover the sphere's area evenly; r puts the direction back on the
        // unit sphere, as y = 0.6 gives r = 0.8.
        float r = std::sqrt(std::max(0.0f, 1 - y * y));
        Vector3 dir{r * std::cos(a), y, r * std::sin(a)};
        Particle p;
        p.position = origin;
        p.velocity = dir * (settings_.speed * (0.5f + 0.5f * random01()));
        p.axis = Vector3{random01() - 0.5f, random01() - 0.5f, random01() - 0.5f}.normalized();
        if (p.axis.sqrLength() == 0) p.axis = Vector3::up();
        // Kept above zero because sizeAt and colorAt divide by it.
        p.lifetime = std::max(1e-3f, settings_.lifetime * (0.75f + 0.25f * random01()));
        p.angle = random01() * 360.0f;
        particles_.push_back(p);
    }
}

void ParticleSystem::simulate(float dt) {
    if (dt <= 0 || particles_.empty()) return;
    // A long frame must not turn the velocity round: with drag 1.5 and dt 1 the factor would be
    // -0.5, so it stops at 0.
    const float keep = std::max(0.0f, 1.0f - settings_.drag * dt);
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity = p.velocity * keep;
        p.velocity.y -= settings_.gravity * dt;
        p.position += p.velocity * dt;
        p.angle = std::fmod(p.angle + settings_.spin * dt, 360.0f);
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
}

float ParticleSystem::sizeAt(const Particle& p) const {
    float t = clamp01(p.age / p.lifetime);
    return settings_.size + (settings_.endSize - settings_.size) * t;
}

Color ParticleSystem::colorAt(const Particle& p) const {
    return lerp(settings_.startColor, settings_.endColor, p.age / p.lifetime);
}

Bounds ParticleSystem::bounds() const {
    if (particles_.empty()) return {owner() ? transform().position() : Vector3{}, {}};
    Bounds b{particles_[0].position, {}};
    float pad = 0;
    for (const Particle& p : particles_) {
        b.encapsulate(p.position);
        pad = std::max(pad, sizeAt(p));
    }
    // A spinning cube of edge s reaches s * sqrt(3) / 2 from its centre.
    b.extents += Vector3::one() * (pad * 0.8660254f);
    return b;
}

}  // namespace engine
