// Ray casts: nearest hit against all hits, exact hit records, unlimited distance, layers, triggers, rays that
// start inside, and colliders that moved, went away or belong to a body.
#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

using RaycastTest = PhysicsTest;

// The tolerance bounds each axis on its own, not the length of the difference. EXPECT rather than
// ASSERT lets a single failure report all three components.
void expectNear(Vector3 actual, Vector3 expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Compares addresses, not names, and accepts the object at any index, so callers need not assume
// an order for the hits that raycastAll returns.
bool contains(const std::vector<RaycastHit>& hits, const SceneObject& o) {
    for (auto& h : hits)
        if (h.sceneObject() == &o) return true;
    return false;
}

// An object standing in front of the target: the nearest hit is the object in front; all hits hold the
// target.
TEST_F(RaycastTest, NearestHitIsTheObjectInFrontWhileAllHitsHoldTheTarget) {
    // Both boxes are one unit wide and centred on the ray, so their near faces lie at z 4.5 and
    // 9.5, the distances expected below.
    SceneObject& front = box("Front", {0, 0, 5});
    SceneObject& target = box("Target", {0, 0, 10});
    Ray ray({0, 0, 0}, {0, 0, 1});

    auto nearest = Physics::raycast(ray);
    // ASSERT ends the test here on a miss, before the empty result is dereferenced.
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->sceneObject(), &front);
    EXPECT_NEAR(nearest->distance, 4.5, 1e-4);

    std::vector<RaycastHit> all = Physics::raycastAll(ray);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_TRUE(contains(all, target));
    EXPECT_TRUE(contains(all, front));
    for (auto& h : all) {
        if (h.sceneObject() == &target) {
            EXPECT_NEAR(h.distance, 9.5, 1e-4);
        }
    }
}

// Each row places one collider, casts one ray at it and compares the whole hit record with values
// worked out by hand.
TEST_F(RaycastTest, HitRecordsAreExactForSpheresAndBoxes) {
    struct Case {
        const char* name;
        bool isSphere;
        Vector3 position;
        Vector3 eulerDegrees;
        Vector3 scale;
        // Offset of the collider from its object, which itself stays at position: with {0, 0, 2}
        // the ray has to come down at z 2 to hit.
        Vector3 center;
        Ray ray;
        Vector3 point, normal;
        // Measured in world units, whatever the length of the ray's direction. In the slanted row
        // the direction {1, -1, 0} is not of unit length: the ray goes from (-1, 1.5) to (0, 0.5)
        // in x and y, which is the square root of 2 and not 1.
        float distance;
    };
    // Half of this, 0.7071, is both the half diagonal of a unit box and each component of a normal
    // at 45 degrees. For the turned box at z 0.2 the face is at x = 0.2 - 0.7071 = -0.5071, so a
    // ray from x = -5 travels 4.4929.
    const float s2 = std::sqrt(2.0f);
    const Case cases[] = {
        {"sphere from the side",
         true,
         {0, 0, 0},
         {},
         {1, 1, 1},
         {},
         Ray({-5, 0, 0}, {1, 0, 0}),
         {-0.5f, 0, 0},
         {-1, 0, 0},
         4.5f},
        {"scaled sphere from above",
         true,
         {2, 0, 0},
         {},
         {2, 3, 1},
         {},
         Ray({2, 10, 0}, {0, -1, 0}),
         {2, 1.5f, 0},
         {0, 1, 0},
         8.5f},
        {"sphere off its centre",
         true,
         {0, 0, 0},
         {},
         {1, 1, 1},
         {0, 0, 2},
         Ray({0, 5, 2}, {0, -1, 0}),
         {0, 0.5f, 2},
         {0, 1, 0},
         4.5f},
        {"box face on",
         false,
         {0, 0, 0},
         {},
         {1, 1, 1},
         {},
         Ray({0, 0, -3}, {0, 0, 1}),
         {0, 0, -0.5f},
         {0, 0, -1},
         2.5f},
        // Turned 45 degrees about y, the box's -x face runs from (-0.7071, 0) to (0, 0.7071) in x and z.
        {"box turned 45 degrees",
         false,
         {0, 0, 0},
         {0, 45, 0},
         {1, 1, 1},
         {},
         Ray({-5, 0, 0.2f}, {1, 0, 0}),
         {0.2f - s2 / 2, 0, 0.2f},
         {-s2 / 2, 0, s2 / 2},
         5.2f - s2 / 2},
        {"scaled box from below",
         false,
         {0, 1, 0},
         {},
         {4, 2, 4},
         {},
         Ray({1, -5, 1}, {0, 1, 0}),
         {1, 0, 1},
         {0, -1, 0},
         5},
        {"slanted ray onto a box top",
         false,
         {0, 0, 0},
         {},
         {1, 1, 1},
         {},
         Ray({-1, 1.5f, 0}, {1, -1, 0}),
         {0, 0.5f, 0},
         {0, 1, 0},
         s2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& o = c.isSphere ? sphere(c.name, c.position) : box(c.name, c.position);
        // Rotation, scale and centre change after the collider was created, and no step runs
        // before the cast, so the query itself has to take them into account.
        o.transform().setEulerAngles(c.eulerDegrees);
        o.transform().setLocalScale(c.scale);
        o.getComponent<Collider>()->setCenter(c.center);
        auto hit = Physics::raycast(c.ray);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider, o.getComponent<Collider>());
        EXPECT_EQ(hit->transform(), &o.transform());
        expectNear(hit->point, c.point, 1e-4f, "point");
        expectNear(hit->normal, c.normal, 1e-4f, "normal");
        EXPECT_NEAR(hit->distance, c.distance, 1e-4);
        // The cases share the space around the origin. The object must go, and a step must run to
        // take it out of the world, or it could stand in the way of the next case's ray.
        o.destroy();
        steps(1);
    }
}

