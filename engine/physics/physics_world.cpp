#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include "world_impl.h"

namespace engine {

PhysicsWorld& PhysicsWorld::install(Engine& engine) {
    if (engine.module<PhysicsWorld>()) throw std::logic_error("the engine has a physics world already");
    // The owning reference lives in the engine's fixed-step system, so the world goes with its engine, after
    // the engine's scenes.
    std::shared_ptr<PhysicsWorld> w(new PhysicsWorld(engine));
    engine.addSystem(FramePhase::FixedStep, [w](float dt) { w->step(dt); });
    engine.attachModule(*w);
    return *w;
}

PhysicsWorld* PhysicsWorld::current() {
    return Engine::runningModule<PhysicsWorld>();
}

PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(&engine), impl_(std::make_unique<physics_detail::Impl>()) {}
PhysicsWorld::~PhysicsWorld() {
    // Freed while its engine goes (Engine::instance() is already unset then), or with the system removed.
    if (Engine::instance() == engine_) engine_->detachModule(*this);
}

void PhysicsWorld::step(float dt) {
    impl_->step(dt);
}
bool PhysicsWorld::smoothInternalEdges() const {
    return impl_->smoothInternalEdges();
}
void PhysicsWorld::setSmoothInternalEdges(bool on) {
    impl_->setSmoothInternalEdges(on);
}
Vector3 PhysicsWorld::gravity() const {
    return impl_->gravity();
}
void PhysicsWorld::setGravity(Vector3 g) {
    impl_->setGravity(g);
}

std::optional<RaycastHit> PhysicsWorld::raycast(const Ray& ray, float maxDistance, uint32_t mask,
                                                QueryTriggers t) {
    return impl_->raycast(ray, maxDistance, mask, t, nullptr);
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Ray& ray, float maxDistance, uint32_t mask,
                                                 QueryTriggers t) {
    std::vector<RaycastHit> hits;
    impl_->raycast(ray, maxDistance, mask, t, &hits);
    return hits;
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    impl_->ignoreLayerCollision(a, b, ignore);
}

bool PhysicsWorld::getIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount)
        throw std::out_of_range("layer numbers must be between 0 and 31");
    return !impl_->layersCollide(a, b);
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    return impl_->stats();
}

namespace physics_detail {

namespace {

const Entry* entryOf(const btCollisionObject* o) {
    return o ? static_cast<const Entry*>(o->getUserPointer()) : nullptr;
}

bool hasBody(const Entry& e) {
    return e.isBody || static_cast<const ColliderEntry&>(e).attached;
}
bool isTrigger(const Entry& e) {
    return !e.isBody && static_cast<const ColliderEntry&>(e).trigger;
}
int layerOf(const Entry& e) {
    return e.owner->object->layer();
}

// The collider behind one side of a contact point or ray hit (child is the compound index, if any).
Collider* colliderAt(const Entry& e, int child) {
    if (!e.isBody) return static_cast<const ColliderEntry&>(e).collider;
    const auto& b = static_cast<const BodyEntry&>(e);
    if (b.solids.empty()) return nullptr;
    if (!b.compound) return b.solids.front()->collider;
    return child >= 0 && child < static_cast<int>(b.solids.size()) ? b.solids[child]->collider : nullptr;
}

// Room given in the broadphase to a collider that moves by its Transform (a small bob or sway stays inside
// it).
constexpr btScalar kMovingRoom = 0.25f;
// More room on the side a collider left its box by.
constexpr btScalar kAheadRoom = 2.0f;
// Added to the reach of a shape when asking whether its pose may wait, for the rounding of the pose.
constexpr btScalar kReachSlack = 0.01f;
// How far beyond its box and one step of its motion a body makes the poses of waiting statics count.
constexpr btScalar kNearMargin = 1.0f;
// The grid of statics: the edge of a cell, the farthest reach of a static that may leave the broadphase (a
// larger one stays in it), how near a body makes a cell's statics get their proxies (beyond its box and one
// step of its motion), and how far it must go before they lose them again.
constexpr btScalar kCellSize = 16;
constexpr btScalar kMaxGridReach = 4;
constexpr btScalar kWakeMargin = 2;
constexpr btScalar kKeepMargin = 6;
// How far a static may wander from where its cells were chosen before they are chosen again.
constexpr btScalar kWander = 0.5f;
constexpr int kCellLimit = (1 << 20) - 1;  // cell indices are kept within 21 bits
// The fewest static proxies made or moved between two rebuilds of the broadphase trees.
constexpr int kRebuildAfterLeaves = 64;
// Below this many leaves a rebuild pairs them bottom-up, nearest first (cubic in the count: keep it small).
constexpr int kBottomUpLeaves = 4;

bool contains(const btVector3& outerMin, const btVector3& outerMax, const btVector3& mn,
              const btVector3& mx) {
    return outerMin.x() <= mn.x() && outerMin.y() <= mn.y() && outerMin.z() <= mn.z() &&
           mx.x() <= outerMax.x() && mx.y() <= outerMax.y() && mx.z() <= outerMax.z();
}

bool holdsAny(const btVector3& mn, const btVector3& mx) {
    return mn.x() <= mx.x() && mn.y() <= mx.y() && mn.z() <= mx.z();
}

bool aabbOverlap(const btVector3& amin, const btVector3& amax, const btVector3& bmin, const btVector3& bmax) {
    return amin.x() <= bmax.x() && amax.x() >= bmin.x() && amin.y() <= bmax.y() && amax.y() >= bmin.y() &&
           amin.z() <= bmax.z() && amax.z() >= bmin.z();
}

// Ray against a sphere; false when the ray starts inside it or misses it.
bool raySphere(const btVector3& o, const btVector3& d, const btVector3& c, btScalar r, btScalar& t,
               btVector3& n) {
    btVector3 m = o - c;
    btScalar b = m.dot(d);
    btScalar cc = m.dot(m) - r * r;
    if (cc <= 0 || b > 0) return false;
    btScalar disc = b * b - cc;
    if (disc < 0) return false;
    t = std::max(btScalar(0), -b - std::sqrt(disc));
    btVector3 p = o + d * t;
    n = r > 0 ? (p - c) / r : -d;
    return true;
}

// Ray against an oriented box (slab test in the box's frame); false when the ray starts inside it or misses
// it.
bool rayBox(const btVector3& o, const btVector3& d, const btTransform& pose, const btVector3& h, btScalar& t,
            btVector3& n) {
    const btMatrix3x3& basis = pose.getBasis();
    btVector3 lo = (o - pose.getOrigin()) * basis;  // row vector times basis: the transpose applied
    btVector3 ld = d * basis;
    btScalar tmin = -BT_LARGE_FLOAT, tmax = BT_LARGE_FLOAT;
    int axis = -1;
    btScalar sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(ld[i]) < btScalar(1e-9)) {
            if (lo[i] < -h[i] || lo[i] > h[i]) return false;
            continue;
        }
        btScalar inv = 1 / ld[i];
        btScalar t1 = (-h[i] - lo[i]) * inv, t2 = (h[i] - lo[i]) * inv;
        btScalar s = -1;  // entering through the negative face
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
            sign = s;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    if (axis < 0 || tmin < 0) return false;  // inside, or the box is behind the origin
    t = tmin;
    btVector3 local(0, 0, 0);
    local[axis] = sign;
    n = basis * local;
    return true;
}

bool isStaticSolid(const Entry* e) {
    if (!e || e->isBody) return false;
    const auto& c = *static_cast<const ColliderEntry*>(e);
    return !c.trigger && !c.attached;
}

// Internal edges (when the world smooths them). A sphere crossing the seam between two flush boxes also
// touches the edge of the box it leaves (or reaches), and that contact's normal leans along its way. A body
// whose vertical speed is set every step then gets a sideways kick at every seam. When the ground goes on
// beyond the edge, under the sphere's centre, the contact is made a contact with the continued face: normal
// along the face, points straight below the centre.
bool adjustSphereOnBoxEdge(btManifoldPoint& cp, const btCollisionObjectWrapper* w0,
                           const btCollisionObjectWrapper* w1) {
    const btCollisionObjectWrapper* sphereW = nullptr;
    const btCollisionObjectWrapper* boxW = nullptr;
    bool boxIsB;
    if (w0->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE &&
        w1->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        sphereW = w0;
        boxW = w1;
        boxIsB = true;
    } else if (w1->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE &&
               w0->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        sphereW = w1;
        boxW = w0;
        boxIsB = false;
    } else {
        return false;
    }
    const Entry* boxEntry = entryOf(boxW->getCollisionObject());
    if (!isStaticSolid(boxEntry) || !boxEntry->owner->world->smoothInternalEdges()) return false;

    // Bullet treats a box as a smaller box with rounded edges (its margin); its normals lean within the
    // margin of every edge, not just beyond the edge.
    const auto* boxShape = static_cast<const btBoxShape*>(boxW->getCollisionShape());
    const btVector3 h = boxShape->getHalfExtentsWithMargin();
    const btVector3 inner = boxShape->getHalfExtentsWithoutMargin();
    const btTransform& bt = boxW->getWorldTransform();
    const btVector3 c = sphereW->getWorldTransform().getOrigin();
    const btScalar r = static_cast<const btSphereShape*>(sphereW->getCollisionShape())->getRadius();
    const btVector3 cl = (c - bt.getOrigin()) * bt.getBasis();  // centre in the box's frame

    int beyond[3];
    int count = 0, face = -1;
    btScalar most = 0;
    for (int i = 0; i < 3; ++i) {
        beyond[i] = cl[i] > inner[i] ? 1 : (cl[i] < -inner[i] ? -1 : 0);
        if (!beyond[i]) continue;
        ++count;
        btScalar by = std::fabs(cl[i]) - inner[i];
        if (by > most) {
            most = by;
            face = i;
        }
    }
    if (count < 2) return false;  // a face contact already (or the centre is inside)

    // Is there ground under the centre: this box's own face, or another static solid just below the face's
    // plane?
    bool ownFace = true;
    for (int i = 0; i < 3; ++i)
        if (i != face && std::fabs(cl[i]) > h[i]) ownFace = false;
    if (!ownFace) {
        constexpr btScalar kDepth = 0.01f;
        btVector3 q = cl;
        q[face] = beyond[face] * (h[face] - kDepth);
        if (!boxEntry->owner->world->pointInStaticSolid(bt * q, boxEntry)) return false;
    }

    btVector3 local(0, 0, 0);
    local[face] = btScalar(beyond[face]);
    const btVector3 n = bt.getBasis() * local;  // outward normal of the face
    const btVector3 planePoint = bt * (local * h[face]);
    const btScalar height = (c - planePoint).dot(n);
    const btVector3 onBox = c - n * height;
    const btVector3 onSphere = c - n * r;
    if (boxIsB) {
        cp.m_normalWorldOnB = n;
        cp.m_positionWorldOnB = onBox;
        cp.m_positionWorldOnA = onSphere;
    } else {
        cp.m_normalWorldOnB = -n;
        cp.m_positionWorldOnB = onSphere;
        cp.m_positionWorldOnA = onBox;
    }
    cp.m_distance1 = height - r;
    cp.m_localPointA = w0->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnA);
    cp.m_localPointB = w1->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnB);
    return true;
}

bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                  const btCollisionObjectWrapper* w1, int, int) {
    adjustSphereOnBoxEdge(cp, w0, w1);
    return false;
}

}  // namespace

bool Impl::PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    // The proxies' filter bits turn static-static candidates away without touching their objects: a moved
    // trigger meets its neighbours in the broadphase every time its leaf moves.
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    const Entry* a = entryOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const Entry* b = entryOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    return a && b && world->shouldPair(*a, *b);
}

bool Impl::shouldPair(const Entry& a, const Entry& b) const {
    if (a.owner == b.owner) return false;  // a body and its own triggers, or two colliders of one object
    if (!hasBody(a) && !hasBody(b)) return false;  // static against static never meets
    if (a.isBody && static_cast<const BodyEntry&>(a).solids.empty()) return false;
    if (b.isBody && static_cast<const BodyEntry&>(b).solids.empty()) return false;
    return layersCollide(layerOf(a), layerOf(b));
}

Impl::Impl() {
    std::fill(std::begin(layerMasks_), std::end(layerMasks_), kAllLayers);
    filter_.world = this;
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    // Sphere against box in closed form rather than by the general convex search (GJK and EPA): the same
    // contact, found for a fraction of the cost, and a rolling sphere meets a box or two every step.
    boxSphere_.m_swapped = true;
    dispatcher_->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox_);
    dispatcher_->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere_);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    // Bullet re-sorts 1% of the static tree's leaves per step for as long as anything has joined it lately;
    // in a world of thousands of statics that is thousands of node visits every step while statics keep
    // coming, and it does not undo the chains that statics placed one after another make.
    // rebalanceBroadphase() rebuilds the trees instead; one pass a step is left.
    broadphase_->m_fupdates = 0;
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(&filter_);
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       config_.get());
    // Bodies at rest keep their AABB; static colliders are not in the world's array at all.
    world_->setForceUpdateAllAabbs(false);
    world_->setGravity(btVector3(0, -9.81f, 0));
    gContactAddedCallback = contactAdded;
}

Impl::~Impl() {
    // Every component leaves in onDisable before the engine goes; this only frees what might be left.
    for (auto& rec : recs_) teardown(*rec);
    recs_.clear();
    if (gContactAddedCallback == contactAdded) gContactAddedCallback = nullptr;
}

ObjectRec& Impl::recFor(SceneObject& o) {
    // The object's record is the one its other physics components point at (no table to look it up in: a
    // table of every object would stall the frame it grows in on a long path).
    for (const auto& component : o.components()) {
        if (auto* c = dynamic_cast<Collider*>(component.get()); c && c->physicsRec_) return *c->physicsRec_;
        if (auto* b = dynamic_cast<RigidBody*>(component.get()); b && b->physicsRec_) return *b->physicsRec_;
    }
    auto rec = std::make_unique<ObjectRec>();
    rec->world = this;
    rec->object = &o;
    rec->slot = recs_.size();
    recs_.push_back(std::move(rec));
    return *recs_.back();
}

void Impl::releaseOrRebuild(ObjectRec& rec) {
    if (!rec.colliders.empty() || rec.rigidBody) {
        markRebuild(rec);
        return;
    }
    teardown(rec);
    if (rec.queued) std::erase(dirty_, &rec);
    const size_t slot = rec.slot;
    recs_[slot] = std::move(recs_.back());  // frees rec unless it is the last one
    recs_[slot]->slot = slot;
    recs_.pop_back();
}

void Impl::addCollider(Collider& c) {
    if (c.physicsRec_) return;
    ObjectRec& rec = recFor(c.sceneObject());
    rec.colliders.push_back(&c);
    c.physicsRec_ = &rec;
    ++colliderCount_;
    markRebuild(rec);
}

void Impl::removeCollider(Collider& c) {
    ObjectRec* rec = c.physicsRec_;
    if (!rec) return;
    teardown(*rec);
    std::erase(rec->colliders, &c);
    c.physicsRec_ = nullptr;
    --colliderCount_;
    releaseOrRebuild(*rec);
    dropOverlaps(c, true);
    drainEvents();
}

