#pragma once
// Physics queries and settings of the running engine's world: gravity, which layers collide, ray casts.
//
// Ray casts hit trigger volumes unless told otherwise (QueryTriggers::Ignore). A ray that starts inside a
// collider does not hit that collider. Hits are exact for boxes and spheres, and see every change made so far
// (a collider moved by its Transform is hit where it now is, without waiting for a step).
//
// Layers: an object's layer is read at every ray cast, and when two colliders first come near each other. An
// object that changes layer while it already touches something keeps that pair until they part.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Collider;
class RigidBody;
class SceneObject;
class Transform;

inline constexpr int kLayerCount = 32;
inline constexpr int kDefaultLayer = 0;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr uint32_t kAllLayers = 0xffffffffu;
// Every layer but "Ignore Raycast".
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

// The mask bit of a layer. Objects whose layer lies outside 0..31 count as the default layer.
constexpr uint32_t layerBit(int layer) {
    return (layer >= 0 && layer < kLayerCount) ? (1u << layer) : (1u << kDefaultLayer);
}

enum class QueryTriggers { Collide, Ignore };

// One hit of a ray cast. The empty record has every field zero or none.
struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;

    SceneObject* sceneObject() const;
    Transform* transform() const;
    RigidBody* rigidBody() const;
};

// The physics of the running engine's world: each call throws std::logic_error when the engine runs without
// one (PhysicsWorld::install).
class Physics {
  public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // Default (0, -9.81, 0).
    static Vector3 gravity();
    static void setGravity(Vector3 gravity);

    // The nearest hit along the ray within maxDistance (no limit by default) on the layers of the mask.
    static std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = kInfinity,
                                             uint32_t layerMask = kDefaultRaycastLayers,
                                             QueryTriggers triggers = QueryTriggers::Collide);
    // Every hit along the ray, in the order the broadphase reports them (not sorted by distance).
    static std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              uint32_t layerMask = kDefaultRaycastLayers,
                                              QueryTriggers triggers = QueryTriggers::Collide);

    // Seams between flush static boxes met by spheres as the continued face; off by default (see
    // PhysicsWorld::setSmoothInternalEdges).
    static bool smoothInternalEdges();
    static void setSmoothInternalEdges(bool on);

    // Colliders on layers a and b stop (or start again) touching and reporting triggers. Layer numbers
    // outside 0..31 throw std::out_of_range.
    static void ignoreLayerCollision(int a, int b, bool ignore = true);
    static bool getIgnoreLayerCollision(int a, int b);
};

}  // namespace engine
