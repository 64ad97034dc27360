// Rigid bodies through the engine's real frame loop: resting heights, velocities, the rolling ball of the
// game, teleports, kinematic bodies, sleeping and waking, and bodies that come and go.
#include <algorithm>
#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

using RigidBodyTest = PhysicsTest;

struct RestCase {
    const char* name;
    float radius;     // sphere collider radius
    float ballScale;  // uniform scale of the ball's object
    Vector3 boxPosition;
    Vector3 boxSize;
    Vector3 boxScale;
    Vector3 boxCenter;
    float expectedY;  // centre of the ball at rest
};

TEST_F(RigidBodyTest, SphereDroppedOnBoxRestsAtTheHeightItsSizesGive) {
    const RestCase cases[] = {
        {"unit sphere on unit box", 0.5f, 1, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {}, 1.0f},
        {"small sphere on flat slab", 0.25f, 1, {0, -2, 0}, {4, 0.5f, 4}, {1, 1, 1}, {}, -1.5f},
        {"scaled sphere on scaled box", 0.5f, 2, {0, 0, 0}, {1, 1, 1}, {3, 0.2f, 3}, {}, 1.1f},
        {"box with an offset centre", 0.5f, 1, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, 2.0f},
    };
    float x = 0;
    for (const RestCase& c : cases) {
        SceneObject& b = box(std::string("box ") + c.name, c.boxPosition + Vector3{x, 0, 0}, c.boxSize);
        b.transform().setLocalScale(c.boxScale);
        b.getComponent<BoxCollider>()->setCenter(c.boxCenter);
        SceneObject& s = ball(c.name, {x, c.expectedY + 1.0f, 0}, c.radius);
        s.transform().setLocalScale({c.ballScale, c.ballScale, c.ballScale});
        x += 20;  // far apart: the cases do not meet
    }
    steps(150);
    for (const RestCase& c : cases) {
        SceneObject* s = SceneObject::find(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->transform().position().y, c.expectedY, 0.01) << c.name;
        EXPECT_NEAR(s->getComponent<RigidBody>()->velocity().length(), 0, 0.05) << c.name;
    }
}

TEST_F(RigidBodyTest, GravityAndUseGravityDecideHowABodyAccelerates) {
    struct Case {
        const char* name;
        Vector3 gravity;
        bool useGravity;
        Vector3 velocityAfterOneSecond;
    };
    const Case cases[] = {
        {"default gravity", {0, -9.81f, 0}, true, {0, -9.81f, 0}},
        {"sideways gravity", {3, 0, -4}, true, {3, 0, -4}},
        {"gravity off for the body", {0, -9.81f, 0}, false, {0, 0, 0}},
    };
    EXPECT_EQ(Physics::gravity(), (Vector3{0, -9.81f, 0}));
    for (const Case& c : cases) {
        Physics::setGravity(c.gravity);
        EXPECT_EQ(Physics::gravity(), c.gravity);
        SceneObject& s = ball(c.name, {0, 0, 0});
        s.getComponent<RigidBody>()->setUseGravity(c.useGravity);
        steps(50);
        Vector3 v = s.getComponent<RigidBody>()->velocity();
        EXPECT_NEAR(v.x, c.velocityAfterOneSecond.x, 1e-3) << c.name;
        EXPECT_NEAR(v.y, c.velocityAfterOneSecond.y, 1e-3) << c.name;
        EXPECT_NEAR(v.z, c.velocityAfterOneSecond.z, 1e-3) << c.name;
        s.destroy();
        steps(1);
    }
}

TEST_F(RigidBodyTest, BodyWithoutGravityMovesExactlyByItsVelocity) {
    SceneObject& s = ball("Sphere", {1, 2, 3});
    auto* rb = s.getComponent<RigidBody>();
    rb->setUseGravity(false);
    rb->setVelocity({2, -1, 0.5f});  // set before the first step: kept until the body is built
    EXPECT_EQ(rb->velocity(), (Vector3{2, -1, 0.5f}));
    steps(50);
    Vector3 p = s.transform().position();
    EXPECT_NEAR(p.x, 3, 1e-4);
    EXPECT_NEAR(p.y, 1, 1e-4);
    EXPECT_NEAR(p.z, 3.5, 1e-4);
}

