// ToolUtils: hit tests through the physics ray casts, lookup by name in the scene graph, templates of the
// resources put under a parent, shaders of renderers and world bounds of object trees.
#include <limits>
#include <stdexcept>

#include "engine/core/resources.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/debug_lines.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "util/ToolUtils.h"

using engine::Camera;
using engine::RaycastHit;
using engine::SceneObject;

namespace {

constexpr engine::Color kHitLineColor{1, 0, 0, 1};
constexpr float kHitLineSeconds = 1;

// Shared end of the screen and world tests. The single cast accepts go only if it is the very
// object reported, so something in front can hide it; the other mode looks for go among all
// objects along the ray.
bool hitTest(const engine::Ray& ray, SceneObject* go, RaycastHit& hitInfo, bool rayCastAll) {
    if (!rayCastAll) {
        std::optional<RaycastHit> hit = engine::Physics::raycast(ray);
        if (!hit) return false;
        // Filled before the comparison, so after a false result hitInfo may still describe another
        // object that the ray met.
        hitInfo = *hit;
        engine::DebugLines::drawLine(ray.origin, hit->point, kHitLineColor, kHitLineSeconds);
        return go && hit->sceneObject() == go;
    }
    for (const RaycastHit& hit : engine::Physics::raycastAll(ray)) {
        // Here hitInfo is written only for a match, and a null go matches nothing. If go is hit
        // more than once, the first entry in the order of raycastAll counts.
        if (!go || hit.sceneObject() != go) continue;
        hitInfo = hit;
        engine::DebugLines::drawLine(ray.origin, hit.point, kHitLineColor, kHitLineSeconds);
        return true;
    }
    return false;
}

}  // namespace

bool ToolUtils::IsScreenPointHitSceneObject(Vector3 screenPt, SceneObject* go, Camera* camera,
                                            RaycastHit& hitInfo, bool rayCastAll) {
    // Cleared first, so that a missing camera or a ray that meets nothing does not leave the
    // caller with values from an earlier test.
    hitInfo = RaycastHit{};
    if (!camera) return false;
    return hitTest(camera->screenPointToRay(screenPt), go, hitInfo, rayCastAll);
}

bool ToolUtils::IsScreenPointHitSceneObject(Vector3 screenPt, SceneObject* go, Camera* camera) {
    RaycastHit hit;
    return IsScreenPointHitSceneObject(screenPt, go, camera, hit, false);
}

bool ToolUtils::IsScreenPointHitSceneObject(Vector3 screenPt, SceneObject* go, Camera* camera,
                                            bool rayCastAll) {
    RaycastHit hit;
    return IsScreenPointHitSceneObject(screenPt, go, camera, hit, rayCastAll);
}

bool ToolUtils::IsScreenPointHitSceneObject(Vector3 screenPt, SceneObject* go, bool rayCastAll) {
    RaycastHit hit;
    // A missing main camera needs no check here, as the full overload answers false for a null
    // camera.
    return IsScreenPointHitSceneObject(screenPt, go, Camera::main(), hit, rayCastAll);
}

bool ToolUtils::IsScreenPointHitSceneObject(Vector3 screenPt, SceneObject* go, RaycastHit& hitInfo,
                                            bool rayCastAll) {
    return IsScreenPointHitSceneObject(screenPt, go, Camera::main(), hitInfo, rayCastAll);
}

bool ToolUtils::IsWorldPointHitSceneObject(Vector3 worldPoint, SceneObject* go, Camera* camera,
                                           RaycastHit& hitInfo, bool rayCastAll) {
    hitInfo = RaycastHit{};
    if (!camera) return false;
    const Vector3 origin = camera->transform().position();
    if ((worldPoint - origin).length() <= 0) return false;  // no direction to cast in
    // The point only sets the direction: no distance goes to the cast, so an object lying behind
    // worldPoint can be hit as well.
    return hitTest(engine::Ray(origin, worldPoint - origin), go, hitInfo, rayCastAll);
}

bool ToolUtils::IsWorldPointHitSceneObject(Vector3 worldPoint, SceneObject* go, Camera* camera) {
    RaycastHit hit;
    return IsWorldPointHitSceneObject(worldPoint, go, camera, hit, false);
}

bool ToolUtils::IsWorldPointHitSceneObject(Vector3 worldPoint, SceneObject* go, Camera* camera,
                                           bool rayCastAll) {
    RaycastHit hit;
    return IsWorldPointHitSceneObject(worldPoint, go, camera, hit, rayCastAll);
}

bool ToolUtils::IsWorldPointHitSceneObject(Vector3 worldPoint, SceneObject* go, bool rayCastAll) {
    RaycastHit hit;
    return IsWorldPointHitSceneObject(worldPoint, go, Camera::main(), hit, rayCastAll);
}

bool ToolUtils::IsWorldPointHitSceneObject(Vector3 worldPoint, SceneObject* go, RaycastHit& hitInfo,
                                           bool rayCastAll) {
    return IsWorldPointHitSceneObject(worldPoint, go, Camera::main(), hitInfo, rayCastAll);
}

SceneObject* ToolUtils::FindSceneObjectByName(SceneObject* parent, const std::string& name) {
    if (!parent) return nullptr;
    for (size_t i = 0; i < parent->childCount(); ++i) {
        SceneObject* child = parent->child(i);
        // Destroyed children may still be listed, so alive() is asked before the name. The first
        // exact match in child order wins.
        if (child->alive() && child->name() == name) return child;
    }
    return nullptr;
}

