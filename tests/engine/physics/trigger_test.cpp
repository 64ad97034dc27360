// Trigger volumes through the engine's real frame loop: enter and leave once per pass, static pairs that
// never meet, moved triggers, colliders that go away mid-overlap, hooks that destroy or throw, layers.
#include <stdexcept>

#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

class TriggerTest : public PhysicsTest {
  protected:
    // A weightless ball driven along +x at 2 units per second by setting its velocity every fixed step.
    SceneObject& drivenBall(const std::string& name, Vector3 position) {
        SceneObject& s = ball(name, position);
        s.getComponent<RigidBody>()->setUseGravity(false);
        auto* d = s.addComponent<Driver>();
        d->horizontal = {2, 0, 0};
        d->keepGravityY = false;
        return s;
    }
};

const std::vector<std::string> kEnterExit(const std::string& other) {
    return {"enter " + other, "exit " + other};
}

TEST_F(TriggerTest, PassingThroughATriggerGivesOneEnterAndOneLeaveOnBothSides) {
    enum class Mover { DrivenBody, KinematicBody, BodyCarryingTheTrigger };
    struct Case {
        const char* name;
        bool sphereTrigger;
        Mover mover;
    };
    const Case cases[] = {
        {"driven body through a box trigger", false, Mover::DrivenBody},
        {"driven body through a sphere trigger", true, Mover::DrivenBody},
        {"kinematic body through a box trigger", false, Mover::KinematicBody},
        {"trigger on a driven body past a static box", false, Mover::BodyCarryingTheTrigger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool staticIsTrigger = c.mover != Mover::BodyCarryingTheTrigger;
        SceneObject& still = c.sphereTrigger ? sphere("Still", {0, 0, 0}, 0.5f, staticIsTrigger)
                                             : box("Still", {0, 0, 0}, {1, 1, 1}, staticIsTrigger);
        SceneObject* moving = nullptr;
        if (c.mover == Mover::KinematicBody) {
            moving = &sphere("Moving", {-3, 0, 0});
            moving->addComponent<RigidBody>()->setIsKinematic(true);
        } else {
            moving = &drivenBall("Moving", {-3, 0, 0});
            moving->getComponent<SphereCollider>()->setIsTrigger(c.mover == Mover::BodyCarryingTheTrigger);
        }
        auto* stillLog = still.addComponent<TriggerLog>();
        auto* movingLog = moving->addComponent<TriggerLog>();
        for (int i = 0; i < 150; ++i) {  // 3 s: from x = -3 to x = 3
            if (c.mover == Mover::KinematicBody) moving->transform().translate({0.04f, 0, 0});
            steps(1);
            if (i == 75) {  // centre on centre: inside
                EXPECT_EQ(stillLog->lines, std::vector<std::string>{"enter Moving"});
                EXPECT_EQ(movingLog->lines, std::vector<std::string>{"enter Still"});
            }
        }
        EXPECT_NEAR(moving->transform().position().x, 3, 1e-3);
        EXPECT_EQ(stillLog->lines, kEnterExit("Moving"));
        EXPECT_EQ(movingLog->lines, kEnterExit("Still"));
        still.destroy();
        moving->destroy();
        steps(1);
    }
}

TEST_F(TriggerTest, StaticCollidersNeverReportToEachOther) {
    SceneObject& trigger = box("Trigger", {0, 0, 0}, {2, 2, 2}, true);
    auto* log = trigger.addComponent<TriggerLog>();
    box("Wall", {0.5f, 0, 0});  // overlaps the trigger from the start
    sphere("Other trigger", {0, 0.5f, 0}, 0.5f, true);
    SceneObject& slider = box("Slider", {-5, 0, 0});  // a static collider moved through the trigger
    for (int i = 0; i < 50; ++i) {
        slider.transform().translate({0.2f, 0, 0});
        steps(1);
    }
    EXPECT_TRUE(log->lines.empty());
    EXPECT_EQ(PhysicsWorld::current()->stats().overlappingPairs, 0);
}

// A gem bobbing over a ball that sleeps on its tile: only the gem moves, by its Transform.
TEST_F(TriggerTest, TriggerMovedByItsTransformReportsAgainstASleepingBall) {
    box("Tile", {0, -0.5f, 0});
    SceneObject& b = ball("Sphere", {0, 0.5f, 0});
    steps(250);
    ASSERT_TRUE(b.getComponent<RigidBody>()->isSleeping());
    SceneObject& gem = sphere("Gem", {0, 3, 0}, 0.25f, true);
    auto* log = gem.addComponent<TriggerLog>();
    for (int i = 0; i < 60 && log->lines.empty(); ++i) {
        gem.transform().translate({0, -0.05f, 0});
        steps(1);
    }
    EXPECT_EQ(log->lines, std::vector<std::string>{"enter Sphere"});
    // Entered when the gem's surface reached the ball's top (y 1): centre below 1.25, less one step of
    // travel.
    EXPECT_NEAR(gem.transform().position().y, 1.25, 0.11);
    gem.transform().setPosition({0, 3, 0});
    steps(2);
    EXPECT_EQ(log->lines, kEnterExit("Sphere"));
}

TEST_F(TriggerTest, AColliderThatGoesAwayMidOverlapEndsIt) {
    enum class Removal { DisableCollider, DeactivateObject, DestroyObject, DestroyCollider };
    struct Case {
        const char* name;
        Removal removal;
        bool removedOneIsTheTrigger;
        bool removedSideHearsIt;  // its collider and object are still alive and active
        bool canComeBack;
    };
    const Case cases[] = {
        {"ball's collider disabled", Removal::DisableCollider, false, true, true},
        {"ball deactivated", Removal::DeactivateObject, false, false, true},
        {"ball destroyed", Removal::DestroyObject, false, false, false},
        {"ball's collider destroyed", Removal::DestroyCollider, false, false, false},
        {"trigger's collider disabled", Removal::DisableCollider, true, true, true},
        {"trigger destroyed", Removal::DestroyObject, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& trigger = box("Trigger", {0, 0, 0}, {2, 2, 2}, true);
        SceneObject& b = ball("Sphere", {0, 0, 0});
        b.getComponent<RigidBody>()->setUseGravity(false);
        auto* triggerLog = trigger.addComponent<TriggerLog>();
        auto* ballLog = b.addComponent<TriggerLog>();
        steps(3);
        ASSERT_EQ(triggerLog->lines, std::vector<std::string>{"enter Sphere"});

        SceneObject& removed = c.removedOneIsTheTrigger ? trigger : b;
        const std::string removedName = removed.name();
        const std::string survivorName = c.removedOneIsTheTrigger ? b.name() : trigger.name();
        Ref<SceneObject> triggerRef(trigger), ballRef(b), removedRef(removed);
        TriggerLog* removedLog = c.removedOneIsTheTrigger ? triggerLog : ballLog;
        TriggerLog* survivorLog = c.removedOneIsTheTrigger ? ballLog : triggerLog;
        Collider* collider = removed.getComponent<Collider>();
        switch (c.removal) {
            case Removal::DisableCollider:
                collider->setEnabled(false);
                break;
            case Removal::DeactivateObject:
                removed.setActive(false);
                break;
            case Removal::DestroyObject:
                removed.destroy();
                break;
            case Removal::DestroyCollider:
                collider->destroy();
                break;
        }
        const bool destroyed = c.removal == Removal::DestroyObject || c.removal == Removal::DestroyCollider;
        if (destroyed) {
            EXPECT_EQ(survivorLog->lines.size(), 1u);  // a destroyed collider leaves at the end of the frame
            steps(1);
        } else {
            EXPECT_EQ(survivorLog->lines, kEnterExit(removedName));  // at once
        }
        EXPECT_EQ(survivorLog->lines, kEnterExit(removedName));
        if (c.removal != Removal::DestroyObject) {  // (a destroyed object's log is gone with it)
            EXPECT_EQ(removedLog->lines, c.removedSideHearsIt
                                             ? kEnterExit(survivorName)
                                             : std::vector<std::string>{"enter " + survivorName});
        }
        steps(3);  // nothing more while it is away
        EXPECT_EQ(survivorLog->lines.size(), 2u);

        if (c.canComeBack) {
            if (c.removal == Removal::DisableCollider) collider->setEnabled(true);
            if (c.removal == Removal::DeactivateObject) removedRef->setActive(true);
            steps(1);
            EXPECT_EQ(survivorLog->lines.back(), "enter " + removedName);
            EXPECT_EQ(survivorLog->lines.size(), 3u);
        }
        if (triggerRef) triggerRef->destroy();
        if (ballRef) ballRef->destroy();
        steps(1);
    }
}

// The game's gem: it hides its own object in onTriggerEnter; the ball can collect it once only.
class Pickup : public Behaviour {
    ENGINE_COMPONENT(Pickup)
  public:
    int collected = 0;
    void onTriggerEnter(Collider& other) override {
        if (other.sceneObject().name() != "Sphere") return;
        ++collected;
        sceneObject().setActive(false);
    }
};

TEST_F(TriggerTest, AGemThatHidesItselfOnEnterIsCollectedOnce) {
    SceneObject& gem = sphere("Gem", {0, 0, 0}, 0.25f, true);
    auto* gemLog = gem.addComponent<TriggerLog>();
    auto* pickup = gem.addComponent<Pickup>();
    auto* late = gem.addComponent<TriggerLog>();  // after the pickup: the object is inactive by its turn
    SceneObject& b = drivenBall("Sphere", {-2, 0, 0});
    auto* ballLog = b.addComponent<TriggerLog>();
    steps(50);
    b.getComponent<Driver>()->horizontal = {-2, 0, 0};  // and back over the same place
    steps(50);
    EXPECT_EQ(pickup->collected, 1);
    EXPECT_FALSE(gem.activeSelf());
    EXPECT_EQ(ballLog->lines, kEnterExit("Gem"));
    // A behaviour before the pickup saw the enter; none hears the leave of an inactive object.
    EXPECT_EQ(gemLog->lines, std::vector<std::string>{"enter Sphere"});
    EXPECT_TRUE(late->lines.empty());
}

class DestroyOther : public Behaviour {
    ENGINE_COMPONENT(DestroyOther)
  public:
    void onTriggerEnter(Collider& other) override { other.sceneObject().destroy(); }
};
class Throws : public Behaviour {
    ENGINE_COMPONENT(Throws)
  public:
    void onTriggerEnter(Collider&) override { throw std::runtime_error("trigger hook failed"); }
};

TEST_F(TriggerTest, HooksMayDestroyTheOtherSideOrThrowAndTheRestStillRun) {
    SceneObject& trigger = box("Trigger", {0, 0, 0}, {1, 1, 1}, true);
    trigger.addComponent<Throws>();
    trigger.addComponent<DestroyOther>();
    auto* triggerLog = trigger.addComponent<TriggerLog>();
    SceneObject& b = drivenBall("Sphere", {-1.5f, 0, 0});
    auto* ballLog = b.addComponent<TriggerLog>();
    Ref<SceneObject> ballRef(b);
    steps(30);
    EXPECT_FALSE(ballRef);
    EXPECT_EQ(logSink->count(LogLevel::Exception, "trigger hook failed", false), 1);
    // The trigger heard the enter, then the leave when the ball went at the end of that frame.
    EXPECT_EQ(triggerLog->lines, kEnterExit("Sphere"));
    (void)ballLog;  // freed with the ball; it died before its own turn came
}

TEST_F(TriggerTest, IgnoredLayerPairsNeitherMeetNorReport) {
    SceneObject& trigger = box("Trigger", {0, 0, 0}, {2, 2, 2}, true);
    trigger.setLayer(9);
    auto* log = trigger.addComponent<TriggerLog>();
    SceneObject& b = ball("Sphere", {0, 0, 0});
    b.setLayer(8);
    b.getComponent<RigidBody>()->setUseGravity(false);
    steps(2);
    ASSERT_EQ(log->lines, std::vector<std::string>{"enter Sphere"});

    Physics::ignoreLayerCollision(8, 9);
    EXPECT_TRUE(Physics::getIgnoreLayerCollision(9, 8));
    steps(2);
    EXPECT_EQ(log->lines, kEnterExit("Sphere"));
    steps(5);
    EXPECT_EQ(log->lines.size(), 2u);

    Physics::ignoreLayerCollision(8, 9, false);
    steps(2);
    EXPECT_EQ(log->lines.back(), "enter Sphere");
    EXPECT_EQ(log->lines.size(), 3u);

    EXPECT_THROW(Physics::ignoreLayerCollision(32, 0), std::out_of_range);
    EXPECT_THROW(Physics::getIgnoreLayerCollision(0, -1), std::out_of_range);
}

TEST_F(TriggerTest, TheColliderOfAMultiShapeBodyThatOverlapsIsTheOneReported) {
    SceneObject& trigger = box("Trigger", {0, 0, 3}, {1, 1, 1}, true);
    auto* log = trigger.addComponent<TriggerLog>();
    SceneObject& body = box("Body", {-3, 0, 0});
    auto* far = body.addComponent<BoxCollider>();
    far->setCenter({0, 0, 3});  // only this one lines up with the trigger
    body.addComponent<RigidBody>()->setUseGravity(false);
    auto* d = body.addComponent<Driver>();
    d->horizontal = {2, 0, 0};
    d->keepGravityY = false;
    steps(150);
    ASSERT_EQ(log->lines, kEnterExit("Body"));
    EXPECT_EQ(log->others[0], far);
    EXPECT_EQ(log->others[1], far);
}

TEST_F(TriggerTest, ABodyIsNotATriggerOfItsOwnTrigger) {
    SceneObject& b = ball("Sphere", {0, 0, 0});
    b.getComponent<RigidBody>()->setUseGravity(false);
    auto* sensor = b.addComponent<SphereCollider>();
    sensor->setRadius(2);
    sensor->setIsTrigger(true);
    auto* log = b.addComponent<TriggerLog>();
    EXPECT_EQ(sensor->attachedRigidBody(), b.getComponent<RigidBody>());
    steps(10);
    EXPECT_TRUE(log->lines.empty());
}

}  // namespace
}  // namespace physics_test
