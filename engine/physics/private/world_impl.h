#pragma once
// The Bullet side of the physics world, seen by this module only.
//
// Cost model. Bullet's dynamics world walks its whole object array several times per step (AABB updates,
// island bookkeeping, kinematic state). Only rigid bodies go into that array. Static colliders and trigger
// volumes live in the broadphase alone: pairs, ray casts and the narrowphase find them through their proxies,
// so thousands of them cost nothing per step, and moving one costs one broadphase update.
//
// Small statics far from every body are not even in the broadphase. They wait in a grid of cells (see
// StaticGrid below) and get their proxies when a body comes within reach of their cell; they lose them again
// once every body has gone well away. The broadphase therefore holds what is near the bodies (and the large
// statics), whatever the size of the world: its trees, their rebuilds and the pairs found when a proxy moves
// cost the same in a world of a hundred statics or of twenty thousand. Ray casts and point probes look in the
// grid for the statics that have no proxy.
//
// Moving statics near a body whose shape stays inside its broadphase box and whose box is far from every
// body (small colliders that bob or spin in place, one on each of thousands of statics) wait too: nothing can
// meet them, so their new pose reaches Bullet only when a body comes near or the shape leaves its box; ray
// casts and point probes read the pose from the Transform instead.
//
// For a static that waits either way (no proxies, or a pose that waits), each collider holds the region of
// positions in which a move changes nothing here (see Impl::updateQuiet): its change listener compares the
// new position with it and returns, so moving thousands of them costs about what moving the Transforms does.
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigid_body.h"

namespace engine::physics_detail {

inline btVector3 toBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion fromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// The world scale of a Transform, worked out as the Transform does (from the root, the same products) without
// building its matrices.
inline Vector3 worldScaleOf(const Transform& transform) {
    constexpr int kMaxDepth = 32;
    const Transform* chain[kMaxDepth];
    int depth = 0;
    for (const Transform* t = &transform; t; t = t->parent()) {
        if (depth == kMaxDepth) return transform.lossyScale();
        chain[depth++] = t;
    }
    Vector3 s = chain[depth - 1]->localScale();
    for (int i = depth - 2; i >= 0; --i) s = scale(s, chain[i]->localScale());
    return s;
}

// The same for the world rotation.
inline Quaternion worldRotationOf(const Transform& transform) {
    constexpr int kMaxDepth = 32;
    const Transform* chain[kMaxDepth];
    int depth = 0;
    for (const Transform* t = &transform; t; t = t->parent()) {
        if (depth == kMaxDepth) return transform.rotation();
        chain[depth++] = t;
    }
    Quaternion q = chain[depth - 1]->localRotation();
    for (int i = depth - 2; i >= 0; --i) q = q * chain[i]->localRotation();
    return q;
}

class Impl;
struct ObjectRec;

// The user pointer of every Bullet collision object in the world.
struct Entry {
    ObjectRec* owner = nullptr;
    bool isBody = false;
};

struct ColliderEntry : Entry {
    Collider* collider = nullptr;
    bool sphere = false;
    btVector3 halfExtents{0, 0, 0};                   // boxes, with the object's scale
    btScalar radius = 0;                              // spheres, with the object's scale
    btTransform offset = btTransform::getIdentity();  // relative to the object's pose
    bool centred = true;                              // offset is the identity
    btScalar reach = 0;  // no point of the shape is farther than this from the object's origin
    bool trigger = false;
    bool attached = false;  // part of a rigid body (solid: in its shape; trigger: rides along)
    int childIndex = -1;    // place in the body's compound shape
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // own object: static colliders and the triggers of a body
};

struct BodyEntry : Entry {
    RigidBody* rigidBody = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionShape> empty;
    std::vector<ColliderEntry*> solids;  // the body's shape, in compound order
    bool dynamic = false;
};

// What the world knows about one scene object: its registered physics components and what was built from
// them.
struct ObjectRec {
    Impl* world = nullptr;
    SceneObject* object = nullptr;
    size_t slot = 0;  // place in Impl::recs_
    RigidBody* rigidBody = nullptr;
    std::vector<Collider*> colliders;
    std::vector<std::unique_ptr<ColliderEntry>> entries;
    std::unique_ptr<BodyEntry> body;
    Vector3 builtScale;
    bool needsRebuild = false;
    bool poseDirty = false;
    bool teleportBody = false;
    bool queued = false;
    bool writingBack = false;
    bool hasOwnObjects = false;
    bool mayWait = false;  // as of the last change of the pose
    // A moved static whose new pose waits (see Impl::canWait); its place in Impl::pending_, or -1.
    int pendingIndex = -1;
    // Statics: where the object's position may be while its pose waits (empty when it may not wait),
    // whichever way it is turned, and while it is turned as Bullet has it (waitTurn).
    btVector3 waitMin{1, 1, 1}, waitMax{0, 0, 0};
    btVector3 waitTurnMin{1, 1, 1}, waitTurnMax{0, 0, 0};
    Quaternion waitTurn{};
    // Small statics live in the grid: the cells their shapes may reach (inclusive) and how many of those are
    // near a body. The proxies exist exactly while that count is above zero.
    bool gridded = false;
    int activeCells = 0;
    int cellLo[3] = {0, 0, 0}, cellHi[3] = {-1, -1, -1};
    btScalar gridReach = 0;   // no point of any of its shapes is farther than this from the object's origin
    btVector3 home{0, 0, 0};  // where it was when its cells were last chosen (they allow some wandering)
    uint32_t queryStamp = 0;  // the last ray cast that tested it
};

// The cells of the statics that may leave the broadphase. A cell is active while a body is near it; the
// statics of inactive cells (and of no active one) have no proxies.
struct GridCell {
    std::vector<ObjectRec*> recs;
    int64_t nearStep = -1;  // the last step a body was within keeping distance
    bool active = false;
};

class Impl {
  public:
    Impl();
    ~Impl();

    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(RigidBody& rb);
    void removeBody(RigidBody& rb);
    // A collider that is being freed: no event may name it any more.
    void forget(Collider& c);