void Impl::addBody(RigidBody& rb) {
    if (rb.physicsRec_) return;
    ObjectRec& rec = recFor(rb.sceneObject());
    if (rec.rigidBody) {
        log::error("an object takes one rigid body; this one is ignored", &rb);
        return;
    }
    rec.rigidBody = &rb;
    rb.physicsRec_ = &rec;
    markRebuild(rec);
}

void Impl::removeBody(RigidBody& rb) {
    ObjectRec* rec = rb.physicsRec_;
    if (!rec) return;
    teardown(*rec);  // keeps the velocities in the component
    rec->rigidBody = nullptr;
    rb.physicsRec_ = nullptr;
    releaseOrRebuild(*rec);
}

void Impl::forget(Collider& c) {
    for (auto& e : events_) {
        if (e.a == &c) e.a = nullptr;
        if (e.b == &c) e.b = nullptr;
    }
    if (c.physicsRec_) {
        // Freed without leaving the world first: take it out quietly.
        ObjectRec* rec = c.physicsRec_;
        teardown(*rec);
        std::erase(rec->colliders, &c);
        c.physicsRec_ = nullptr;
        --colliderCount_;
        releaseOrRebuild(*rec);
    }
    dropOverlaps(c, false);
}

void Impl::flush() {
    // Index loop: nothing here runs user code, but build() may not add to the list either way.
    for (size_t i = 0; i < dirty_.size(); ++i) {
        ObjectRec& rec = *dirty_[i];
        rec.queued = false;
        if (rec.needsRebuild) {
            teardown(rec);
            build(rec);
        } else if (rec.poseDirty) {
            if (rec.gridded) regrid(rec);
            if (rec.gridded && rec.activeCells == 0) {
                // Far from every body: Bullet learns the pose when a body comes near. New shapes now, though.
                if (worldScaleOf(rec.object->transform()) != rec.builtScale) {
                    teardown(rec);
                    build(rec);
                }
            } else if (rec.mayWait) {
                addPending(rec);
            } else {
                removePending(rec);
                applyPose(rec);
            }
        }
        rec.needsRebuild = rec.poseDirty = rec.teleportBody = rec.mayWait = false;
        updateQuiet(rec);
    }
    dirty_.clear();
}

void Impl::addProxy(btCollisionObject& o, bool isStatic) {
    btVector3 mn, mx;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), mn, mx);
    // The same slack that Bullet's own AABB updates add.
    btVector3 slack(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    mn -= slack;
    mx += slack;
    int group = isStatic ? int(btBroadphaseProxy::StaticFilter) : int(btBroadphaseProxy::KinematicFilter);
    int mask = isStatic ? int(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter)
                        : int(btBroadphaseProxy::AllFilter);
    o.setBroadphaseHandle(broadphase_->createProxy(mn, mx, o.getCollisionShape()->getShapeType(), &o, group,
                                                   mask, dispatcher_.get()));
    ++broadphaseObjects_;
    if (isStatic) ++leavesPlacedSinceRebuild_;
}

void Impl::removeProxy(btCollisionObject& o) {
    btBroadphaseProxy* bp = o.getBroadphaseHandle();
    if (!bp) return;
    broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(bp, dispatcher_.get());
    broadphase_->destroyProxy(bp, dispatcher_.get());
    o.setBroadphaseHandle(nullptr);
    --broadphaseObjects_;
}

void Impl::wakeSleepersAround(const btVector3& mn, const btVector3& mx) {
    // A sleeping body would float where its support was taken away (or ignore a wall moved into it).
    for (BodyEntry* b : dynamicBodies_) {
        btRigidBody* body = b->body.get();
        if (body->isActive()) continue;
        btBroadphaseProxy* bp = body->getBroadphaseHandle();
        if (bp && aabbOverlap(bp->m_aabbMin, bp->m_aabbMax, mn, mx)) body->activate(true);
    }
}