SceneObject* ToolUtils::FindSceneObjectByNameInAllChildren(SceneObject* parent, const std::string& name) {
    if (!parent) return nullptr;
    // Direct children are checked before any subtree is entered, but the subtrees are then
    // searched one after the other to their full depth. With children A and B, a match at A/x/T is
    // found before one at B/T, although the latter is less deep. The parent's own name is never
    // compared.
    if (SceneObject* direct = FindSceneObjectByName(parent, name)) return direct;
    for (size_t i = 0; i < parent->childCount(); ++i) {
        SceneObject* child = parent->child(i);
        if (!child->alive()) continue;
        if (SceneObject* found = FindSceneObjectByNameInAllChildren(child, name)) return found;
    }
    return nullptr;
}

SceneObject* ToolUtils::InstantiateTemplate(const std::string& templateFullpath) {
    auto* tmpl = engine::Resources::load<SceneObject>(templateFullpath);
    // A missing template is reported with its path instead of as a null result, so callers need a
    // try block rather than a null check for that case.
    if (!tmpl)
        throw std::invalid_argument("InstantiateTemplate: no template \"" + templateFullpath +
                                    "\" in the resources");
    return engine::instantiate(*tmpl).get();
}

SceneObject* ToolUtils::InstantiateTemplate(const std::string& templateFullpath, SceneObject* parent,
                                            bool layerFollowParent) {
    SceneObject* made = InstantiateTemplate(templateFullpath);
    // AddChild resets the local transform, so the position, rotation and scale saved in the
    // template's root do not survive this overload.
    AddChild(parent, made, layerFollowParent);
    return made;
}

void ToolUtils::AddChild(SceneObject* parent, SceneObject* child, bool layerFollowParent) {
    if (!parent) throw std::invalid_argument("AddChild: parent is none");
    if (!child) throw std::invalid_argument("AddChild: child is none");
    if (layerFollowParent) child->setLayer(parent->layer());
    child->setParent(parent, true);
    // The local values are relative to the parent, so they are set after setParent and overwrite
    // whatever pose the change of parent left. The child ends up at the parent's origin, unrotated
    // and with local scale 1.
    child->transform().setLocalScale({1, 1, 1});
    child->transform().setLocalRotation(engine::Quaternion::identity());
    child->transform().setLocalPosition({0, 0, 0});
}

void ToolUtils::SetShader(SceneObject* go, engine::Shader* shader) {
    if (!go) throw std::invalid_argument("SetShader: go is none");
    engine::Material* own = nullptr;
    // A MeshRenderer takes precedence: the skinned renderer is looked up only when there is none.
    // An object without a material is skipped, yet its children are still visited.
    if (auto* r = go->getComponent<engine::MeshRenderer>())
        own = r->material();
    else if (auto* s = go->getComponent<engine::SkinnedMeshRenderer>())
        own = s->material();
    if (own) own->setShader(shader);
    for (size_t i = 0; i < go->childCount(); ++i)
        if (go->child(i)->alive()) SetShader(go->child(i), shader);
}

engine::Bounds ToolUtils::CalcGamaObjectBoundsInWorld(SceneObject* go) {
    if (!go) throw std::invalid_argument("CalcGamaObjectBoundsInWorld: go is none");
    // The empty box is what a caller gets for an inactive root; inactive children are filtered out
    // in the loop below before they reach this line.
    if (!go->activeInHierarchy()) return engine::Bounds{};
    engine::Bounds local;
    const engine::Transform* frame = &go->transform();
    auto* filter = go->getComponent<engine::MeshFilter>();
    auto* skinned = go->getComponent<engine::SkinnedMeshRenderer>();
    if (filter && filter->sharedMesh()) {
        // This writes to the shared mesh, so the fresh bounds are seen by every object using it.
        filter->sharedMesh()->recalculateBounds();
        local = filter->sharedMesh()->bounds();
    } else if (skinned && skinned->rootBone()) {
        local = skinned->localBounds();
        // The bounds of a skinned mesh are given relative to its root bone, so the corners must go
        // through that bone's transform instead of the object's own.
        frame = &skinned->rootBone()->transform();
    }
    const Vector3 c = local.center, e = local.extents;
    // All eight corners are needed because a rotation can make any of them the outermost. A box
    // with extents of 1 turned by 45 degrees about z reaches about 1.414 along x and y.
    const Vector3 corners[8] = {c + Vector3{-e.x, e.y, e.z},  c + Vector3{-e.x, e.y, -e.z},
                                c + Vector3{e.x, e.y, e.z},   c + Vector3{e.x, e.y, -e.z},
                                c + Vector3{-e.x, -e.y, e.z}, c + Vector3{-e.x, -e.y, -e.z},
                                c + Vector3{e.x, -e.y, e.z},  c + Vector3{e.x, -e.y, -e.z}};
    constexpr float kMax = std::numeric_limits<float>::max();
    // Starting from the opposite extremes lets the first corner replace both limits.
    Vector3 mn{kMax, kMax, kMax}, mx{-kMax, -kMax, -kMax};
    for (const Vector3& corner : corners) {
        const Vector3 w = frame->transformPoint(corner);
        mn = {std::min(mn.x, w.x), std::min(mn.y, w.y), std::min(mn.z, w.z)};
        mx = {std::max(mx.x, w.x), std::max(mx.y, w.y), std::max(mx.z, w.z)};
    }
    engine::Bounds box = engine::Bounds::minMax(mn, mx);
    for (size_t i = 0; i < go->childCount(); ++i) {
        SceneObject* child = go->child(i);
        // An inactive child has no box: merging its empty box would stretch this one to the world origin.
        if (!child->alive() || !child->activeInHierarchy()) continue;
        // The recursive result is already in world space, so it is merged without another
        // transform.
        box.encapsulate(CalcGamaObjectBoundsInWorld(child));
    }
    return box;
}
