#pragma once
// Colliders: the shapes of the physics world. A collider on an object with an enabled rigid body is part of
// that body (triggers ride along with it); any other collider is static and follows its object whenever the
// object's Transform changes, at the cost of one broadphase update.
//
// Triggers report onTriggerEnter / onTriggerExit to every active behaviour of both objects when they start
// and stop overlapping another collider, as long as at least one of the two belongs to a rigid body. A
// collider that is disabled, deactivated or destroyed while it overlaps something ends that overlap: each
// side whose collider and object are still alive and active gets onTriggerExit at once (for a destroyed
// collider, at the end of the frame, when it leaves the world; the argument may then be the dying collider,
// still readable during the call). Hooks run after the physics step, never inside Bullet; a behaviour that
// became inactive or died meanwhile is skipped.
//
// Friction and bounciness of two touching colliders multiply, so a frictionless collider slides on anything.
// A rigid body takes its material from its first solid collider.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class RigidBody;

namespace physics_detail {
class Impl;
struct ObjectRec;
}  // namespace physics_detail

struct PhysicsMaterial {
    float friction = 0.6f;    // 0 or more
    float bounciness = 0.0f;  // 0 to 1
};

class Collider : public Component {
  public:
    Collider() = default;
    Collider(const Collider& other);  // copies the settings; the copy is not in any world yet
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool trigger);
    // Offset of the shape from the object's origin, in the object's local space.
    Vector3 center() const { return center_; }
    void setCenter(Vector3 center);
    const PhysicsMaterial& material() const { return material_; }
    void setMaterial(PhysicsMaterial material);
    float friction() const { return material_.friction; }
    void setFriction(float friction);
    float bounciness() const { return material_.bounciness; }
    void setBounciness(float bounciness);

    int layer() const;
    // The enabled rigid body on this collider's own object, or nullptr (the collider is static).
    RigidBody* attachedRigidBody() const;

    void onEnable() override;
    void onDisable() override;
    void onTransformChanged() override;

  protected:
    struct ShapeInfo {
        bool sphere = false;
        Vector3 size;      // boxes
        float radius = 0;  // spheres
    };
    virtual ShapeInfo shapeInfo() const = 0;
    // Derived setters call this: the world rebuilds the shape before its next step or query.
    void shapeChanged();

  private:
    friend class physics_detail::Impl;
    bool isTrigger_ = false;
    Vector3 center_{};
    PhysicsMaterial material_{};
    physics_detail::ObjectRec* physicsRec_ = nullptr;
    // Set by the world: while the object's position stays within quietHalf_ of quietCentre_ on every axis,
    // its world scale is quietScale_ and (if quietTurnOnly_) its world rotation is quietTurn_, a change of
    // its Transform needs nothing from the world. A negative half-size holds no position.
    Vector3 quietCentre_{};
    Vector3 quietHalf_{-1, -1, -1};
    Vector3 quietScale_{};
    Quaternion quietTurn_{};
    bool quietTurnOnly_ = false;
};

class BoxCollider final : public Collider {
    ENGINE_COMPONENT(BoxCollider)
  public:
    // Full size in the object's local space, scaled by the object's scale; default (1, 1, 1).
    Vector3 size() const { return size_; }
    void setSize(Vector3 size);

  protected:
    ShapeInfo shapeInfo() const override { return {false, size_, 0}; }

  private:
    Vector3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
    ENGINE_COMPONENT(SphereCollider)
  public:
    // Radius before scaling (the largest axis of the object's scale applies); default 0.5.
    float radius() const { return radius_; }
    void setRadius(float radius);

  protected:
    ShapeInfo shapeInfo() const override { return {true, {}, radius_}; }

  private:
    float radius_ = 0.5f;
};

}  // namespace engine
