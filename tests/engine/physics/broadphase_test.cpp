// The broadphase as a path grows: statics far from every body stay out of it (however many there are), come
// in as a body nears them and leave once it has gone; rays find every static, in the broadphase or not; a
// body meets statics that were far when it set out, and statics moved or resized while far are met as they
// now are.
#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

using BroadphaseTest = PhysicsTest;

PhysicsWorld::Stats stats() {
    return PhysicsWorld::current()->stats();
}

TEST_F(BroadphaseTest, AFarPathStaysOutOfTheBroadphaseAndEveryBoxStaysFindable) {
    constexpr int kTiles = 3000, kSinkBehind = 1500;
    // A ball resting on its own box, far from the path.
    box("Start", {0, -2, 0});
    SceneObject& b = ball("Ball", {0, -1, 0});
    steps(5);
    const int nearBall = stats().broadphaseObjects;
    std::vector<SceneObject*> tiles;
    Vector3 at{-40, 0, 40};
    uint32_t seed = 12345;
    int most = 0;
    for (int i = 0; i < kTiles; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (seed >> 31)
            at.x -= 1;
        else
            at.z += 1;
        tiles.push_back(&box("Tile", at));
        if (i >= kSinkBehind) {  // the tiles behind sink, as the game's do
            SceneObject& old = *tiles[static_cast<size_t>(i - kSinkBehind)];
            old.transform().setPosition(old.transform().position() - Vector3{0, 3, 0});
        }
        steps(1);
        most = std::max(most, stats().broadphaseObjects);
    }
    EXPECT_EQ(most, nearBall) << "no tile of the path came into the broadphase";
    EXPECT_EQ(stats().dormantStatics, kTiles);
    EXPECT_NEAR(b.transform().position().y, -1, 0.01) << "the ball still rests";

    for (int i = 0; i < kTiles; i += 7) {
        const Vector3 p = tiles[static_cast<size_t>(i)]->transform().position();
        auto hit = Physics::raycast(Ray({p.x, 50, p.z}, {0, -1, 0}));
        ASSERT_TRUE(hit) << "tile " << i;
        EXPECT_EQ(hit->sceneObject(), tiles[static_cast<size_t>(i)]) << "tile " << i;
        EXPECT_NEAR(hit->point.y, p.y + 0.5f, 1e-4) << "tile " << i;
        // Sideways along the row, from outside the path's bounds, and limited just short of the tile.
        auto side = Physics::raycast(Ray({p.x + 5000, p.y, p.z}, {-1, 0, 0}));
        ASSERT_TRUE(side) << "tile " << i;
        EXPECT_NEAR(side->point.y, p.y, 1e-4);
        EXPECT_FALSE(Physics::raycast(Ray({p.x, p.y + 2, p.z}, {0, -1, 0}), 1.4f)) << "tile " << i;
        EXPECT_TRUE(Physics::raycast(Ray({p.x, p.y + 2, p.z}, {0, -1, 0}), 1.6f)) << "tile " << i;
    }
    EXPECT_EQ(Physics::raycastAll(Ray({0, -1.5f, 40}, {-1, 0, 0})).size(),
              static_cast<size_t>(std::count_if(tiles.begin(), tiles.end(), [](SceneObject* t) {
                  const Vector3 p = t->transform().position();
                  return p.z == 40 && p.y == 0;
              })));
}

TEST_F(BroadphaseTest, ABallMeetsTilesAndTriggersThatWereFarWhenItSetOut) {
    Physics::setSmoothInternalEdges(true);  // the row's seams would slow the ball down
    constexpr int kTiles = 150;
    std::vector<TriggerLog*> logs;
    for (int i = 0; i < kTiles; ++i) {
        SceneObject& t = box("Tile", {-float(i), -2, 0});
        t.getComponent<BoxCollider>()->setFriction(0);
        if (i % 10 == 5) {
            SceneObject& g = sphere("Gem", {-float(i), -1, 0}, 0.3f, true);
            logs.push_back(g.addComponent<TriggerLog>());
        }
    }
    SceneObject& s = ball("Sphere", {0, -1, 0}, 0.5f, 0.0f);
    s.addComponent<Driver>()->horizontal = {-6, 0, 0};
    steps(1);
    EXPECT_GT(stats().dormantStatics, kTiles / 2) << "the far end of the row waits outside the broadphase";
    float lowest = 1e9f;
    for (int frame = 0; frame < 23 * 50; ++frame) {  // 138 tiles at 6 a second
        steps(1);
        lowest = std::min(lowest, s.transform().position().y);
        EXPECT_LT(stats().broadphaseObjects, 80) << "only what is near the ball";
    }
    EXPECT_NEAR(s.transform().position().x, -6 * kStep * (23 * 50 + 1), 0.01);
    EXPECT_NEAR(lowest, -1, 0.01) << "no tile let the ball through";
    for (size_t i = 0; i + 1 < logs.size(); ++i) {
        EXPECT_EQ(logs[i]->count("enter Sphere"), 1) << "gem " << i;
        EXPECT_EQ(logs[i]->count("exit Sphere"), 1) << "gem " << i;
    }
    EXPECT_GT(stats().dormantStatics, kTiles / 2) << "the row behind the ball has left the broadphase";
}