    void markRebuild(ObjectRec& rec) {
        rec.needsRebuild = true;
        queue(rec);
    }
    // Called for a change of the object's Transform (or an ancestor's) that its colliders' quiet regions do
    // not cover, and for every change of a rigid body's: must stay cheap.
    void markPose(ObjectRec& rec) {
        if (rec.writingBack) {
            if (!rec.hasOwnObjects) return;  // the body itself is where the Transform now says
        } else {
            rec.teleportBody = true;
        }
        rec.poseDirty = true;
        // Asked while the Transform is at hand; the last change before the step has the last word.
        rec.mayWait = canWait(rec);
        queue(rec);
    }

    void step(float dt);
    // Brings Bullet up to date with the changes made since the last step or query.
    void flush();

    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance, uint32_t mask,
                                      QueryTriggers triggers, std::vector<RaycastHit>* all);

    Vector3 gravity() const { return fromBt(world_->getGravity()); }
    void setGravity(Vector3 g) { world_->setGravity(toBt(g)); }
    void ignoreLayerCollision(int a, int b, bool ignore);
    bool layersCollide(int a, int b) const { return (layerMasks_[layerIndex(a)] & layerBit(b)) != 0; }
    bool shouldPair(const Entry& a, const Entry& b) const;
    bool smoothInternalEdges() const { return smoothInternalEdges_; }
    void setSmoothInternalEdges(bool on) { smoothInternalEdges_ = on; }

    static btRigidBody* bodyOf(const ObjectRec* rec) {
        return rec && rec->body ? rec->body->body.get() : nullptr;
    }
    PhysicsWorld::Stats stats() const;

    // Whether a static solid collider other than `except` holds the point (proxies or not).
    bool pointInStaticSolid(const btVector3& p, const Entry* except) const;

    // The pose the entry of a static object has now, whether or not Bullet has been told yet.
    static btTransform currentPose(const ColliderEntry& c);

  private:
    bool smoothInternalEdges_ = false;
    struct PairKey {
        Collider* a;
        Collider* b;
        bool operator==(const PairKey&) const = default;
    };
    struct PairHash {
        size_t operator()(const PairKey& k) const {
            auto x = reinterpret_cast<uintptr_t>(k.a), y = reinterpret_cast<uintptr_t>(k.b);
            return std::hash<uintptr_t>()(x * 0x9E3779B97F4A7C15ull ^ y);
        }
    };
    struct TriggerEvent {
        bool enter;
        Collider* a;
        Collider* b;
    };
    struct PairFilter : btOverlapFilterCallback {
        const Impl* world = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
    };

