/*
 * Keeps a body's settings and velocities in plain fields and carries velocities over to a Bullet
 * body while the object has one in a physics world. Velocity setters write the field and, where
 * allowed, the live body; the getters prefer the live one. The other setters store the value and
 * mark the world's record for a rebuild through settingsChanged(). onEnable() joins the current
 * world, onDisable() leaves it, and Transform changes in between mark the pose.
 */
#include "engine/physics/rigid_body.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"

#include "world_impl.h"

namespace engine {

using physics_detail::fromBt;
using physics_detail::Impl;
using physics_detail::toBt;

namespace {
bool finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

// Velocities come through the getters, so a moving original hands over its live speed. physicsRec_
// is not copied and starts null: the copy has to join a world itself.
RigidBody::RigidBody(const RigidBody& o)
    : Component(o),
      velocity_(o.velocity()),
      angularVelocity_(o.angularVelocity()),
      mass_(o.mass_),
      useGravity_(o.useGravity_),
      isKinematic_(o.isKinematic_),
      freezeRotation_(o.freezeRotation_),
      drag_(o.drag_),
      angularDrag_(o.angularDrag_) {}

Vector3 RigidBody::velocity() const {
    if (btRigidBody* b = Impl::bodyOf(physicsRec_)) return fromBt(b->getLinearVelocity());
    return velocity_;
}

void RigidBody::setVelocity(Vector3 v) {
    if (!finite(v)) throw std::invalid_argument("velocity must be finite");
    velocity_ = v;
    btRigidBody* b = Impl::bodyOf(physicsRec_);
    // A kinematic body keeps the value in the field alone. Activation follows because Bullet does
    // not move a sleeping body, whatever its velocity.
    if (b && !isKinematic_) {
        b->setLinearVelocity(toBt(v));
        b->activate(true);
    }
}

Vector3 RigidBody::angularVelocity() const {
    if (btRigidBody* b = Impl::bodyOf(physicsRec_)) return fromBt(b->getAngularVelocity());
    return angularVelocity_;
}

void RigidBody::setAngularVelocity(Vector3 v) {
    if (!finite(v)) throw std::invalid_argument("angular velocity must be finite");
    angularVelocity_ = v;
    btRigidBody* b = Impl::bodyOf(physicsRec_);
    if (b && !isKinematic_ && !freezeRotation_) {
        b->setAngularVelocity(toBt(v));
        b->activate(true);
    }
}

void RigidBody::settingsChanged() {
    if (physicsRec_) physicsRec_->world->markRebuild(*physicsRec_);
}

void RigidBody::setMass(float mass) {
    // Written as !(mass > 0) so that NaN, which fails every ordered comparison, is refused too.
    if (!(mass > 0) || !std::isfinite(mass)) throw std::invalid_argument("mass must be more than 0");
    mass_ = mass;
    settingsChanged();
}

void RigidBody::setUseGravity(bool use) {
    if (useGravity_ == use) return;
    useGravity_ = use;
    settingsChanged();
}

void RigidBody::setIsKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    settingsChanged();
}

void RigidBody::setFreezeRotation(bool freeze) {
    if (freezeRotation_ == freeze) return;
    freezeRotation_ = freeze;
    if (freeze) angularVelocity_ = {};
    settingsChanged();
}

void RigidBody::setDrag(float drag) {
    if (!(drag >= 0 && drag <= 1)) throw std::invalid_argument("drag must be between 0 and 1");
    drag_ = drag;
    settingsChanged();
}

void RigidBody::setAngularDrag(float drag) {
    if (!(drag >= 0 && drag <= 1)) throw std::invalid_argument("angular drag must be between 0 and 1");
    angularDrag_ = drag;
    settingsChanged();
}

bool RigidBody::isSleeping() const {
    btRigidBody* b = Impl::bodyOf(physicsRec_);
    return b && !isKinematic_ && !b->isActive();
}

void RigidBody::wakeUp() {
    if (btRigidBody* b = Impl::bodyOf(physicsRec_)) b->activate(true);
}

void RigidBody::onEnable() {
    if (PhysicsWorld* w = PhysicsWorld::current()) w->impl().addBody(*this);
    transform().addChangeListener(this);
}

void RigidBody::onDisable() {
    transform().removeChangeListener(this);
    // Leaves through the world held in the record, which need not be the current one by now.
    if (physicsRec_) physicsRec_->world->removeBody(*this);
}

void RigidBody::onTransformChanged() {
    if (physicsRec_) physicsRec_->world->markPose(*physicsRec_);
}

}  // namespace engine