TEST_F(BroadphaseTest, StaticsMovedOrResizedWhileFarAreMetAsTheyNowAre) {
    SceneObject& support = box("Support", {0, -2, 0});
    SceneObject& far = box("Far", {300, -2, 300});
    SceneObject& b = ball("Ball", {0, -1, 0});
    steps(20);
    ASSERT_NEAR(b.transform().position().y, -1, 0.01);
    // Far away, the box is made twice as tall; then the support goes far away and the box takes its place.
    far.transform().setLocalScale({2, 2, 2});
    steps(1);
    auto hit = Physics::raycast(Ray({300, 50, 300}, {0, -1, 0}));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, -1, 1e-4) << "the ray sees the new size of a box that is far from every body";
    support.transform().setPosition({-500, -2, 0});
    far.transform().setPosition({0, -4, 0});
    steps(60);
    EXPECT_NEAR(b.transform().position().y, -2.5, 0.01) << "the ball rests on the box that came from afar";
    EXPECT_EQ(stats().dormantStatics, 1) << "the support, now far";
}

TEST_F(BroadphaseTest, AStaticThatCreepsInFromAfarInSmallStepsIsMetWhereItArrives) {
    SceneObject& support = box("Support", {0, -2, 0});
    SceneObject& creeper = box("Creeper", {0, -4, 60});
    SceneObject& b = ball("Ball", {0, -1, 0});
    steps(20);
    // A step at a time, each far smaller than a cell: the grid must follow the sum of them.
    for (int i = 0; i < 200; ++i) {
        creeper.transform().setPosition(creeper.transform().position() - Vector3{0, 0, 0.3f});
        steps(1);
        if (i == 100) {
            auto hit = Physics::raycast(Ray({0, 50, 30}, {0, -1, 0}));
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->sceneObject(), &creeper) << "the ray finds it half way";
        }
    }
    ASSERT_NEAR(creeper.transform().position().z, 0, 1e-3);
    support.destroy();
    steps(60);
    EXPECT_NEAR(b.transform().position().y, -3, 0.01) << "the ball rests on the box that crept in";
}

// Where the other side was when a trigger was entered, and how often it was entered and left.
class EnterWhere : public Behaviour {
    ENGINE_COMPONENT(EnterWhere)
  public:
    int enters = 0, exits = 0;
    Vector3 selfAtEnter, otherAtEnter;
    void onTriggerEnter(Collider& other) override {
        if (enters++ == 0) {
            selfAtEnter = transform().position();
            otherAtEnter = other.transform().position();
        }
    }
    void onTriggerExit(Collider&) override { ++exits; }
};

// Gems that move every frame while no body is near (most moves then reach nothing but the gem's Transform):
// the ball meets each one where it is when the ball arrives, as often as it passes through it.
TEST_F(BroadphaseTest, TriggersMovedWhileFarAreMetWhereTheyAreWhenTheBallArrives) {
    Physics::setSmoothInternalEdges(true);
    for (int i = 0; i < 100; ++i) box("Tile", {-float(i), -2, 0}).getComponent<BoxCollider>()->setFriction(0);
    struct Case {
        const char* name;
        float x;
        Vector3 (*at)(float x, int frame);  // the gem's position before the frame
        bool met;
    };
    auto bob = [](float x, int frame) { return Vector3{x, -1 + 0.1f * std::sin(frame * 0.1f), 0}; };
    const Case cases[] = {
        // Near enough for its cell to be kept, too far for the ball to reach it for a while.
        {"bobs a few units ahead", -10, bob, true},
        {"bobs far ahead", -40, bob, true},
        {"rises out of reach while far", -30,
         [](float x, int frame) {
             return Vector3{x, -1 + 0.05f * std::min(frame, 40), 0};
         },
         false},
        {"sinks into reach while far", -50,
         [](float x, int frame) {
             return Vector3{x, 1 - 0.05f * std::min(frame, 40), 0};
         },
         true},
        {"slides across onto the row while far", -60,
         [](float x, int frame) {
             return Vector3{x, -1, 5 - 0.1f * std::min(frame, 50)};
         },
         true},
        {"slides off the row while far", -70,
         [](float x, int frame) {
             return Vector3{x, -1, 0.1f * std::min(frame, 50)};
         },
         false},
        // Small moves that matter once the ball is near: into the ball's way from just above it after the
        // gem's cell has woken (the ball is 3 units away), and from just below it after the ball has come
        // near enough for the gem's waiting pose to be used (1.5 units away).
        {"dips into reach once its cell has woken", -75,
         [](float x, int frame) {
             return Vector3{x, frame < 600 ? -0.1f : -0.45f, 0};
         },
         true},
        {"rises into reach as the ball nears", -12,
         [](float x, int frame) {
             return Vector3{x, frame < 87 ? -1.9f + 0.01f * std::sin(frame * 0.5f) : -1.55f, 0};
         },
         true},
    };
    std::vector<SceneObject*> gems;
    for (const Case& c : cases) {
        SceneObject& g = sphere("Gem", c.at(c.x, 0), 0.3f, true);
        g.addComponent<EnterWhere>();
        gems.push_back(&g);
    }
    SceneObject& s = ball("Sphere", {0, -1, 0}, 0.5f, 0.0f);
    s.addComponent<Driver>()->horizontal = {-6, 0, 0};
    for (int frame = 1; frame <= 14 * 50; ++frame) {  // 84 units at 6 a second
        for (size_t i = 0; i < gems.size(); ++i)
            gems[i]->transform().setPosition(cases[i].at(cases[i].x, frame));
        steps(1);
    }
    ASSERT_LT(s.transform().position().x, -80);
    for (size_t i = 0; i < gems.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto* log = gems[i]->getComponent<EnterWhere>();
        EXPECT_EQ(log->enters, cases[i].met ? 1 : 0);
        EXPECT_EQ(log->exits, log->enters);
        if (!log->enters) continue;
        // Entered in the step whose starting poses first overlap (centres less than 0.8 apart, at most one
        // step's travel of 0.12 less); the hook sees the ball one step on.
        const float gap = (log->otherAtEnter - log->selfAtEnter).length();
        EXPECT_LT(gap, 0.8f - 0.12f + 0.02f);
        EXPECT_GT(gap, 0.8f - 0.24f - 0.02f);
    }
}