// A ball whose velocity is set every step to (-speed, g.y, 0) on a row of unit tiles, each with a trigger
// volume above it, in a world that smooths internal edges. Frictionless, it covers exactly its speed, keeps
// its resting height and leaves every tile once.
TEST_F(RigidBodyTest, FrictionlessBallDrivenEachStepCoversItsSpeedOnARowOfTiles) {
    Physics::setSmoothInternalEdges(true);
    std::vector<TriggerLog*> logs;
    for (int i = 0; i < 16; ++i) {
        SceneObject& t = box("Tile", {-float(i), -2, 0});
        t.getComponent<BoxCollider>()->setFriction(0);
        auto* trigger = t.addComponent<BoxCollider>();
        trigger->setIsTrigger(true);
        trigger->setCenter({0, 1, 0});
        logs.push_back(t.addComponent<TriggerLog>());
    }
    SceneObject& s = ball("Sphere", {0, -1, 0}, 0.5f, 0.0f);
    s.addComponent<Driver>()->horizontal = {-2, 0, 0};
    auto* rb = s.getComponent<RigidBody>();

    float lowest = 1e9f, highest = -1e9f;
    for (int frame = 1; frame <= 5 * 50 + 37; ++frame) {  // 5.74 s
        steps(1);
        Vector3 p = s.transform().position();
        lowest = std::min(lowest, p.y);
        highest = std::max(highest, p.y);
        if (frame % 25 == 0) {
            EXPECT_NEAR(p.x, -2.0 * frame * kStep, 0.01) << "after " << frame << " steps";
        }
        EXPECT_NEAR(p.z, 0, 1e-4);
    }
    EXPECT_NEAR(lowest, -1.0, 0.01);
    EXPECT_NEAR(highest, -1.0, 0.01);
    EXPECT_NEAR(rb->angularVelocity().length(), 0, 1e-4);  // nothing spins it up

    // At x = -11.48 the ball has left tiles 0..-10 and is over tiles -11 and -12.
    for (int i = 0; i < 16; ++i) {
        const TriggerLog& log = *logs[i];
        EXPECT_EQ(log.count("enter Sphere"), i <= 12 ? 1 : 0) << "tile " << i;
        EXPECT_EQ(log.count("exit Sphere"), i <= 10 ? 1 : 0) << "tile " << i;
    }
}

// Turns at the corner tiles of a zig-zag path keep the speed and the height when the world smooths internal
// edges; past the last tile the ball drops: the seams between tiles are smoothed, the real edges of the path
// are not. Without smoothing, the seams kick the ball.
class PathDriver : public Behaviour {
    ENGINE_COMPONENT(PathDriver)
  public:
    std::vector<Vector3> corners;  // tile centres where the direction changes, then the last tile
    size_t next = 0;
    bool alongX = true;
    void fixedUpdate() override {
        Vector3 p = transform().position();
        if (next < corners.size() - 1) {
            const Vector3& c = corners[next];
            if (alongX ? p.x <= c.x : p.z >= c.z) {
                alongX = !alongX;
                ++next;
            }
        }
        float g = Physics::gravity().y;
        sceneObject().getComponent<RigidBody>()->setVelocity(alongX ? Vector3{-2, g, 0} : Vector3{0, g, 2});
    }
};

struct PathRun {
    double worstStepError = 0;    // the farthest a step's horizontal travel is from 0.04
    double worstHeightError = 0;  // the farthest the centre is from y = -1
    Vector3 end;                  // where the ball is after the path's 4.75 s
    float heightAfterEnd = 0;     // its height half a second later
    Vector3 lastTile;
};

class ZigZagPathTest : public RigidBodyTest {
  protected:
    PathRun roll(bool smooth);
};

