/*
 * Keeps the local pose as the source of truth and derives the world pose from it on demand.
 * Setters write local values, converting from world space through the parent where needed, then
 * call invalidate, which marks this transform and its descendants stale and tells the listeners.
 * Getters refresh a stale cache, climbing through stale ancestors first. The inverse matrix has
 * its own flag, as it is needed less often than the world matrix.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/scene_object.h"

namespace engine {

// Only the local pose is copied. The caches start stale, the version starts at 0, and the
// listeners stay with the original.
Transform::Transform(const Transform& o)
    : Component(o),
      localPosition_(o.localPosition_),
      localRotation_(o.localRotation_),
      localScale_(o.localScale_) {}

Transform* Transform::parent() const {
    SceneObject* p = owner() ? owner()->parent() : nullptr;
    return p ? &p->transform() : nullptr;
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    sceneObject().setParent(parent ? parent->owner() : nullptr, worldPositionStays);
}

void Transform::refreshWorld() const {
    Matrix4 local = Matrix4::trs(localPosition_, localRotation_, localScale_);
    if (Transform* p = parent()) {
        // This call must come first: it refreshes the parent, and the next two lines read the
        // parent's cached fields directly.
        world_ = p->localToWorld() * local;
        worldRotation_ = p->worldRotation_ * localRotation_;
        worldScale_ = scale(p->worldScale_, localScale_);
    } else {
        world_ = local;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    worldDirty_ = false;
    inverseDirty_ = true;
}

const Matrix4& Transform::localToWorld() const {
    if (worldDirty_) refreshWorld();
    return world_;
}

const Matrix4& Transform::worldToLocal() const {
    if (worldDirty_) refreshWorld();
    if (inverseDirty_) {
        inverse_ = world_.inverse();
        inverseDirty_ = false;
    }
    return inverse_;
}

Vector3 Transform::position() const {
    if (!worldDirty_) return world_.translation();
    // Only the position is asked for: no need to build the whole matrix (the arithmetic is the same).
    Transform* p = parent();
    // The cache stays stale here; only the parent's matrix may be refreshed.
    return p ? p->localToWorld().transformPoint(localPosition_) : localPosition_;
}

Quaternion Transform::rotation() const {
    if (worldDirty_) refreshWorld();
    return worldRotation_;
}

Vector3 Transform::lossyScale() const {
    if (worldDirty_) refreshWorld();
    return worldScale_;
}

void Transform::setLocalPosition(Vector3 p) {
    localPosition_ = p;
    invalidate();
}

void Transform::setLocalRotation(Quaternion q) {
    // Normalizing on every write keeps rounding from building up into a rotation that also scales.
    localRotation_ = q.normalized();
    invalidate();
}

void Transform::setLocalScale(Vector3 s) {
    localScale_ = s;
    invalidate();
}

void Transform::setPosition(Vector3 p) {
    Transform* par = parent();
    localPosition_ = par ? par->worldToLocal().transformPoint(p) : p;
    invalidate();
}

void Transform::setRotation(Quaternion q) {
    Transform* par = parent();
    // Solves parent * local = q for local. With the parent turned 30 degrees about an axis and q
    // 90 about the same one, the local turn is 60.
    localRotation_ = (par ? par->rotation().inverse() * q : q).normalized();
    invalidate();
}

void Transform::setPositionAndRotation(Vector3 p, Quaternion q) {
    Transform* par = parent();
    // Both halves are written before the single invalidate, so listeners are told once and never
    // see a new position with an old rotation.
    if (par) {
        localPosition_ = par->worldToLocal().transformPoint(p);
        localRotation_ = (par->rotation().inverse() * q).normalized();
    } else {
        localPosition_ = p;
        localRotation_ = q.normalized();
    }
    invalidate();
}

void Transform::rotateAround(Vector3 point, Vector3 axis, float degrees) {
    Quaternion turn = Quaternion::angleAxis(degrees, axis);
    Vector3 p = point + turn * (position() - point);
    setPositionAndRotation(p, turn * rotation());
}

void Transform::addChangeListener(Component* c) {
    // A component is listed once, however often it is added, so one removal is enough.
    if (std::find(listeners_.begin(), listeners_.end(), c) == listeners_.end()) listeners_.push_back(c);
}

void Transform::removeChangeListener(Component* c) {
    std::erase(listeners_, c);
}

void Transform::invalidate() {
    // The flags are set before the listeners run, so a listener that reads the pose gets the new
    // one.
    worldDirty_ = true;
    inverseDirty_ = true;
    ++version_;
    for (Component* c : listeners_) c->onTransformChanged();
    // Descendants are visited even if already stale, because their versions and listeners must
    // still learn of this change.
    if (SceneObject* o = owner())
        for (size_t i = 0; i < o->childCount(); ++i) o->child(i)->transform().invalidate();
}

}  // namespace engine
