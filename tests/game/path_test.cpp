// The path: its layout from the random draws, gems on tiles, tiles sinking after the ball, the build timer.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/SoundManager.h"
#include "engine/core/time.h"
#include "game/gameScript.h"
#include "game/gemScript.h"
#include "game/tileScript.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::Ref;
using engine::SceneObject;
using engine::Vector3;

namespace {

using PathTest = GameTest;

std::vector<SceneObject*> tilesOnly() {
    std::vector<SceneObject*> out;
    for (SceneObject* o : GameTest::pathObjects())
        if (o->name() != "Plane") out.push_back(o);
    return out;
}

std::vector<gemScript*> gemsOf(const SceneObject& tile) {
    std::vector<gemScript*> out;
    for (size_t i = 0; i < tile.childCount(); ++i)
        if (auto* g = tile.child(i)->getComponent<gemScript>()) out.push_back(g);
    return out;
}

}  // namespace

TEST_F(PathTest, FreshPathIsThePlaneTheFirstTileAndTwentyTilesOneUnitApart) {
    finishFade();
    // Draw 49 goes along -x, 50 along +z; the rest of the path is whatever the generator gives.
    engine_->random().script({49, 50, 0, 100});
    ASSERT_TRUE(click("BallsButton"));
    ASSERT_EQ(pathObjects().size(), 22u);

    SceneObject* plane = SceneObject::find("Plane");
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(near(plane->transform().position(), {0, -2, 0}, 0));
    std::vector<SceneObject*> tiles = tilesOnly();
    ASSERT_EQ(tiles.size(), 21u);
    EXPECT_TRUE(near(tiles[0]->transform().position(), {-2, -2, 3}, 0));
    EXPECT_TRUE(near(tiles[1]->transform().position(), {-3, -2, 3}, 0)) << "49: along -x";
    EXPECT_TRUE(near(tiles[2]->transform().position(), {-3, -2, 4}, 0)) << "50: along +z";
    EXPECT_TRUE(near(tiles[3]->transform().position(), {-4, -2, 4}, 0)) << "0: along -x";
    EXPECT_TRUE(near(tiles[4]->transform().position(), {-4, -2, 5}, 0)) << "100: along +z";
    for (size_t i = 1; i < tiles.size(); ++i) {
        Vector3 step = tiles[i]->transform().position() - tiles[i - 1]->transform().position();
        EXPECT_TRUE(near(step, {-1, 0, 0}, 0) || near(step, {0, 0, 1}, 0)) << "tile " << i;
    }
    for (SceneObject* t : tiles) {
        EXPECT_EQ(t->name(), "Tile");
        EXPECT_EQ(t->tag(), "Tile");
        EXPECT_EQ(t->transform().rotation(), engine::Quaternion::identity());
    }
    EXPECT_EQ(game().startPosition, (Vector3{-2, -2, 3}));
    EXPECT_EQ(game().actualPosition, tiles.back()->transform().position());
}

TEST_F(PathTest, TileDrawBelowFortyGetsAGemTwoUnitsAboveAsItsChildAndThePlaneNever) {
    finishFade();
    // Twenty build draws, then the tiles' own draws in creation order: the plane 39 (never a gem, and no
    // colour draw), the first tile 39 and colour 2 (red), the second tile 40 (no gem), the rest none.
    for (int i = 0; i < 20; ++i) engine_->random().script({50});
    engine_->random().script({39, 39, 2, 40});
    for (int i = 0; i < 19; ++i) engine_->random().script({99});
    ASSERT_TRUE(click("BallsButton"));
    frame();
    EXPECT_EQ(engine_->random().scriptedLeft(), 0u) << "every tile drew once, the first tile twice";

    SceneObject* plane = SceneObject::find("Plane");
    std::vector<SceneObject*> tiles = tilesOnly();
    ASSERT_EQ(tiles.size(), 21u);
    EXPECT_TRUE(gemsOf(*plane).empty());
    ASSERT_EQ(gemsOf(*tiles[0]).size(), 1u);
    EXPECT_TRUE(gemsOf(*tiles[1]).empty()) << "draw 40 gives none";
    for (size_t i = 2; i < tiles.size(); ++i) EXPECT_TRUE(gemsOf(*tiles[i]).empty());

    gemScript* gem = gemsOf(*tiles[0])[0];
    EXPECT_EQ(gem->Tag, 3) << "template 2 of the list is the red gem";
    Vector3 p = gem->transform().position();
    // Two above the tile; the bob moves it by at most 0.1 about that height.
    EXPECT_NEAR(p.x, -2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 3.0f, 1e-5f);
    EXPECT_LE(std::fabs(p.y - 0.0f), 0.1f + 1e-5f);

    // It goes with its tile: a new path destroys the old tiles and their gems.
    Ref<SceneObject> gemObject(&gem->sceneObject());
    std::set<SceneObject*> untouched(tiles.begin() + 1, tiles.end());
    ASSERT_TRUE(click("PlayBallButton"));
    waitForGameOver();
    runFor(4);
    for (SceneObject* t : tilesOnly())
        if (untouched.count(t)) {
            EXPECT_FALSE(t->getComponent<tileScript>()->sinking()) << "the ball never left it";
            EXPECT_EQ(t->transform().position().y, -2.0f);
        }
    EXPECT_TRUE(gemObject.valid());
    ASSERT_TRUE(click("RetryButton"));
    frame();
    EXPECT_FALSE(gemObject.valid());
    for (SceneObject* t : tilesOnly())
        EXPECT_EQ(untouched.count(t), 0u) << "an old tile survived the new path";
    EXPECT_EQ(pathObjects().size(), 22u);
}

