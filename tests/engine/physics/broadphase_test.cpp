// The broadphase as a path grows: boxes laid all in one frame, then one per step at the end of a zig-zag and
// sunk behind it, keep the broadphase trees about log2(n) deep, and rays still find every box where it is.
#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

using BroadphaseTest = PhysicsTest;

TEST_F(BroadphaseTest, APathLaidBoxByBoxKeepsTheTreesShallowAndEveryBoxFindable) {
    constexpr int kAtOnce = 1500, kTiles = 3000;
    std::vector<SceneObject*> tiles;
    Vector3 at{0, 0, 0};
    uint32_t seed = 12345;
    // Trees built greedily along a path are chains about as deep as the path is long. Right after a rebuild
    // they are a few times log2(n) deep; between rebuilds the newest end may grow a short chain.
    auto depth = [] { return PhysicsWorld::current().stats().broadphaseDepth; };
    for (int i = 0; i < kTiles; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (seed >> 31)
            at.x -= 1;
        else
            at.z += 1;
        tiles.push_back(&box("Tile", at));
        if (i < kAtOnce) continue;
        if (i == kAtOnce) {
            steps(3);
            EXPECT_LE(depth(), 4 * static_cast<int>(std::ceil(std::log2(kAtOnce)))) << "laid in one frame";
        }
        SceneObject& old =
            *tiles[static_cast<size_t>(i - kAtOnce)];  // the tiles behind sink, as the game's do
        old.transform().setPosition(old.transform().position() - Vector3{0, 3, 0});
        steps(1);
    }
    steps(3);
    ASSERT_EQ(PhysicsWorld::current().stats().broadphaseObjects, kTiles);
    EXPECT_LE(depth(), kTiles / 16) << "laid one per step";

    for (int i = 0; i < kTiles; i += 7) {
        const Vector3 p = tiles[static_cast<size_t>(i)]->transform().position();
        auto hit = Physics::raycast(Ray({p.x, 50, p.z}, {0, -1, 0}));
        ASSERT_TRUE(hit) << "tile " << i;
        EXPECT_EQ(hit->sceneObject(), tiles[static_cast<size_t>(i)]) << "tile " << i;
        EXPECT_NEAR(hit->point.y, p.y + 0.5f, 1e-4) << "tile " << i;
    }
}

}  // namespace
}  // namespace physics_test