void Impl::build(ObjectRec& rec) {
    if (rec.colliders.empty() && !rec.rigidBody) return;
    Transform& t = rec.object->transform();
    Vector3 s = t.lossyScale();
    Vector3 as{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    rec.builtScale = s;
    btTransform pose(toBt(t.rotation()), toBt(t.position()));
    RigidBody* rb = rec.rigidBody;
    std::vector<ColliderEntry*> solids;
    rec.hasOwnObjects = false;
    for (Collider* c : rec.colliders) {
        auto e = std::make_unique<ColliderEntry>();
        e->owner = &rec;
        e->collider = c;
        e->trigger = c->isTrigger();
        e->attached = rb != nullptr;
        Collider::ShapeInfo info = c->shapeInfo();
        e->sphere = info.sphere;
        if (info.sphere) {
            e->radius = info.radius * std::max({as.x, as.y, as.z});
            e->shape = std::make_unique<btSphereShape>(e->radius);
        } else {
            e->halfExtents = toBt(scale(info.size, as) * 0.5f);
            e->shape = std::make_unique<btBoxShape>(e->halfExtents);
        }
        e->offset = btTransform(btQuaternion::getIdentity(), toBt(scale(c->center(), s)));
        e->centred = e->offset.getOrigin().isZero();
        {
            // Bullet's box of a sphere does not turn with it; any other shape's box, turned, stays within the
            // sphere through the corners of its unturned box.
            btVector3 mn, mx;
            e->shape->getAabb(btTransform::getIdentity(), mn, mx);
            const btVector3 far(std::max(std::fabs(mn.x()), std::fabs(mx.x())),
                                std::max(std::fabs(mn.y()), std::fabs(mx.y())),
                                std::max(std::fabs(mn.z()), std::fabs(mx.z())));
            e->reach = e->offset.getOrigin().length() + (info.sphere ? far[far.maxAxis()] : far.length());
        }
        if (!rb || e->trigger) {
            auto obj = std::make_unique<btCollisionObject>();
            obj->setCollisionShape(e->shape.get());
            obj->setWorldTransform(pose * e->offset);
            obj->setUserPointer(static_cast<Entry*>(e.get()));
            obj->setFriction(c->friction());
            obj->setRestitution(c->bounciness());
            int flags = obj->getCollisionFlags() |
                        (rb ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT);
            if (e->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            obj->setCollisionFlags(flags);
            // A trigger never sleeps, so its pairs are looked at every step even beside a sleeping body; a
            // solid static sleeps as Bullet's own static bodies do.
            obj->forceActivationState(e->trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
            if (rb) addProxy(*obj, false);  // a static's proxies wait for its place in the grid
            e->object = std::move(obj);
            rec.hasOwnObjects = true;
        } else {
            solids.push_back(e.get());
        }
        rec.entries.push_back(std::move(e));
    }
    if (rb) {
        // The statics around a new body get their proxies before it does, as if they had been there first.
        btScalar reach = kWakeMargin;
        for (const auto& e : rec.entries) reach = std::max(reach, e->reach + kWakeMargin);
        const btVector3 r(reach, reach, reach);
        wakeCells(pose.getOrigin() - r, pose.getOrigin() + r);
        buildBody(rec, pose, std::move(solids));
    } else if (griddable(rec)) {
        rec.gridded = true;
        gridInsert(rec);
        if (rec.activeCells > 0) addStaticProxies(rec);
    } else {
        addStaticProxies(rec);
    }
    updateWaitBox(rec);
}

bool Impl::griddable(const ObjectRec& rec) const {
    if (rec.rigidBody || rec.body || rec.entries.empty()) return false;
    for (const auto& e : rec.entries)
        if (!e->object || e->reach + kReachSlack > kMaxGridReach) return false;
    return true;
}

void Impl::addStaticProxies(ObjectRec& rec) {
    // The pose may have changed while the object had no proxies.
    const btTransform pose(toBt(rec.object->transform().rotation()),
                           toBt(rec.object->transform().position()));
    for (auto& e : rec.entries) {
        btCollisionObject* o = e->object.get();
        if (!o || o->getBroadphaseHandle()) continue;
        o->setWorldTransform(e->centred ? pose : pose * e->offset);
        addProxy(*o, true);
        if (!e->trigger) {
            btBroadphaseProxy* bp = o->getBroadphaseHandle();
            wakeSleepersAround(bp->m_aabbMin, bp->m_aabbMax);
        }
    }
    updateWaitBox(rec);
}

void Impl::removeStaticProxies(ObjectRec& rec) {
    // Only ever for statics far from every body: nothing sleeps on them and nothing overlaps them.
    removePending(rec);
    for (auto& e : rec.entries)
        if (e->object) removeProxy(*e->object);
    updateWaitBox(rec);
}

int Impl::cellIndex(btScalar v) {
    // Called for every move of every static: a multiply and a truncation instead of a division and floor().
    const btScalar c = v * (btScalar(1) / kCellSize);
    if (!(c > -kCellLimit)) return c == c ? -kCellLimit : 0;  // NaN: any cell will do, the shape is nowhere
    if (c >= kCellLimit) return kCellLimit;
    const int i = static_cast<int>(c);
    return i > c ? i - 1 : i;
}

namespace {
// Calls fn(x, y, z) for every cell of the box of cells lo..hi (both ends included).
template <class Fn>
void forEachCell(const int lo[3], const int hi[3], Fn&& fn) {
    for (int x = lo[0]; x <= hi[0]; ++x)
        for (int y = lo[1]; y <= hi[1]; ++y)
            for (int z = lo[2]; z <= hi[2]; ++z) fn(x, y, z);
}
}  // namespace

uint64_t Impl::cellKey(int x, int y, int z) {
    auto bits = [](int v) { return static_cast<uint64_t>(v + kCellLimit + 1) & 0x1FFFFF; };
    return bits(x) << 42 | bits(y) << 21 | bits(z);
}

void Impl::cellRange(const ObjectRec& rec, int lo[3], int hi[3]) const {
    const btVector3 p = toBt(rec.object->transform().position());
    for (int i = 0; i < 3; ++i) {
        lo[i] = cellIndex(p[i] - rec.gridReach);
        hi[i] = cellIndex(p[i] + rec.gridReach);
    }
}

void Impl::gridInsert(ObjectRec& rec) {
    rec.gridReach = kWander;
    for (const auto& e : rec.entries)
        rec.gridReach = std::max(rec.gridReach, e->reach + kReachSlack + kWander);
    cellRange(rec, rec.cellLo, rec.cellHi);
    rec.home = toBt(rec.object->transform().position());
    rec.activeCells = 0;
    forEachCell(rec.cellLo, rec.cellHi, [&](int x, int y, int z) {
        GridCell& cell = cells_[cellKey(x, y, z)];
        cell.recs.push_back(&rec);
        rec.activeCells += cell.active;
    });
    for (int i = 0; i < 3; ++i) {
        if (gridBoundsLo_[i] > gridBoundsHi_[i]) {
            gridBoundsLo_[i] = rec.cellLo[i];
            gridBoundsHi_[i] = rec.cellHi[i];
        }
        gridBoundsLo_[i] = std::min(gridBoundsLo_[i], rec.cellLo[i]);
        gridBoundsHi_[i] = std::max(gridBoundsHi_[i], rec.cellHi[i]);
    }
    if (rec.activeCells == 0) ++dormantStatics_;
}

void Impl::gridRemove(ObjectRec& rec) {
    forEachCell(rec.cellLo, rec.cellHi, [&](int x, int y, int z) {
        auto it = cells_.find(cellKey(x, y, z));
        if (it == cells_.end()) return;
        auto& recs = it->second.recs;
        auto at = std::find(recs.begin(), recs.end(), &rec);
        if (at != recs.end()) {
            *at = recs.back();
            recs.pop_back();
        }
        // An active cell stays until the bodies leave it (it is in activeCells_).
        if (recs.empty() && !it->second.active) cells_.erase(it);
    });
    if (rec.activeCells == 0) --dormantStatics_;
    rec.activeCells = 0;
    rec.cellHi[0] = rec.cellLo[0] - 1;
}

void Impl::regrid(ObjectRec& rec) {
    int lo[3], hi[3];
    cellRange(rec, lo, hi);
    if (std::equal(lo, lo + 3, rec.cellLo) && std::equal(hi, hi + 3, rec.cellHi)) {
        // The same cells hold it wherever it wanders from here.
        rec.home = toBt(rec.object->transform().position());
        return;
    }
    const bool had = rec.activeCells > 0;
    gridRemove(rec);
    gridInsert(rec);
    const bool has = rec.activeCells > 0;
    if (had && !has) removeStaticProxies(rec);
    if (!had && has) addStaticProxies(rec);
}

void Impl::activateCell(uint64_t key, GridCell& cell) {
    cell.active = true;
    activeCells_.push_back(key);
    for (ObjectRec* rec : cell.recs)
        if (rec->activeCells++ == 0) {
            --dormantStatics_;
            addStaticProxies(*rec);
        }
}

void Impl::deactivateCell(GridCell& cell) {
    cell.active = false;
    for (ObjectRec* rec : cell.recs)
        if (--rec->activeCells == 0) {
            ++dormantStatics_;
            removeStaticProxies(*rec);
        }
}

template <class Visit>
void Impl::forEachBodyBox(float dt, btScalar margin, Visit&& visit) {
    // Whatever a body can meet in this step lies in its broadphase box and the room of one step's motion, or
    // in the boxes of the triggers it carries.
    const btScalar fall = world_->getGravity().length() * dt;
    const btCollisionObjectArray& objects = world_->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        const btCollisionObject* o = objects[i];
        const btBroadphaseProxy* bp = o->getBroadphaseHandle();
        if (!bp) continue;
        // The box is that of the last collision detection: add where the body is now, however it is turned.
        btVector3 centre;
        btScalar radius;
        o->getCollisionShape()->getBoundingSphere(centre, radius);
        btScalar travel = 0;
        if (const btRigidBody* body = btRigidBody::upcast(o))
            travel = (body->getLinearVelocity().length() + fall +
                      body->getAngularVelocity().length() * centre.length()) *
                     dt;
        centre = o->getWorldTransform() * centre;
        const btScalar grow = travel + margin;
        const btVector3 g(grow, grow, grow), gr(grow + radius, grow + radius, grow + radius);
        btVector3 mn = bp->m_aabbMin - g, mx = bp->m_aabbMax + g;
        mn.setMin(centre - gr);
        mx.setMax(centre + gr);
        visit(mn, mx);
        if (const Entry* e = entryOf(o))
            for (const auto& c : e->owner->entries)
                if (const btBroadphaseProxy* cp = c->object ? c->object->getBroadphaseHandle() : nullptr)
                    visit(cp->m_aabbMin - g, cp->m_aabbMax + g);
    }
}

void Impl::wakeCells(const btVector3& mn, const btVector3& mx) {
    if (cells_.empty()) return;
    int lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::max(cellIndex(mn[i]), gridBoundsLo_[i]);
        hi[i] = std::min(cellIndex(mx[i]), gridBoundsHi_[i]);
    }
    forEachCell(lo, hi, [&](int x, int y, int z) {
        const uint64_t key = cellKey(x, y, z);
        auto it = cells_.find(key);
        if (it == cells_.end()) return;
        it->second.nearStep = steps_;
        if (!it->second.active) activateCell(key, it->second);
    });
}

void Impl::updateGrid(float dt) {
    if (cells_.empty()) return;
    // Cells within waking distance of a body get their statics' proxies; cells within keeping distance keep
    // them. Both are marked as near in this step; any other active cell lets its statics go.
    forEachBodyBox(dt, kWakeMargin, [&](const btVector3& mn, const btVector3& mx) {
        const btScalar extra = kKeepMargin - kWakeMargin;
        const btVector3 kmn = mn - btVector3(extra, extra, extra), kmx = mx + btVector3(extra, extra, extra);
        int lo[3], hi[3], wlo[3], whi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::max(cellIndex(kmn[i]), gridBoundsLo_[i]);
            hi[i] = std::min(cellIndex(kmx[i]), gridBoundsHi_[i]);
            wlo[i] = cellIndex(mn[i]);
            whi[i] = cellIndex(mx[i]);
        }
        forEachCell(lo, hi, [&](int x, int y, int z) {
            const uint64_t key = cellKey(x, y, z);
            auto it = cells_.find(key);
            if (it == cells_.end()) return;
            GridCell& cell = it->second;
            cell.nearStep = steps_;
            const bool wake =
                wlo[0] <= x && x <= whi[0] && wlo[1] <= y && y <= whi[1] && wlo[2] <= z && z <= whi[2];
            if (wake && !cell.active) activateCell(key, cell);
        });
    });
    for (size_t i = 0; i < activeCells_.size();) {
        auto it = cells_.find(activeCells_[i]);
        if (it != cells_.end() && it->second.nearStep == steps_) {
            ++i;
            continue;
        }
        if (it != cells_.end()) {
            deactivateCell(it->second);
            if (it->second.recs.empty()) cells_.erase(it);
        }
        activeCells_[i] = activeCells_.back();
        activeCells_.pop_back();
    }
}