TEST_F(RaycastTest, RaysHaveNoLengthLimitUnlessGivenOne) {
    // The near face is at 19999.5. Floats of this size are about 0.002 apart, hence the wider
    // tolerance of 0.01 and limits set 0.1 to either side of the face.
    box("Far", {0, 0, 20000});
    Ray ray({0, 0, 0}, {0, 0, 1});
    auto hit = Physics::raycast(ray);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 19999.5, 0.01);
    EXPECT_EQ(Physics::raycastAll(ray).size(), 1u);
    // A finite limit whose square overflows a float must still find the box.
    EXPECT_TRUE(Physics::raycast(ray, 1e30f));
    EXPECT_TRUE(Physics::raycast(ray, 19999.6f));
    EXPECT_FALSE(Physics::raycast(ray, 19999.4f));
    EXPECT_FALSE(Physics::raycast(Ray({0, 0, 0}, {0, 0, -1})));  // the other way: nothing
}

TEST_F(RaycastTest, DegenerateQueriesFindNothing) {
    EXPECT_FALSE(Physics::raycast(Ray({0, 0, 0}, {0, 0, 1})));  // an empty world
    // Stands right in the path of the rays along +z, so the misses below come from the zero
    // direction or the unusable length, not from a lack of targets.
    box("Box", {0, 0, 5});
    EXPECT_FALSE(Physics::raycast(Ray({0, 0, 0}, {0, 0, 0})));
    EXPECT_FALSE(Physics::raycast(Ray({0, 0, 0}, {0, 0, 1}), 0));
    EXPECT_FALSE(Physics::raycast(Ray({0, 0, 0}, {0, 0, 1}), -1));
    // NaN makes every ordered comparison false, so a check for "zero or less" alone would let it
    // through.
    EXPECT_FALSE(Physics::raycast(Ray({0, 0, 0}, {0, 0, 1}), NAN));
    EXPECT_TRUE(Physics::raycastAll(Ray({0, 0, 0}, {0, 0, 0})).empty());
}