PathRun ZigZagPathTest::roll(bool smooth) {
    Physics::setSmoothInternalEdges(smooth);
    // Moves from the first tile: -x -x +z +z +z -x +z -x -x.
    const char moves[] = "xxzzzxzxx";
    Vector3 at{0, -2, 0};
    box("Tile", at).getComponent<BoxCollider>()->setFriction(0);
    std::vector<Vector3> corners;
    for (size_t i = 0; moves[i]; ++i) {
        if (i > 0 && moves[i] != moves[i - 1]) corners.push_back({at.x, -1, at.z});
        at = moves[i] == 'x' ? at + Vector3{-1, 0, 0} : at + Vector3{0, 0, 1};
        box("Tile", at).getComponent<BoxCollider>()->setFriction(0);
    }
    corners.push_back({at.x, -1, at.z});
    SceneObject& s = ball("Sphere", {0, -1, 0}, 0.5f, 0.0f);
    s.addComponent<PathDriver>()->corners = corners;

    // 9 tiles of path, then the ball's half: 4.75 s on the path (0.04 per step in one axis or the other).
    PathRun run;
    run.lastTile = at;
    Vector3 last = s.transform().position();
    for (int frame = 1; frame <= 237; ++frame) {
        steps(1);
        Vector3 p = s.transform().position();
        run.worstStepError =
            std::max(run.worstStepError, std::fabs(std::fabs(p.x - last.x) + std::fabs(p.z - last.z) - 0.04));
        run.worstHeightError = std::max(run.worstHeightError, std::fabs(p.y + 1.0));
        last = p;
    }
    run.end = last;
    steps(25);
    run.heightAfterEnd = s.transform().position().y;
    return run;
}

TEST_F(ZigZagPathTest, SmoothedSeamsKeepABallOnAZigZagPathAtItsSpeedAndItDropsOffTheEnd) {
    EXPECT_FALSE(Physics::smoothInternalEdges());  // off unless asked for
    PathRun run = roll(true);
    EXPECT_LT(run.worstStepError, 1e-4);
    EXPECT_LT(run.worstHeightError, 0.01);
    // Each turn may come up to one step after the corner's centre.
    EXPECT_NEAR(run.end.x, run.lastTile.x - 0.5, 0.1);
    EXPECT_NEAR(run.end.z, run.lastTile.z, 0.1);
    EXPECT_LT(run.heightAfterEnd, -1.3);
}

TEST_F(ZigZagPathTest, UnsmoothedSeamsKickABallOnAZigZagPath) {
    PathRun run = roll(false);
    EXPECT_GT(run.worstStepError, 1e-3);
}

TEST_F(RigidBodyTest, SettingTheTransformTeleportsADynamicBodyAndKeepsItsVelocity) {
    SceneObject& s = ball("Sphere", {0, 0, 0});
    auto* rb = s.getComponent<RigidBody>();
    rb->setUseGravity(false);
    rb->setVelocity({1, 0, 0});
    steps(10);
    s.transform().setPosition({50, 5, 0});
    steps(10);
    EXPECT_NEAR(s.transform().position().x, 50.2, 1e-4);
    EXPECT_NEAR(s.transform().position().y, 5, 1e-4);
    EXPECT_NEAR(rb->velocity().x, 1, 1e-5);
}

TEST_F(RigidBodyTest, KinematicBodyFollowsItsTransformAndPushesDynamicBodies) {
    SceneObject& pusher = box("Pusher", {-2, 0.5f, 0});
    auto* krb = pusher.addComponent<RigidBody>();
    krb->setIsKinematic(true);
    box("Floor", {0, -0.5f, 0}, {20, 1, 20}).getComponent<BoxCollider>()->setFriction(0);
    SceneObject& s = ball("Sphere", {0, 0.5f, 0}, 0.5f, 0.0f);
    steps(10);
    for (int i = 0; i < 50; ++i) {
        pusher.transform().translate({0.04f, 0, 0});  // 2 units per second
        steps(1);
    }
    EXPECT_NEAR(pusher.transform().position().x, 0, 1e-4);  // gravity and contacts do not move it
    EXPECT_NEAR(pusher.transform().position().y, 0.5, 1e-4);
    EXPECT_GT(s.transform().position().x, 0.9);  // pushed ahead of the pusher's face
}

TEST_F(RigidBodyTest, SleepingBodyWakesWhenItsSupportGoesOrMoves) {
    SceneObject& a = box("Support A", {0, 0, 0});
    SceneObject& b = box("Support B", {10, 0, 0});
    SceneObject& onA = ball("On A", {0, 1, 0});
    SceneObject& onB = ball("On B", {10, 1, 0});
    steps(250);  // Bullet puts bodies to sleep after two seconds at rest
    ASSERT_TRUE(onA.getComponent<RigidBody>()->isSleeping());
    ASSERT_TRUE(onB.getComponent<RigidBody>()->isSleeping());

    a.destroy();                             // support taken away
    b.transform().setPosition({10, -1, 0});  // support sinks, like a tile the ball left
    steps(25);
    EXPECT_LT(onA.transform().position().y, 0);
    EXPECT_NEAR(onB.transform().position().y, 0, 0.02);
}