TEST_F(PathTest, LeftTileWaitsThenSinksAndGoesAbout3Point47SecondsAfterTheBallLeft) {
    startRun();
    // Left alone, the ball rolls off the start plane along -x; the plane then sinks like a tile.
    Ref<SceneObject> plane(SceneObject::find("Plane"));
    tileScript* script = plane->getComponent<tileScript>();
    ASSERT_TRUE(runUntil([&] { return script->sinking(); }, 3));
    EXPECT_TRUE(sounds().audioSource->isPlaying()) << "the shatter sound";
    // Frames run so far with the tile's timer running, this one included.
    int n = 1;
    std::vector<float> heights{plane->transform().position().y};
    while (plane.valid() && n < 400) {
        frame();
        ++n;
        if (plane.valid()) heights.push_back(plane->transform().position().y);
    }
    ASSERT_FALSE(plane.valid());
    // 0.2 s at rest (12 frames), then 3 units per second, destroyed once 9.8 units down.
    EXPECT_NEAR(heights[11], -2.0f, 1e-5f);
    EXPECT_NEAR(heights[12], -2.0f - 3.0f * (13 * kDt - 0.2f), 1e-3f);
    EXPECT_NEAR(heights[71], -2.0f - 3.0f * (72 * kDt - 0.2f), 1e-3f);
    EXPECT_NEAR(n * kDt, 3.4667, 1.5 * kDt);
    EXPECT_NEAR(heights.back(), -2.0f - 9.8f, 3 * kDt);
    EXPECT_EQ(state(), GameState::over) << "tiles go on sinking between runs";
}

TEST_F(PathTest, PausedRunLaysNoTileAndSinksNone) {
    startRun();
    SceneObject* plane = SceneObject::find("Plane");
    ASSERT_TRUE(runUntil([&] { return plane->transform().position().y < -2.5f; }, 4));
    pressEscape();
    float y = plane->transform().position().y;
    size_t tiles = pathObjects().size();
    float timer = game().buildTimer();
    runFor(2);
    EXPECT_EQ(plane->transform().position().y, y);
    EXPECT_EQ(pathObjects().size(), tiles);
    EXPECT_EQ(game().buildTimer(), timer);
    ASSERT_TRUE(click("ResumeButton"));
    frames(2);
    EXPECT_LT(plane->transform().position().y, y) << "it sinks on after the pause";
}

TEST_F(PathTest, OneTilePerPointThreeSecondsOfRunTimeAndTheTimerCarriesOverBetweenRuns) {
    startStraightRun();
    long laid = game().runTilesLaid();
    size_t alive = pathObjects().size();
    frames(180);
    EXPECT_NEAR(game().runTilesLaid() - laid, 10, 1) << "3 s of run time";
    // At most one tile per frame, whatever the frame time: the rest stays in the timer.
    laid = game().runTilesLaid();
    float timer = game().buildTimer();
    frames(4, 0.5);
    EXPECT_EQ(game().runTilesLaid() - laid, 4);
    EXPECT_NEAR(game().buildTimer(), timer + 4 * (0.5f - 0.3f), 1e-4f);
    EXPECT_GT(pathObjects().size(), alive);
    ASSERT_EQ(state(), GameState::game);

    // Off the path: the timer stands still between runs and goes on from there in the next one.
    tapSpace();
    waitForGameOver();
    timer = game().buildTimer();
    laid = game().runTilesLaid();
    runFor(2);
    ASSERT_TRUE(click("RetryButton"));
    runFor(1);
    EXPECT_EQ(game().buildTimer(), timer);
    EXPECT_EQ(game().runTilesLaid(), laid);
    ASSERT_TRUE(click("PlayBallButton"));
    EXPECT_NEAR(game().buildTimer(), std::fmod(timer + kDt, 0.3f), 1e-4f);
}