TEST_F(RaycastTest, LayerMasksAndTriggersChooseWhatARayCanHit) {
    SceneObject& trigger = box("Trigger", {0, 0, 2}, {1, 1, 1}, true);
    SceneObject& ignored = box("Ignored", {0, 0, 4});
    ignored.setLayer(kIgnoreRaycastLayer);
    SceneObject& onLayer8 = box("Layer 8", {0, 0, 6});
    onLayer8.setLayer(8);
    Ray ray({0, 0, 0}, {0, 0, 1});
    struct Case {
        const char* name;
        uint32_t mask;
        QueryTriggers triggers;
        // Null means that the ray must hit nothing.
        const SceneObject* nearest;
        size_t all;
    };
    // With the defaults the ray meets the trigger at z 2 and the layer 8 box at z 6, so two hits.
    // With every layer but no triggers, the box at z 4 becomes the nearest and the layer 8 box is
    // the second hit.
    const Case cases[] = {
        {"defaults: triggers count, Ignore Raycast does not", kDefaultRaycastLayers, QueryTriggers::Collide,
         &trigger, 2},
        {"triggers left out", kDefaultRaycastLayers, QueryTriggers::Ignore, &onLayer8, 1},
        {"every layer", kAllLayers, QueryTriggers::Ignore, &ignored, 2},
        {"layer 8 only", layerBit(8), QueryTriggers::Collide, &onLayer8, 1},
        {"an empty layer", layerBit(20), QueryTriggers::Collide, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hit = Physics::raycast(ray, Physics::kInfinity, c.mask, c.triggers);
        EXPECT_EQ(hit ? hit->sceneObject() : nullptr, c.nearest);
        EXPECT_EQ(Physics::raycastAll(ray, Physics::kInfinity, c.mask, c.triggers).size(), c.all);
    }
}

TEST_F(RaycastTest, ARayThatStartsInsideAColliderSeesOnlyWhatLiesBeyond) {
    // The ray starts inside this box and the ball of radius 3. It leaves them at z 2 and z 3, and
    // neither way out may count as a hit, in the nearest query or in the list of all.
    box("Around", {0, 0, 0}, {4, 4, 4});
    sphere("Ball around", {0, 0, 0}, 3);
    SceneObject& beyond = box("Beyond", {0, 0, 10});
    auto hit = Physics::raycast(Ray({0, 0, 0}, {0, 0, 1}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->sceneObject(), &beyond);
    EXPECT_EQ(Physics::raycastAll(Ray({0, 0, 0}, {0, 0, 1})).size(), 1u);
}

TEST_F(RaycastTest, MovedStaticCollidersAreHitWhereTheyNowAre) {
    SceneObject& b = box("Box", {0, 0, 5});
    SceneObject* child = b.addChild("Child");
    child->transform().setLocalPosition({0, 3, 0});
    child->addComponent<BoxCollider>();
    // Lets the colliders settle in the world at their first place, so the move below has to update
    // them rather than create them where they are expected.
    steps(2);
    Ray down({10, 10, 5}, {0, -1, 0});
    EXPECT_FALSE(Physics::raycast(down));

    b.transform().setPosition({10, 0, 5});  // no step in between: the query sees the move
    auto hit = Physics::raycast(down);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->sceneObject(), child);  // the child moved with its parent and is on top
    EXPECT_NEAR(hit->point.y, 3.5, 1e-4);
    // An update that skipped moves below some threshold would leave the child's top, 3.5 + y, at
    // its previous height and fail here.
    for (float y : {0.1f, 0.13f, -0.05f}) {  // small moves too, each one exact
        b.transform().setPosition({10, y, 5});
        steps(1);
        hit = Physics::raycast(down);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->point.y, 3.5 + y, 1e-4);
    }
    // Back to y 0, which the heights 0.5 and 2 below rely on.
    b.transform().setPosition({10, 0, 5});

    child->setActive(false);
    hit = Physics::raycast(down);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->sceneObject(), &b);
    EXPECT_NEAR(hit->point.y, 0.5, 1e-4);

    // The box is one unit high, so a scale of 4 puts its top at y 2.
    b.transform().setLocalScale({1, 4, 1});  // a new size too
    steps(3);
    hit = Physics::raycast(down);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 2, 1e-4);
}

TEST_F(RaycastTest, CollidersThatAreGoneAreNotHit) {
    // The three boxes that must not be hit stand nearer than the last one, and asking for all hits
    // shows any of them that is still found.
    SceneObject& disabled = box("Disabled", {0, 0, 2});
    disabled.getComponent<BoxCollider>()->setEnabled(false);
    SceneObject& inactive = box("Inactive", {0, 0, 4});
    inactive.setActive(false);
    SceneObject& destroyed = box("Destroyed", {0, 0, 6});
    SceneObject& last = box("Last", {0, 0, 8});
    steps(1);
    destroyed.destroy();  // dead at once, although it leaves the world at the end of the frame
    auto all = Physics::raycastAll(Ray({0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].sceneObject(), &last);
}

TEST_F(RaycastTest, HitsOnABodyNameTheColliderThatWasHit) {
    SceneObject& body = box("Body", {0, 0, 0});
    auto* side = body.addComponent<SphereCollider>();
    side->setCenter({3, 0, 0});
    auto* rb = body.addComponent<RigidBody>();
    rb->setUseGravity(false);
    rb->setVelocity({0, 0, 1});
    // The box now spans z 0.5 to 1.5, so the rays at z 1 would miss both colliders if they had
    // stayed where they began.
    steps(50);  // moved one unit along z

    auto hit = Physics::raycast(Ray({3, 10, 1}, {0, -1, 0}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, side);
    EXPECT_EQ(hit->rigidBody(), rb);
    EXPECT_NEAR(hit->point.y, 0.5, 1e-3);
    hit = Physics::raycast(Ray({0, 10, 1}, {0, -1, 0}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, body.getComponent<BoxCollider>());
    // Runs along x through the box and the sphere: the list holds one hit per collider, not one
    // per body.
    EXPECT_EQ(Physics::raycastAll(Ray({-10, 0, 1}, {1, 0, 0})).size(), 2u);
}

}  // namespace
}  // namespace physics_test
