/*
 * Gives game code static access to the physics world of the running engine. Each Physics call
 * looks the world up anew through world() and forwards to it, so no state is kept here. The
 * RaycastHit accessors work from the collider pointer alone.
 */
#include "engine/physics/physics.h"

#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {
// The one place where a missing world becomes an exception; callers can use the reference
// unchecked.
PhysicsWorld& world() {
    PhysicsWorld* w = PhysicsWorld::current();
    if (!w) throw std::logic_error("no physics world is installed in the running engine");
    return *w;
}
}  // namespace

SceneObject* RaycastHit::sceneObject() const {
    return collider ? collider->owner() : nullptr;
}
Transform* RaycastHit::transform() const {
    // The owner is tested before transform() is called, so a collider without an object gives
    // nullptr.
    return collider && collider->owner() ? &collider->transform() : nullptr;
}
RigidBody* RaycastHit::rigidBody() const {
    // Looked up at the time of the call, not of the ray cast: a body disabled since the hit is no
    // longer reported.
    return collider ? collider->attachedRigidBody() : nullptr;
}

Vector3 Physics::gravity() {
    return world().gravity();
}
void Physics::setGravity(Vector3 gravity) {
    world().setGravity(gravity);
}

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float maxDistance, uint32_t layerMask,
                                           QueryTriggers triggers) {
    return world().raycast(ray, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::raycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                            QueryTriggers triggers) {
    return world().raycastAll(ray, maxDistance, layerMask, triggers);
}

bool Physics::smoothInternalEdges() {
    return world().smoothInternalEdges();
}
void Physics::setSmoothInternalEdges(bool on) {
    world().setSmoothInternalEdges(on);
}

void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    // The setting is symmetric: ignoring (3, 5) also ignores (5, 3), as the world updates both
    // layers' masks.
    world().ignoreLayerCollision(a, b, ignore);
}
bool Physics::getIgnoreLayerCollision(int a, int b) {
    return world().getIgnoreLayerCollision(a, b);
}

}  // namespace engine