void Impl::buildBody(ObjectRec& rec, const btTransform& pose, std::vector<ColliderEntry*> solids) {
    RigidBody& rb = *rec.rigidBody;
    auto b = std::make_unique<BodyEntry>();
    b->owner = &rec;
    b->isBody = true;
    b->rigidBody = &rb;
    b->solids = std::move(solids);
    btCollisionShape* shape = nullptr;
    if (b->solids.empty()) {
        b->empty = std::make_unique<btEmptyShape>();
        shape = b->empty.get();
    } else if (b->solids.size() == 1 && b->solids[0]->offset.getOrigin().isZero()) {
        shape = b->solids[0]->shape.get();
    } else {
        b->compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b->solids.size()));
        for (size_t i = 0; i < b->solids.size(); ++i) {
            b->compound->addChildShape(b->solids[i]->offset, b->solids[i]->shape.get());
            b->solids[i]->childIndex = static_cast<int>(i);
        }
        shape = b->compound.get();
    }
    const bool kinematic = rb.isKinematic_;
    const btScalar mass = kinematic ? 0 : rb.mass_;
    btVector3 inertia(0, 0, 0);
    if (!kinematic) {
        if (b->solids.empty())
            inertia = btVector3(1, 1, 1) * (0.1f * mass);  // as a sphere of radius 0.5
        else
            shape->calculateLocalInertia(mass, inertia);
    }
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform = pose;
    PhysicsMaterial material = b->solids.empty() ? PhysicsMaterial{} : b->solids[0]->collider->material();
    ci.m_friction = material.friction;
    ci.m_restitution = material.bounciness;
    ci.m_linearDamping = rb.drag_;
    ci.m_angularDamping = rb.angularDrag_;
    b->body = std::make_unique<btRigidBody>(ci);
    btRigidBody& body = *b->body;
    body.setUserPointer(static_cast<Entry*>(b.get()));
    if (kinematic) {
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        if (!rb.useGravity_) {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
        if (rb.freezeRotation_) body.setAngularFactor(0);
        for (const ColliderEntry* c : b->solids)
            if (c->sphere)
                body.setCollisionFlags(body.getCollisionFlags() |
                                       btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        body.setLinearVelocity(toBt(rb.velocity_));
        body.setAngularVelocity(rb.freezeRotation_ ? btVector3(0, 0, 0) : toBt(rb.angularVelocity_));
    }
    // Kinematic bodies meet static colliders too (a kinematic mover passes through static triggers).
    world_->addRigidBody(
        &body, kinematic ? int(btBroadphaseProxy::KinematicFilter) : int(btBroadphaseProxy::DefaultFilter),
        int(btBroadphaseProxy::AllFilter));
    b->dynamic = !kinematic;
    if (b->dynamic) dynamicBodies_.add(b.get());
    rec.body = std::move(b);
}

void Impl::teardown(ObjectRec& rec) {
    removePending(rec);
    if (rec.gridded) {
        gridRemove(rec);
        rec.gridded = false;
    }
    if (rec.body) {
        btRigidBody& body = *rec.body->body;
        if (rec.body->dynamic) {
            if (RigidBody* rb = rec.rigidBody) {
                rb->velocity_ = fromBt(body.getLinearVelocity());
                rb->angularVelocity_ = fromBt(body.getAngularVelocity());
            }
            dynamicBodies_.remove(rec.body.get());
        }
        if (btBroadphaseProxy* bp = body.getBroadphaseHandle())
            wakeSleepersAround(bp->m_aabbMin, bp->m_aabbMax);
        world_->removeRigidBody(&body);
        rec.body.reset();  // before the entries: its compound points at their shapes
    }
    for (auto& e : rec.entries) {
        if (!e->object) continue;
        btBroadphaseProxy* bp = e->object->getBroadphaseHandle();
        if (bp && !e->trigger && !e->attached) wakeSleepersAround(bp->m_aabbMin, bp->m_aabbMax);
        removeProxy(*e->object);
    }
    rec.entries.clear();
    rec.hasOwnObjects = false;
    updateWaitBox(rec);
}

void Impl::applyPose(ObjectRec& rec) {
    Transform& t = rec.object->transform();
    if (t.lossyScale() != rec.builtScale) {  // the shapes change size: build them again
        teardown(rec);
        build(rec);
        return;
    }
    btTransform pose(toBt(t.rotation()), toBt(t.position()));
    for (auto& e : rec.entries) {
        btCollisionObject* o = e->object.get();
        if (!o) continue;
        const bool solidStatic = !e->trigger && !e->attached;
        btBroadphaseProxy* bp = o->getBroadphaseHandle();
        if (solidStatic && bp) wakeSleepersAround(bp->m_aabbMin, bp->m_aabbMax);
        o->setWorldTransform(e->centred ? pose : pose * e->offset);
        if (!bp) continue;
        // Only this object's broadphase entry moves, and only when the shape leaves the box the broadphase
        // holds for it: a collider that has moved once gets room to move, so bobbing and sinking cost
        // (almost) nothing. The narrowphase and the ray tests use the exact pose, so the box only needs to be
        // large enough.
        btVector3 mn, mx;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
        if (contains(bp->m_aabbMin, bp->m_aabbMax, mn, mx)) continue;
        const btScalar room = gContactBreakingThreshold + kMovingRoom;
        btVector3 lo = mn - btVector3(room, room, room), hi = mx + btVector3(room, room, room);
        // One that has left its box is likely to go on the same way (one sinking or sliding): room ahead too.
        for (int i = 0; i < 3; ++i) {
            if (mn[i] < bp->m_aabbMin[i]) lo[i] -= kAheadRoom;
            if (mx[i] > bp->m_aabbMax[i]) hi[i] += kAheadRoom;
        }
        broadphase_->setAabb(bp, lo, hi, dispatcher_.get());
        ++leavesPlacedSinceRebuild_;
        if (solidStatic) wakeSleepersAround(bp->m_aabbMin, bp->m_aabbMax);
    }
    if (rec.body && rec.teleportBody) {
        btRigidBody& body = *rec.body->body;
        body.setWorldTransform(pose);
        if (rec.body->dynamic) {
            body.setInterpolationWorldTransform(pose);
            body.activate(true);
        }
        world_->updateSingleAabb(&body);
    }
    updateWaitBox(rec);
}

void Impl::updateWaitBox(ObjectRec& rec) const {
    // Whichever way it is turned, each shape lies within its reach of the object's position: it may wait
    // while that stays inside the box the broadphase holds for it (no pair or ray can then miss it). Turned
    // as Bullet has it (as the Transform is now, every caller has just given Bullet the pose), each shape's
    // box moves with the position: it may wait while that box stays inside the broadphase's.
    rec.waitMin = rec.waitTurnMin = btVector3(1, 1, 1);
    rec.waitMax = rec.waitTurnMax = btVector3(0, 0, 0);
    auto waitBoxes = [&rec](btVector3& mn, btVector3& mx, btVector3& tmn, btVector3& tmx) {
        if (rec.rigidBody || rec.body || rec.entries.empty()) return false;
        const btVector3 big(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        mn = tmn = -big;
        mx = tmx = big;
        const Transform& t = rec.object->transform();
        const btVector3 at = toBt(t.position());
        for (const auto& e : rec.entries) {
            const btBroadphaseProxy* bp = e->object ? e->object->getBroadphaseHandle() : nullptr;
            if (!bp) return false;
            btVector3 far = bp->m_aabbMin.absolute();
            far.setMax(bp->m_aabbMax.absolute());
            const btScalar slack = kReachSlack + 1e-5f * far[far.maxAxis()];
            const btScalar r = e->reach + slack;
            mn.setMax(bp->m_aabbMin + btVector3(r, r, r));
            mx.setMin(bp->m_aabbMax - btVector3(r, r, r));
            btVector3 smn, smx;
            e->object->getCollisionShape()->getAabb(e->object->getWorldTransform(), smn, smx);
            const btVector3 s(slack, slack, slack);
            tmn.setMax(bp->m_aabbMin - (smn - at) + s);
            tmx.setMin(bp->m_aabbMax - (smx - at) - s);
        }
        rec.waitTurn = worldRotationOf(t);
        return true;
    };
    btVector3 mn, mx, tmn, tmx;
    if (waitBoxes(mn, mx, tmn, tmx)) {
        rec.waitMin = mn;
        rec.waitMax = mx;
        rec.waitTurnMin = tmn;
        rec.waitTurnMax = tmx;
    }
    updateQuiet(rec);
}

bool Impl::sameCellsBox(const ObjectRec& rec, btVector3& mn, btVector3& mx) const {
    // The positions for which cellRange() gives the cells the object is listed in, less a margin for the
    // rounding of the sums there.
    for (int i = 0; i < 3; ++i) {
        const int lo = rec.cellLo[i], hi = rec.cellHi[i];
        if (lo <= -kCellLimit || hi >= kCellLimit || lo > hi) return false;
        const btScalar r = rec.gridReach;
        btScalar a = std::max(lo * kCellSize + r, hi * kCellSize - r);
        btScalar b = std::min((lo + 1) * kCellSize + r, (hi + 1) * kCellSize - r);
        const btScalar margin = 1e-4f + 1e-5f * (std::fabs(a) + std::fabs(b) + kCellSize);
        mn[i] = a + margin;
        mx[i] = b - margin;
    }
    return true;
}

void Impl::updateQuiet(ObjectRec& rec) const {
    // Where a move of the object changes nothing here, as its state is now:
    //   - queued, or a body, or a static whose pose Bullet has: every move counts;
    //   - a gridded static without proxies: none while it stays near where its cells were last chosen (they
    //     allow that much wandering) at the scale its shapes were built for;
    //   - a static whose pose waits: none while the pose may go on waiting (a box of canWait(): the one for
    //     any turn if it holds any position, else the one for Bullet's turn) and, if it is gridded, while
    //     cellRange() gives the same cells (regrid() would only note where it is).
    btVector3 centre(0, 0, 0), half(-1, -1, -1);
    bool turnOnly = false;
    if (!rec.queued && !rec.body && !rec.entries.empty()) {
        if (rec.gridded && rec.activeCells == 0) {
            centre = rec.home;
            half = btVector3(kWander, kWander, kWander);
        } else if (rec.pendingIndex >= 0) {
            const bool anyTurn = holdsAny(rec.waitMin, rec.waitMax);
            turnOnly = !anyTurn;
            btVector3 mn = anyTurn ? rec.waitMin : rec.waitTurnMin,
                      mx = anyTurn ? rec.waitMax : rec.waitTurnMax;
            btVector3 cmn, cmx;
            if (!rec.gridded || sameCellsBox(rec, cmn, cmx)) {
                if (rec.gridded) {
                    mn.setMax(cmn);
                    mx.setMin(cmx);
                }
                // As a centre and half-sizes, rounded inwards.
                centre = (mn + mx) * btScalar(0.5);
                half = (mx - mn) * btScalar(0.5);
                for (int i = 0; i < 3; ++i)
                    half[i] -= 1e-5f * (std::fabs(centre[i]) + std::fabs(half[i])) + 1e-6f;
            }
        }
    }
    for (Collider* c : rec.colliders) {
        c->quietCentre_ = fromBt(centre);
        c->quietHalf_ = fromBt(half);
        c->quietScale_ = rec.builtScale;
        c->quietTurn_ = rec.waitTurn;
        c->quietTurnOnly_ = turnOnly;
    }
}

bool Impl::canWait(const ObjectRec& rec) const {
    const Transform& t = rec.object->transform();
    const btVector3 p = toBt(t.position());
    if (!contains(rec.waitMin, rec.waitMax, p, p) &&
        !(contains(rec.waitTurnMin, rec.waitTurnMax, p, p) && worldRotationOf(t) == rec.waitTurn))
        return false;  // a body, no room, or out of it
    // A new scale means new shapes.
    return worldScaleOf(t) == rec.builtScale;
}

void Impl::addPending(ObjectRec& rec) {
    if (rec.pendingIndex >= 0) return;
    rec.pendingIndex = static_cast<int>(pending_.size());
    pending_.push_back(&rec);
}

void Impl::removePending(ObjectRec& rec) {
    if (rec.pendingIndex < 0) return;
    ObjectRec* last = pending_.back();
    pending_[static_cast<size_t>(rec.pendingIndex)] = last;
    last->pendingIndex = rec.pendingIndex;
    pending_.pop_back();
    rec.pendingIndex = -1;
    // Its quiet moves kept to its cells without being noted: note where it is now, as regrid() would have.
    // (Every caller goes on to give Bullet the pose or to take the proxies away, and so updates the quiet
    // region.)
    if (rec.gridded) rec.home = toBt(rec.object->transform().position());
}

btTransform Impl::currentPose(const ColliderEntry& c) {
    // In the order applyPose reads them, for the same figures.
    const Transform& t = c.owner->object->transform();
    const Quaternion q = t.rotation();
    const Vector3 p = t.position();
    btTransform pose(toBt(q), toBt(p));
    return c.centred ? pose : pose * c.offset;
}

void Impl::applyPendingNearBodies(float dt) {
    if (pending_.empty()) return;
    // The waiting statics in reach of a body in this step get their poses.
    struct Collect : btBroadphaseAabbCallback {
        std::vector<ObjectRec*>* out = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            const Entry* e = entryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            if (e && !e->isBody && e->owner->pendingIndex >= 0) out->push_back(e->owner);
            return true;
        }
    } collect;
    nearPending_.clear();
    collect.out = &nearPending_;
    forEachBodyBox(dt, kNearMargin,
                   [&](const btVector3& mn, const btVector3& mx) { broadphase_->aabbTest(mn, mx, collect); });
    for (ObjectRec* rec : nearPending_) {
        if (rec->pendingIndex < 0) continue;  // found twice
        removePending(*rec);
        applyPose(*rec);
    }
    nearPending_.clear();
}

void Impl::step(float dt) {
    flush();
    updateGrid(dt);
    applyPendingNearBodies(dt);
    world_->stepSimulation(dt, 0, dt);  // one step of exactly dt
    ++steps_;
    rebalanceBroadphase();
    writeBack();
    scanTriggers();
    drainEvents();
}

void Impl::rebalanceBroadphase() {
    // Bullet's trees take each new leaf greedily, beside the nearest subtree, and re-sort only a pass or
    // two per step: statics placed one after another in a row grow them into a chain (over a thousand deep at
    // 5,000 boxes)
    // that every insert, removal and box query near its deep end walks. Built again top-down once a quarter
    // of their leaves are new or moved, they stay about log2(n) deep at a cost of O(log n) per placed leaf;
    // the leaves (which the proxies point at) stay as they are. A placed static leaf joins the fixed tree
    // within STAGECOUNT steps, so the rebuild waits that long.
    const int leaves = broadphase_->m_sets[0].m_leaves + broadphase_->m_sets[1].m_leaves;
    if (rebuildAtStep_ < 0 && leavesPlacedSinceRebuild_ >= std::max(kRebuildAfterLeaves, leaves / 4)) {
        rebuildAtStep_ = steps_ + btDbvtBroadphase::STAGECOUNT;
        leavesPlacedSinceRebuild_ = 0;
    }
    if (rebuildAtStep_ < 0 || steps_ < rebuildAtStep_) return;
    rebuildAtStep_ = -1;
    for (btDbvt& tree : broadphase_->m_sets)
        if (tree.m_leaves > 2) tree.optimizeTopDown(kBottomUpLeaves);
}

void Impl::writeBack() {
    // By index: a change listener may take a body out of the world.
    const std::vector<BodyEntry*>& bodies = dynamicBodies_.items();
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyEntry* b = bodies[i];
        const btRigidBody& body = *b->body;
        if (!body.isActive()) continue;
        ObjectRec& rec = *b->owner;
        const btTransform& pose = body.getWorldTransform();
        rec.writingBack = true;
        rec.object->transform().setPositionAndRotation(fromBt(pose.getOrigin()), fromBt(pose.getRotation()));
        rec.writingBack = false;
    }
}