TEST_F(RigidBodyTest, ABodyThatLeavesTheWorldLeavesItsCollidersAsStaticOnes) {
    SceneObject& s = ball("Sphere", {0, 5, 0});
    auto* rb = s.getComponent<RigidBody>();
    steps(10);
    float y = s.transform().position().y;
    rb->setEnabled(false);
    EXPECT_EQ(s.getComponent<SphereCollider>()->attachedRigidBody(), nullptr);
    steps(20);
    EXPECT_FLOAT_EQ(s.transform().position().y, y);
    auto hit = Physics::raycast(Ray({0, 20, 0}, {0, -1, 0}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, s.getComponent<SphereCollider>());
    EXPECT_NEAR(hit->point.y, y + 0.5, 1e-4);

    rb->setEnabled(true);  // back in, falling on from the velocity it had
    EXPECT_EQ(s.getComponent<SphereCollider>()->attachedRigidBody(), rb);
    steps(1);
    EXPECT_LT(s.transform().position().y, y);
    EXPECT_LT(rb->velocity().y, -1.5);
}

TEST_F(RigidBodyTest, ChangingAShapeWhileMovingKeepsTheVelocity) {
    SceneObject& s = ball("Sphere", {0, 0, 0});
    auto* rb = s.getComponent<RigidBody>();
    rb->setUseGravity(false);
    rb->setVelocity({0, 0, 3});
    steps(5);
    s.getComponent<SphereCollider>()->setRadius(2);
    steps(5);
    EXPECT_NEAR(rb->velocity().z, 3, 1e-5);
    EXPECT_NEAR(s.transform().position().z, 0.6, 1e-4);
    auto hit = Physics::raycast(Ray({0, 10, 0.6f}, {0, -1, 0}));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 2, 1e-3);
}

TEST_F(RigidBodyTest, InstantiatedCopiesGetBodiesOfTheirOwnAndTheTemplateNeverMoves) {
    Ref<SceneObject> tmpl = SceneObject::createTemplate("Ball template");
    tmpl->addComponent<SphereCollider>();
    auto* trb = tmpl->addComponent<RigidBody>();
    trb->setMass(3);
    trb->setUseGravity(false);
    Ref<SceneObject> a = instantiate(*tmpl, {0, 0, 0}, Quaternion::identity());
    Ref<SceneObject> b = instantiate(*tmpl, {5, 0, 0}, Quaternion::identity());
    a->getComponent<RigidBody>()->setVelocity({1, 0, 0});
    b->getComponent<RigidBody>()->setVelocity({0, 1, 0});
    steps(50);
    EXPECT_NEAR(a->transform().position().x, 1, 1e-4);
    EXPECT_NEAR(b->transform().position().y, 1, 1e-4);
    EXPECT_FLOAT_EQ(b->getComponent<RigidBody>()->mass(), 3);
    EXPECT_EQ(tmpl->transform().position(), Vector3::zero());
    EXPECT_EQ(PhysicsWorld::current()->stats().rigidBodies, 2);
}

TEST_F(RigidBodyTest, InvalidSettingsAreRefused) {
    SceneObject& s = ball("Sphere", {0, 0, 0});
    auto* rb = s.getComponent<RigidBody>();
    EXPECT_THROW(rb->setMass(0), std::invalid_argument);
    EXPECT_THROW(rb->setMass(-1), std::invalid_argument);
    EXPECT_THROW(rb->setDrag(1.5f), std::invalid_argument);
    EXPECT_THROW(rb->setVelocity({NAN, 0, 0}), std::invalid_argument);
    auto* c = s.getComponent<SphereCollider>();
    EXPECT_THROW(c->setRadius(-1), std::invalid_argument);
    EXPECT_THROW(c->setFriction(-0.1f), std::invalid_argument);
    EXPECT_THROW(c->setBounciness(2), std::invalid_argument);
    EXPECT_FLOAT_EQ(rb->mass(), 1);
    EXPECT_FLOAT_EQ(c->radius(), 0.5f);

    // A second rigid body on one object is ignored with an error in the log.
    s.addComponent<RigidBody>();
    EXPECT_EQ(logSink->count(LogLevel::Error, "an object takes one rigid body; this one is ignored"), 1);
    EXPECT_EQ(PhysicsWorld::current()->stats().rigidBodies, 1);
}

}  // namespace
}  // namespace physics_test
