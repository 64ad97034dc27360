/*
 * Holds the settings of colliders and tells the physics world when they or the object's pose
 * change. physicsRec_ links a collider to its record in the world and is null while it is in none.
 * Setters check their input, store it and mark the record for a rebuild; the world does the work
 * at its next flush, before a step or a ray cast. Moves arrive through the Transform's listener
 * list, between onEnable and onDisable.
 */
#include "engine/physics/collider.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"

#include "world_impl.h"

namespace engine {

namespace {
bool finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

Collider::Collider(const Collider& other)
    : Component(other), isTrigger_(other.isTrigger_), center_(other.center_), material_(other.material_) {}

Collider::~Collider() {
    // Normally gone from the world in onDisable already; this also clears events queued during a dispatch.
    if (physicsRec_)
        physicsRec_->world->forget(*this);
    else if (PhysicsWorld* w = PhysicsWorld::current())
        w->impl().forget(*this);
}

void Collider::shapeChanged() {
    // Only marks the record, so several setters in a row cost one rebuild. Outside a world there
    // is nothing to mark: the stored values are read when the shape is built.
    if (physicsRec_) physicsRec_->world->markRebuild(*physicsRec_);
}

void Collider::setIsTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    shapeChanged();
}

void Collider::setCenter(Vector3 center) {
    if (!finite(center)) throw std::invalid_argument("collider centre must be finite");
    center_ = center;
    shapeChanged();
}

void Collider::setMaterial(PhysicsMaterial material) {
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    if (!(material.friction >= 0) || !std::isfinite(material.friction))
        throw std::invalid_argument("friction must be 0 or more");
    if (!(material.bounciness >= 0 && material.bounciness <= 1))
        throw std::invalid_argument("bounciness must be between 0 and 1");
    material_ = material;
    shapeChanged();
}

void Collider::setFriction(float friction) {
    // Goes through setMaterial, so the range checks live in one place.
    setMaterial({friction, material_.bounciness});
}
void Collider::setBounciness(float bounciness) {
    setMaterial({material_.friction, bounciness});
}

int Collider::layer() const {
    return owner() ? owner()->layer() : kDefaultLayer;
}

RigidBody* Collider::attachedRigidBody() const {
    // In a world the record's body is the answer; otherwise the object is searched, and a disabled
    // or inactive body does not count.
    if (physicsRec_) return physicsRec_->rigidBody;
    RigidBody* rb = owner() ? owner()->getComponent<RigidBody>() : nullptr;
    return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}

void Collider::onEnable() {
    if (PhysicsWorld* w = PhysicsWorld::current()) w->impl().addCollider(*this);
    transform().addChangeListener(this);
}

void Collider::onDisable() {
    // Unsubscribes first, because removeCollider may run onTriggerExit hooks, and a move made
    // there should no longer reach this collider.
    transform().removeChangeListener(this);
    if (physicsRec_) physicsRec_->world->removeCollider(*this);
}

void Collider::onTransformChanged() {
    if (!physicsRec_) return;
    // Most moves of a static far from every body (one that bobs in place) need nothing. That is told here
    // from the Transform, which the change has just touched, without reaching the world's record.
    const Transform& t = transform();
    // With quietCentre_.x = 10 and quietHalf_.x = 0.5, a move to x = 10.4 can return early, while
    // 10.6 goes on to markPose. The initial half-size of -1 fails for any position, so an unset
    // region lets every move through.
    const Vector3 p = t.position();
    if (std::fabs(p.x - quietCentre_.x) <= quietHalf_.x && std::fabs(p.y - quietCentre_.y) <= quietHalf_.y &&
        std::fabs(p.z - quietCentre_.z) <= quietHalf_.z && physics_detail::worldScaleOf(t) == quietScale_ &&
        (!quietTurnOnly_ || physics_detail::worldRotationOf(t) == quietTurn_))
        return;
    physicsRec_->world->markPose(*physicsRec_);
}

void BoxCollider::setSize(Vector3 size) {
    if (!finite(size) || size.x < 0 || size.y < 0 || size.z < 0)
        throw std::invalid_argument("box size must be finite and not negative");
    size_ = size;
    shapeChanged();
}

void SphereCollider::setRadius(float radius) {
    if (!(radius >= 0) || !std::isfinite(radius))
        throw std::invalid_argument("sphere radius must be finite and not negative");
    radius_ = radius;
    shapeChanged();
}

}  // namespace engine
