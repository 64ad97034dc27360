#pragma once
// Transform: local pose (position, rotation, scale) relative to the parent, and the world pose.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Transform final : public Component {
    ENGINE_COMPONENT(Transform)
  public:
    Transform() = default;
    Transform(const Transform& o);

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalPosition(Vector3 p);
    void setLocalRotation(Quaternion q);
    void setLocalScale(Vector3 s);
    void setLocalEulerAngles(Vector3 deg) { setLocalRotation(Quaternion::euler(deg)); }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    Vector3 lossyScale() const;
    void setPosition(Vector3 p);
    void setRotation(Quaternion q);
    void setEulerAngles(Vector3 deg) { setRotation(Quaternion::euler(deg)); }
    void setPositionAndRotation(Vector3 p, Quaternion q);

    void translate(Vector3 worldDelta) { setPosition(position() + worldDelta); }
    // Turns the object about a world axis through a world point (position and rotation both change).
    void rotateAround(Vector3 point, Vector3 axis, float degrees);

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }

    const Matrix4& localToWorld() const;
    const Matrix4& worldToLocal() const;
    Vector3 transformPoint(Vector3 local) const { return localToWorld().transformPoint(local); }
    Vector3 inverseTransformPoint(Vector3 world) const { return worldToLocal().transformPoint(world); }

    Transform* parent() const;
    void setParent(Transform* parent, bool worldPositionStays = true);

    // Changes to this transform or an ancestor's are reported to listening components.
    void addChangeListener(Component* c);
    void removeChangeListener(Component* c);
    // Grows on every change of the world pose.
    uint32_t version() const { return version_; }

  private:
    friend class SceneObject;
    void invalidate();  // this and every descendant: the cached world pose is stale

    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    void refreshWorld() const;

    // The world pose, worked out when first asked for after a change.
    mutable Matrix4 world_;
    mutable Matrix4 inverse_;
    mutable Quaternion worldRotation_;
    mutable Vector3 worldScale_{1, 1, 1};
    mutable bool worldDirty_ = true;
    mutable bool inverseDirty_ = true;
    uint32_t version_ = 0;
    std::vector<Component*> listeners_;
};

}  // namespace engine