Impl::PairKey Impl::keyOf(Collider* x, Collider* y) {
    return x->instanceId() < y->instanceId() ? PairKey{x, y} : PairKey{y, x};
}

void Impl::scanTriggers() {
    current_.clear();
    currentSet_.clear();
    const int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const Entry* e0 = entryOf(m->getBody0());
        const Entry* e1 = entryOf(m->getBody1());
        if (!e0 || !e1 || (!isTrigger(*e0) && !isTrigger(*e1))) continue;
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() >= 0) continue;  // within reach but not overlapping
            Collider* c0 = colliderAt(*e0, pt.m_index0);
            Collider* c1 = colliderAt(*e1, pt.m_index1);
            if (!c0 || !c1 || !c0->alive() || !c1->alive()) continue;
            PairKey k = keyOf(c0, c1);
            if (currentSet_.insert(k).second) current_.push_back(k);
        }
        // A trigger has no use for persistent points: each step sees only what overlaps in that step.
        m->clearManifold();
    }
    // A collider destroyed this frame stays in the world until the end of the frame; its overlaps wait for
    // that.
    for (const PairKey& k : overlaps_)
        if ((!k.a->alive() || !k.b->alive()) && currentSet_.insert(k).second) current_.push_back(k);
    for (const PairKey& k : overlaps_)
        if (!currentSet_.count(k)) events_.push_back({false, k.a, k.b});
    for (const PairKey& k : current_)
        if (!overlapSet_.count(k)) events_.push_back({true, k.a, k.b});
    std::swap(overlaps_, current_);
    std::swap(overlapSet_, currentSet_);
}

