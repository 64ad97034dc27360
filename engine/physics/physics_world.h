#pragma once
// PhysicsWorld: the Bullet world of an engine. It is installed once per engine, before the first collider or
// rigid body is enabled (colliders and bodies of an engine without one are not simulated), and steps once per
// fixed step of the engine's frame, after fixedUpdate:
//   1. changes made since the last step reach Bullet (new, removed and moved colliders and bodies);
//   2. one Bullet step of exactly the fixed step (no substeps, no interpolation);
//   3. dynamic bodies write their pose back to their Transform;
//   4. trigger enter and leave events of that step go to the behaviours of both objects.
// Trigger overlaps are those of the step's collision detection, which sees the poses the step started from.
// The world lives as long as the engine that runs it: the engine frees it after its scenes, whose colliders
// leave the world first.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/physics.h"

namespace engine {

class Engine;

namespace physics_detail {
class Impl;
}

class PhysicsWorld {
  public:
    // Makes the engine's world and hooks it into the engine's fixed steps. Throws std::logic_error when the
    // engine has one already.
    static PhysicsWorld& install(Engine& engine);
    // The world of the running engine, or nullptr when it runs without physics.
    static PhysicsWorld* current();

    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;
    ~PhysicsWorld();

    // One physics step of dt seconds (the engine calls it once per fixed step).
    void step(float dt);

    Vector3 gravity() const;
    void setGravity(Vector3 gravity);

    // Internal edges: off by default. When on, a sphere on a rigid body that rolls across the seam between
    // two flush static boxes meets the continued face there rather than the edge of the box it leaves or
    // reaches, so it gets no sideways kick at the seam. A real edge (no static solid below the sphere's
    // centre beyond it) is left as it is, and the sphere rolls off. Applies from the next contact on.
    bool smoothInternalEdges() const;
    void setSmoothInternalEdges(bool on);

    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance, uint32_t layerMask,
                                      QueryTriggers triggers);
    std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                       QueryTriggers triggers);

    void ignoreLayerCollision(int a, int b, bool ignore);
    bool getIgnoreLayerCollision(int a, int b) const;

    struct Stats {
        int colliders = 0;          // registered colliders
        int rigidBodies = 0;        // registered rigid bodies
        int simulatedObjects = 0;   // objects Bullet walks every step (rigid bodies only)
        int broadphaseObjects = 0;  // what has a broadphase proxy: what a pair can find
        int dormantStatics = 0;     // static objects far from every body, kept out of the broadphase
        int overlappingPairs = 0;
        int triggerOverlaps = 0;
        int broadphaseDepth = 0;  // the deeper of the broadphase's two trees (0 when empty)
        int64_t steps = 0;
    };
    Stats stats() const;

    physics_detail::Impl& impl() { return *impl_; }

  private:
    explicit PhysicsWorld(Engine& engine);
    Engine* engine_;
    std::unique_ptr<physics_detail::Impl> impl_;
};

}  // namespace engine