// Two long bars that bob beside the ball's way while it is still far; one of them then turns across it.
TEST_F(BroadphaseTest, ATriggerTurnedWhileItsPoseWaitsIsMetAsItNowLies) {
    Physics::setSmoothInternalEdges(true);
    for (int i = 0; i < 40; ++i) box("Tile", {-float(i), -2, 0}).getComponent<BoxCollider>()->setFriction(0);
    SceneObject& turned = box("Turned", {-12, -1, 3}, {6, 0.2f, 0.2f}, true);
    SceneObject& still = box("Still", {-20, -1, 3}, {6, 0.2f, 0.2f}, true);
    auto* turnedLog = turned.addComponent<EnterWhere>();
    auto* stillLog = still.addComponent<EnterWhere>();
    SceneObject& s = ball("Sphere", {0, -1, 0}, 0.5f, 0.0f);
    s.addComponent<Driver>()->horizontal = {-6, 0, 0};
    for (int frame = 1; frame <= 5 * 50; ++frame) {
        const float y = -1 + 0.05f * std::sin(frame * 0.2f);
        turned.transform().setPosition({-12, y, 3});
        still.transform().setPosition({-20, y, 3});
        // Along z now, from z 0 to 6: across the ball's way (z 0, radius 0.5).
        if (frame == 20) turned.transform().setRotation(Quaternion::euler({0, 90, 0}));
        steps(1);
    }
    ASSERT_LT(s.transform().position().x, -25);
    EXPECT_EQ(turnedLog->enters, 1);
    EXPECT_EQ(turnedLog->exits, 1);
    EXPECT_NEAR(turnedLog->otherAtEnter.x, -12 + 0.1f + 0.5f - 0.12f, 0.13f) << "met at the bar's near side";
    EXPECT_EQ(stillLog->enters, 0) << "a bar along the way, beside it, is not met";
}

// A gem that sets out from far away, bobs there, then travels through a ball that sleeps on its tile.
TEST_F(BroadphaseTest, ATriggerThatTravelsFromAfarIntoARestingBallEntersAndLeavesOnce) {
    box("Tile", {0, -2, 0});
    SceneObject& b = ball("Sphere", {0, -1, 0});
    steps(250);
    ASSERT_TRUE(b.getComponent<RigidBody>()->isSleeping());
    SceneObject& gem = sphere("Gem", {-60, -1, 0}, 0.3f, true);
    auto* log = gem.addComponent<EnterWhere>();
    steps(1);
    ASSERT_GE(stats().dormantStatics, 1) << "the gem starts without a proxy";
    for (int frame = 0; frame < 50; ++frame) {
        gem.transform().setPosition({-60, -1 + 0.1f * std::sin(frame * 0.3f), 0});
        steps(1);
    }
    // 0.05 a frame from x -60 to x 3: about 34 frames while the two overlap.
    for (int frame = 0; frame < 1260; ++frame) {
        gem.transform().translate({0.05f, 0, 0});
        steps(1);
    }
    EXPECT_EQ(log->enters, 1);
    EXPECT_EQ(log->exits, 1);
    EXPECT_GT(log->selfAtEnter.x, -0.8f - 0.01f);
    EXPECT_LT(log->selfAtEnter.x, -0.8f + 0.06f) << "entered in the frame the two came to overlap";
    EXPECT_NEAR(b.transform().position().y, -1, 0.01) << "a trigger does not push the ball";
}

}  // namespace
}  // namespace physics_test