void Impl::dropOverlaps(Collider& c, bool withEvents) {
    for (size_t i = 0; i < overlaps_.size();) {
        PairKey k = overlaps_[i];
        if (k.a != &c && k.b != &c) {
            ++i;
            continue;
        }
        overlaps_.erase(overlaps_.begin() + static_cast<std::ptrdiff_t>(i));
        overlapSet_.erase(k);
        if (withEvents) events_.push_back({false, k.a, k.b});
    }
}

void Impl::drainEvents() {
    // Events raised by the hooks themselves (a collider disabled in onTriggerEnter) join the same queue.
    if (dispatching_ || events_.empty()) return;
    dispatching_ = true;
    for (size_t i = 0; i < events_.size(); ++i) {
        TriggerEvent ev = events_[i];
        if (!ev.a || !ev.b) continue;
        deliver(*ev.a, *ev.b, ev.enter);
        ev = events_[i];  // a hook may have freed one of them
        if (ev.a && ev.b) deliver(*ev.b, *ev.a, ev.enter);
    }
    events_.clear();
    dispatching_ = false;
}

void Impl::deliver(Collider& self, Collider& other, bool enter) {
    SceneObject* o = self.owner();
    if (!self.alive() || !o) return;
    o->forEachActiveBehaviour([&](Behaviour& b) {
        if (enter)
            b.onTriggerEnter(other);
        else
            b.onTriggerExit(other);
    });
}

void Impl::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount)
        throw std::out_of_range("layer numbers must be between 0 and 31");
    if (ignore) {
        layerMasks_[a] &= ~layerBit(b);
        layerMasks_[b] &= ~layerBit(a);
    } else {
        layerMasks_[a] |= layerBit(b);
        layerMasks_[b] |= layerBit(a);
    }
    if (!ignore) {
        // The broadphase looks for pairs only when a proxy moves: look again around everything on layer a.
        auto refind = [&](btCollisionObject* o) {
            if (btBroadphaseProxy* bp = o ? o->getBroadphaseHandle() : nullptr)
                broadphase_->setAabbForceUpdate(bp, bp->m_aabbMin, bp->m_aabbMax, dispatcher_.get());
        };
        for (auto& rec : recs_) {
            if (layerIndex(rec->object->layer()) != a) continue;
            for (auto& e : rec->entries) refind(e->object.get());
            if (rec->body) refind(rec->body->body.get());
        }
        return;
    }
    // Pairs that no longer pass the filter go now; their trigger overlaps end at the next step.
    struct Refilter : btOverlapCallback {
        const Impl* world;
        bool processOverlap(btBroadphasePair& pair) override {
            const Entry* x = entryOf(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject));
            const Entry* y = entryOf(static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject));
            return !(x && y && world->shouldPair(*x, *y));
        }
    } refilter;
    refilter.world = this;
    broadphase_->getOverlappingPairCache()->processAllOverlappingPairs(&refilter, dispatcher_.get());
}