    static int layerIndex(int layer) { return (layer >= 0 && layer < kLayerCount) ? layer : kDefaultLayer; }
    static PairKey keyOf(Collider* x, Collider* y);

    void queue(ObjectRec& rec) {
        if (rec.queued) return;
        rec.queued = true;
        dirty_.push_back(&rec);
        for (Collider* c : rec.colliders) c->quietHalf_ = {-1, -1, -1};  // flush() sets it again
    }
    ObjectRec& recFor(SceneObject& o);
    void releaseOrRebuild(ObjectRec& rec);
    void build(ObjectRec& rec);
    void buildBody(ObjectRec& rec, const btTransform& pose, std::vector<ColliderEntry*> solids);
    void teardown(ObjectRec& rec);
    void applyPose(ObjectRec& rec);
    bool canWait(const ObjectRec& rec) const;
    void updateWaitBox(ObjectRec& rec) const;
    void updateQuiet(ObjectRec& rec) const;
    bool sameCellsBox(const ObjectRec& rec, btVector3& mn, btVector3& mx) const;
    void addPending(ObjectRec& rec);
    void removePending(ObjectRec& rec);
    void applyPendingNearBodies(float dt);
    void addProxy(btCollisionObject& o, bool isStatic);
    void rebalanceBroadphase();
    void removeProxy(btCollisionObject& o);
    void wakeSleepersAround(const btVector3& mn, const btVector3& mx);
    void writeBack();
    void scanTriggers();
    void dropOverlaps(Collider& c, bool withEvents);
    void drainEvents();
    void deliver(Collider& self, Collider& other, bool enter);

    // Declaration order is destruction order in reverse: the world goes before what it uses.
    static uint64_t cellKey(int x, int y, int z);
    static int cellIndex(btScalar v);
    void cellRange(const ObjectRec& rec, int lo[3], int hi[3]) const;
    bool griddable(const ObjectRec& rec) const;
    void gridInsert(ObjectRec& rec);
    void gridRemove(ObjectRec& rec);
    void regrid(ObjectRec& rec);
    void addStaticProxies(ObjectRec& rec);
    void removeStaticProxies(ObjectRec& rec);
    void activateCell(uint64_t key, GridCell& cell);
    void deactivateCell(GridCell& cell);
    void wakeCells(const btVector3& mn, const btVector3& mx);
    void updateGrid(float dt);
    template <class Visit>
    void forEachBodyBox(float dt, btScalar margin, Visit&& visit);

    PairFilter filter_;
    btSphereBoxCollisionAlgorithm::CreateFunc sphereBox_, boxSphere_;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    uint32_t layerMasks_[kLayerCount];
    std::vector<std::unique_ptr<ObjectRec>> recs_;  // every object with physics components (ObjectRec::slot)
    std::vector<ObjectRec*> dirty_;
    // Moved statics whose poses Bullet has not been given: far from every body, inside their broadphase
    // boxes.
    std::vector<ObjectRec*> pending_;
    std::vector<ObjectRec*> nearPending_;  // scratch of applyPendingNearBodies
    Registry<BodyEntry> dynamicBodies_;
    std::unordered_map<uint64_t, GridCell> cells_;
    std::vector<uint64_t> activeCells_;
    int gridBoundsLo_[3] = {0, 0, 0}, gridBoundsHi_[3] = {-1, -1, -1};  // of every cell ever used
    int dormantStatics_ = 0;                                            // gridded statics without proxies
    uint32_t queryStamp_ = 0;
    int colliderCount_ = 0;
    int broadphaseObjects_ = 0;
    int leavesPlacedSinceRebuild_ = 0;  // static proxies made or moved since the trees were last rebuilt
    int64_t rebuildAtStep_ = -1;        // the step after which the trees are rebuilt, if one is due
    int64_t steps_ = 0;

    // Trigger overlaps as of the last step, canonical pairs (lower instance id first), in the order found.
    std::vector<PairKey> overlaps_, current_;
    std::unordered_set<PairKey, PairHash> overlapSet_, currentSet_;
    std::vector<TriggerEvent> events_;
    bool dispatching_ = false;
};

}  // namespace engine::physics_detail
