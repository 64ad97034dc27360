#pragma once
// RigidBody: puts its object under the physics world's control, with the colliders of the same object as its
// shape. A dynamic body moves by velocity, gravity and contacts, and writes its pose back to the Transform
// after every step; setting the Transform moves (teleports) it. A kinematic body follows its Transform and
// pushes dynamic bodies without being pushed.
//
// Colliders on child objects are not part of the body; they are separate colliders that follow their objects.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

namespace physics_detail {
class Impl;
struct ObjectRec;
}  // namespace physics_detail

class RigidBody final : public Component {
    ENGINE_COMPONENT(RigidBody)
  public:
    RigidBody() = default;
    RigidBody(const RigidBody& other);  // copies the settings and the current velocities

    // Linear velocity in world units per second. Setting it wakes the body; kinematic bodies ignore it.
    Vector3 velocity() const;
    void setVelocity(Vector3 velocity);
    // Angular velocity in radians per second, about world axes.
    Vector3 angularVelocity() const;
    void setAngularVelocity(Vector3 velocity);

    float mass() const { return mass_; }
    void setMass(float mass);  // more than 0
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool use);
    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool kinematic);
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool freeze);
    // Fraction of the speed lost per second, 0 to 1 (Bullet's damping).
    float drag() const { return drag_; }
    void setDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);

    // A body at rest for a while sleeps until something touches, moves or sets it.
    bool isSleeping() const;
    void wakeUp();

    void onEnable() override;
    void onDisable() override;
    void onTransformChanged() override;

  private:
    friend class physics_detail::Impl;
    void settingsChanged();

    Vector3 velocity_{};
    Vector3 angularVelocity_{};
    float mass_ = 1;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool freezeRotation_ = false;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    physics_detail::ObjectRec* physicsRec_ = nullptr;
};

}  // namespace engine
