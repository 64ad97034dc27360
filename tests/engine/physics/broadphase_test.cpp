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

}  // namespace
}  // namespace physics_test
