#include "engine/physics/physics.h"

#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace engine {

SceneObject* RaycastHit::sceneObject() const {
    return collider ? collider->owner() : nullptr;
}
Transform* RaycastHit::transform() const {
    return collider && collider->owner() ? &collider->transform() : nullptr;
}
RigidBody* RaycastHit::rigidBody() const {
    return collider ? collider->attachedRigidBody() : nullptr;
}

Vector3 Physics::gravity() {
    return PhysicsWorld::current().gravity();
}
void Physics::setGravity(Vector3 gravity) {
    PhysicsWorld::current().setGravity(gravity);
}

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float maxDistance, uint32_t layerMask,
                                           QueryTriggers triggers) {
    return PhysicsWorld::current().raycast(ray, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::raycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                            QueryTriggers triggers) {
    return PhysicsWorld::current().raycastAll(ray, maxDistance, layerMask, triggers);
}

bool Physics::smoothInternalEdges() {
    return PhysicsWorld::current().smoothInternalEdges();
}
void Physics::setSmoothInternalEdges(bool on) {
    PhysicsWorld::current().setSmoothInternalEdges(on);
}

void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
    PhysicsWorld::current().ignoreLayerCollision(a, b, ignore);
}
bool Physics::getIgnoreLayerCollision(int a, int b) {
    return PhysicsWorld::current().getIgnoreLayerCollision(a, b);
}

}  // namespace engine