std::optional<RaycastHit> Impl::raycast(const Ray& ray, float maxDistance, uint32_t mask,
                                        QueryTriggers triggers, std::vector<RaycastHit>* all) {
    flush();
    btVector3 d = toBt(ray.direction);
    if (!(maxDistance > 0) || !(d.length2() > 0) || !std::isfinite(d.length2())) return std::nullopt;
    d.normalize();
    const btVector3 o = toBt(ray.origin);

    // The broadphase wants a finite segment: clip the ray to the bounds of everything in the world, so an
    // unlimited ray costs (and loses precision) no more than one that just reaches the farthest object.
    btVector3 bmin, bmax;
    broadphase_->getBroadphaseAabb(bmin, bmax);
    const bool lookInGrid = dormantStatics_ > 0;
    if (lookInGrid) {
        const bool none = broadphaseObjects_ + world_->getNumCollisionObjects() == 0;
        for (int i = 0; i < 3; ++i) {
            const btScalar lo = gridBoundsLo_[i] * kCellSize, hi = (gridBoundsHi_[i] + 1) * kCellSize;
            bmin[i] = none ? lo : std::min(bmin[i], lo);
            bmax[i] = none ? hi : std::max(bmax[i], hi);
        }
    }
    bmin -= btVector3(1, 1, 1);
    bmax += btVector3(1, 1, 1);
    btScalar t0 = 0, t1 = BT_LARGE_FLOAT;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < btScalar(1e-9)) {
            if (o[i] < bmin[i] || o[i] > bmax[i]) return std::nullopt;
            continue;
        }
        btScalar a = (bmin[i] - o[i]) / d[i], b = (bmax[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    if (t0 > t1) return std::nullopt;
    const btScalar reach = std::min<btScalar>(t1, maxDistance);
    if (reach < t0) return std::nullopt;

    struct Query : btBroadphaseRayCallback {
        btVector3 origin, dir;
        btScalar maxDistance;
        uint32_t mask;
        bool hitTriggers;
        std::vector<RaycastHit>* all;
        std::optional<RaycastHit> best;

        void test(const ColliderEntry& c, const btTransform& pose) {
            if (!c.collider->alive()) return;
            btScalar t;
            btVector3 n;
            bool hit = c.sphere ? raySphere(origin, dir, pose.getOrigin(), c.radius, t, n)
                                : rayBox(origin, dir, pose, c.halfExtents, t, n);
            if (!hit || t > maxDistance) return;
            RaycastHit h{fromBt(origin + dir * t), fromBt(n), static_cast<float>(t), c.collider};
            if (all)
                all->push_back(h);
            else if (!best || h.distance < best->distance)
                best = h;
        }
        bool process(const btBroadphaseProxy* proxy) override {
            const auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const Entry* e = entryOf(co);
            if (!e || !(layerBit(layerOf(*e)) & mask)) return true;
            if (e->isBody) {
                for (const ColliderEntry* c : static_cast<const BodyEntry*>(e)->solids)
                    test(*c, co->getWorldTransform() * c->offset);
            } else {
                const auto& c = *static_cast<const ColliderEntry*>(e);
                if (!c.trigger || hitTriggers)
                    test(c, c.owner->pendingIndex >= 0 ? currentPose(c) : co->getWorldTransform());
            }
            return true;
        }
    } q;
    q.origin = o;
    q.dir = d;
    q.maxDistance = maxDistance;
    q.mask = mask;
    q.hitTriggers = triggers == QueryTriggers::Collide;
    q.all = all;
    for (int i = 0; i < 3; ++i) {
        q.m_rayDirectionInverse[i] = d[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / d[i];
        q.m_signs[i] = q.m_rayDirectionInverse[i] < 0;
    }
    q.m_lambda_max = reach;
    broadphase_->rayTest(o, o + d * reach, q);
    if (!lookInGrid) return q.best;

    // The statics without proxies: walk the cells the segment crosses, nearest first (a static is listed in
    // every cell its shapes may reach, so one that the segment hits is listed in a crossed cell).
    const uint32_t stamp = ++queryStamp_;
    auto visitCell = [&](int x, int y, int z) {
        auto it = cells_.find(cellKey(x, y, z));
        if (it == cells_.end()) return;
        for (ObjectRec* rec : it->second.recs) {
            if (rec->activeCells > 0 || rec->queryStamp == stamp) continue;  // the broadphase has those
            rec->queryStamp = stamp;
            if (!(layerBit(rec->object->layer()) & mask)) continue;
            for (const auto& c : rec->entries)
                if (!c->trigger || q.hitTriggers) q.test(*c, currentPose(*c));
        }
    };
    const btVector3 start = o + d * t0;
    int cell[3], step[3];
    btScalar next[3], delta[3];
    for (int i = 0; i < 3; ++i) {
        cell[i] = cellIndex(start[i]);
        if (d[i] > 0) {
            step[i] = 1;
            next[i] = t0 + ((cell[i] + 1) * kCellSize - start[i]) / d[i];
            delta[i] = kCellSize / d[i];
        } else if (d[i] < 0) {
            step[i] = -1;
            next[i] = t0 + (cell[i] * kCellSize - start[i]) / d[i];
            delta[i] = -kCellSize / d[i];
        } else {
            step[i] = 0;
            next[i] = delta[i] = BT_LARGE_FLOAT;
        }
    }
    btScalar entered = t0;
    // Bounded by the cells between the grid's bounds, whatever the rounding does.
    long budget = 3;
    for (int i = 0; i < 3; ++i) budget += gridBoundsHi_[i] - gridBoundsLo_[i] + 1;
    while (budget-- > 0) {
        bool inside = true;
        for (int i = 0; i < 3; ++i) inside &= gridBoundsLo_[i] <= cell[i] && cell[i] <= gridBoundsHi_[i];
        if (inside) visitCell(cell[0], cell[1], cell[2]);
        if (!all && q.best && q.best->distance < entered) break;  // nothing farther can be nearer
        int axis = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
        if (next[axis] > reach) break;
        entered = next[axis];
        cell[axis] += step[axis];
        next[axis] += delta[axis];
        if ((step[axis] > 0 && cell[axis] > gridBoundsHi_[axis]) ||
            (step[axis] < 0 && cell[axis] < gridBoundsLo_[axis]))
            break;
    }
    return q.best;
}

bool Impl::pointInStaticSolid(const btVector3& p, const Entry* except) const {
    auto holds = [&p](const ColliderEntry& c, const btTransform& pose) {
        if (c.sphere) return (p - pose.getOrigin()).length2() <= c.radius * c.radius;
        btVector3 l = (p - pose.getOrigin()) * pose.getBasis();
        return std::fabs(l.x()) <= c.halfExtents.x() && std::fabs(l.y()) <= c.halfExtents.y() &&
               std::fabs(l.z()) <= c.halfExtents.z();
    };
    struct Probe : btBroadphaseAabbCallback {
        const Entry* except;
        decltype(holds)* test;
        bool found = false;
        bool process(const btBroadphaseProxy* proxy) override {
            if (found) return false;
            const auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const Entry* e = entryOf(co);
            if (e == except || !isStaticSolid(e)) return true;
            const auto& c = *static_cast<const ColliderEntry*>(e);
            found = (*test)(c, c.owner->pendingIndex >= 0 ? currentPose(c) : co->getWorldTransform());
            return !found;
        }
    } probe;
    probe.except = except;
    probe.test = &holds;
    broadphase_->aabbTest(p, p, probe);
    if (probe.found || dormantStatics_ == 0) return probe.found;
    auto it = cells_.find(cellKey(cellIndex(p.x()), cellIndex(p.y()), cellIndex(p.z())));
    if (it == cells_.end()) return false;
    for (const ObjectRec* rec : it->second.recs) {
        if (rec->activeCells > 0) continue;
        for (const auto& c : rec->entries)
            if (c.get() != except && !c->trigger && holds(*c, currentPose(*c))) return true;
    }
    return false;
}

PhysicsWorld::Stats Impl::stats() const {
    PhysicsWorld::Stats s;
    s.colliders = colliderCount_;
    for (auto& rec : recs_)
        if (rec->rigidBody) ++s.rigidBodies;
    s.simulatedObjects = world_->getNumCollisionObjects();
    s.broadphaseObjects = broadphaseObjects_ + s.simulatedObjects;
    s.dormantStatics = dormantStatics_;
    s.overlappingPairs = broadphase_->getOverlappingPairCache()->getNumOverlappingPairs();
    s.triggerOverlaps = static_cast<int>(overlaps_.size());
    s.broadphaseDepth = std::max(btDbvt::maxdepth(broadphase_->m_sets[0].m_root),
                                 btDbvt::maxdepth(broadphase_->m_sets[1].m_root));
    s.steps = steps_;
    return s;
}

}  // namespace physics_detail
}  // namespace engine
