// Gems: the pickup by the ball and what it gives, the bob and the spin, the sparkle left behind.
#include <gtest/gtest.h>

#include <cmath>

#include "app/SoundManager.h"
#include "engine/core/time.h"
#include "game/gameScript.h"
#include "game/gemHover.h"
#include "game/gemRotate.h"
#include "game/gemScript.h"
#include "game/tileScript.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::Ref;
using engine::SceneObject;
using engine::Vector3;

namespace {

using PickupTest = GameTest;

// Reads the ball's position at the call and steps along -x, the way the ball rolls when a run
// starts, so each call in a loop gives a spot in front of where the ball is by then. The ball must
// exist.
Vector3 ahead(float distance = 0.3f) {
    return GameTest::ball()->transform().position() + Vector3{-distance, 0, 0};
}

// A path whose first tile carries a gem of the given template (and no other gem anywhere).
void scriptGemOnFirstTile(GameTest& t, int templateIndex) {
    // These entries have to stand in the order in which the path set-up asks for random numbers,
    // or the gem lands elsewhere or not at all. Call this before the path is laid.
    auto& r = t.rng();
    r.clearScript();
    for (int i = 0; i < 20; ++i) r.script({50});    // the tiles, straight along +z
    r.script({50, 39, templateIndex});              // the plane, then the first tile with its gem
    for (int i = 0; i < 2000; ++i) r.script({50});  // nothing else
}

// Knows the tile by the position it is laid at, so ask for it before the tile sinks or is moved;
// later the comparison fails and the result is nullptr.
SceneObject* firstTile() {
    for (SceneObject* o : GameTest::pathObjects())
        if (o->transform().position() == Vector3{-2, -2, 3}) return o;
    return nullptr;
}

SceneObject* gemOf(SceneObject* tile) {
    for (size_t i = 0; i < tile->childCount(); ++i)
        if (tile->child(i)->getComponent<gemScript>()) return tile->child(i);
    return nullptr;
}

}  // namespace

// All eight tags are collected within one run, so the score runs on to 8 x 5 = 40, while the
// totals are compared with a copy taken before each gem. Tags 0, 6 and -1 still give points, sound
// and sparkle but raise no total.
TEST_F(PickupTest, GemGivesFivePointsAndOneGemOfItsTagColour) {
    struct Case {
        int tag;
        int colour;  // index into gemTotals (purple, blue, red, yellow, green), -1 for none
    };
    const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {0, -1}, {6, -1}, {-1, -1}};
    startRun();
    int score = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Tag " << c.tag);
        auto totals = game().gemTotals();
        size_t sparkleCount = sparkles().size();
        // Silenced first, so that a playing source after the pickup means this gem's sound and not
        // the tail of the one before.
        sounds().audioSource->stop();
        Ref<SceneObject> gem(&spawnGem(c.tag, ahead()));
        Vector3 at = gem->transform().position();
        frames(4);
        score += 5;
        EXPECT_EQ(game().currentScore(), score);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(game().gemTotals()[i], totals[i] + (i == c.colour ? 1 : 0)) << i;
        EXPECT_FALSE(gem->activeSelf()) << "deactivated, not destroyed";
        EXPECT_TRUE(gem.valid());
        EXPECT_TRUE(sounds().audioSource->isPlaying()) << "the gem sound";
        ASSERT_EQ(sparkles().size(), sparkleCount + 1);
        EXPECT_TRUE(near(sparkles().back()->transform().position(), at, 0.11f)) << "where the gem was";
    }
    ASSERT_EQ(state(), GameState::game) << "the ball was still on the plane";
}

// One body plays both parts, so its name is the only thing that differs between the half where
// nothing happens and the half where everything does.
TEST_F(PickupTest, OnlyABodyNamedSphereCollectsGemsAndStartsTilesSinking) {
    scriptGemOnFirstTile(*this, 2);
    finishFade();
    ASSERT_TRUE(click("BallsButton"));
    frame();
    SceneObject* tile = firstTile();
    ASSERT_NE(tile, nullptr);
    SceneObject* gem = gemOf(tile);
    ASSERT_NE(gem, nullptr);
    // Over the first tile and in its gem, then away: a stranger changes nothing.
    SceneObject& stranger = probe("Probe", {-2, 0, 3});
    frames(3);
    stranger.transform().setPosition({10, 10, 10});
    frames(3);
    EXPECT_TRUE(gem->activeSelf());
    EXPECT_FALSE(tile->getComponent<tileScript>()->sinking());
    EXPECT_EQ(game().currentScore(), 0);
    EXPECT_EQ(game().gemTotals(), (std::array<int32_t, 5>{}));
    EXPECT_TRUE(sparkles().empty());
    // The same body under the ball's name does both.
    stranger.setName("Sphere");
    stranger.transform().setPosition({-2, 0, 3});
    frames(3);
    EXPECT_FALSE(gem->activeSelf());
    EXPECT_EQ(game().currentScore(), 5) << "the pickup does not look at the state";
    EXPECT_EQ(game().gemTotals()[2], 1);
    // The tile sinks after the body has left it, so this move has to come before the sinking
    // check.
    stranger.transform().setPosition({10, 10, 10});
    frames(3);
    EXPECT_TRUE(tile->getComponent<tileScript>()->sinking());
}

TEST_F(PickupTest, CollectedGemCannotBeCollectedAgain) {
    startRun();
    Ref<SceneObject> gem(&spawnGem(3, ahead()));
    Vector3 at = gem->transform().position();
    frames(4);
    ASSERT_EQ(game().currentScore(), 5);
    // Back through the same spot: the gem takes no part any more.
    ball()->transform().setPosition(at + Vector3{1, 0, 0});
    // A few frames one unit away come first, so that the return is a new contact and not the old
    // one going on.
    frames(3);
    ball()->transform().setPosition(at);
    frames(3);
    EXPECT_EQ(game().currentScore(), 5);
    EXPECT_EQ(game().gemTotals()[2], 1);
    EXPECT_EQ(sparkles().size(), 1u);
}

TEST_F(PickupTest, GemKeepsBobbingAtItsHeightWhileItsTileSinksAndGoesWithIt) {
    scriptGemOnFirstTile(*this, 0);
    finishFade();
    ASSERT_TRUE(click("BallsButton"));
    frame();
    Ref<SceneObject> tile(firstTile());
    Ref<SceneObject> gem(gemOf(tile.get()));
    ASSERT_TRUE(gem.valid());
    // The ball's name on a body that leaves the tile at its corner, clear of the gem.
    SceneObject& leaver = probe("Sphere", {-2.4f, -0.3f, 3.4f});
    frames(3);
    leaver.transform().setPosition({10, 10, 10});
    frames(3);
    ASSERT_TRUE(tile->getComponent<tileScript>()->sinking());
    ASSERT_TRUE(gem->activeSelf());
    int frameCount = 0;
    while (tile.valid()) {
        // Read before frame(), so that the time belongs to the frame that last placed the gem.
        float t = engine::Time::time();
        Vector3 g = gem->transform().position();
        // The tile starts at y -2 with the gem two above it, so only the swing is left: at t = 1
        // that is 0.1 * sin(2), about 0.091. The tile's fall must not show here, although the gem
        // is its child.
        EXPECT_NEAR(g.y, 0.1f * std::sin(t * 2), 1e-4f) << "two above the tile's first height, bobbing";
        EXPECT_NEAR(g.x, -2.0f, 1e-4f);
        EXPECT_NEAR(g.z, 3.0f, 1e-4f);
        frame();
        ++frameCount;
    }
    EXPECT_GT(frameCount, 150) << "the tile sank for seconds";
    EXPECT_FALSE(gem.valid()) << "destroyed with its tile";
}

TEST_F(PickupTest, PausedGemStopsBobbingButSpinsOnOneDegreePerFrame) {
    scriptGemOnFirstTile(*this, 1);
    startRun();
    frame();
    SceneObject* gem = gemOf(firstTile());
    ASSERT_NE(gem, nullptr);
    gemRotate* spin = gem->getComponent<gemRotate>();
    frames(10);
    pressEscape();
    float y = gem->transform().position().y;
    float angle = spin->currentAngle();
    // 400 frames go past a full turn, so the wrap is covered as well: from an angle of 10, frame
    // 355 gives 365, which becomes 5.
    for (int i = 1; i <= 400; ++i) {
        frame();
        ASSERT_EQ(gem->transform().position().y, y);
        ASSERT_NEAR(spin->currentAngle(), std::fmod(angle + i, 360.0f), 1e-3f) << "frame " << i;
    }
    engine::Quaternion expected = engine::Quaternion::euler(0, spin->currentAngle(), 0);
    engine::Quaternion actual = gem->transform().localRotation();
    // A quaternion and its negative describe the same rotation, so it is the absolute value of the
    // dot product that has to be 1.
    float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "turned about y by the angle, relative to its tile";
    ASSERT_TRUE(click("ResumeButton"));
    frames(2);
    EXPECT_NE(gem->transform().position().y, y) << "and bobs on once the run goes on";
}

TEST_F(PickupTest, GemsOutOfViewRestAndSpinOnAsIfTheyHadNotWhenBackInView) {
    scriptGemOnFirstTile(*this, 2);
    startRun();
    frame();
    SceneObject* tile = firstTile();
    SceneObject* gem = gemOf(tile);
    ASSERT_NE(gem, nullptr);
    gemRotate* spin = gem->getComponent<gemRotate>();
    gemHover* bob = gem->getComponent<gemHover>();
    ASSERT_FALSE(spin->frameHooksPaused());
    const float angle = spin->currentAngle();
    // Angle and frame number are taken at the same moment; together they fix what the angle must
    // be once the gem is back in view.
    const int64_t from = engine::Time::frameCount();

    const Vector3 home = tile->transform().position();
    tile->transform().setPosition(home + Vector3{0, 0, 400});  // far out of the camera's view
    frames(2);
    ASSERT_TRUE(spin->frameHooksPaused());
    ASSERT_TRUE(bob->frameHooksPaused());
    const float restingAngle = spin->currentAngle();
    const float restingY = gem->transform().position().y;
    frames(100);
    EXPECT_EQ(spin->currentAngle(), restingAngle);
    EXPECT_EQ(gem->transform().position().y, restingY);

    tile->transform().setPosition(home);
    frames(2);
    ASSERT_FALSE(spin->frameHooksPaused());
    // Counts the resting frames too: 2 + 100 + 2 = 104 turns of one degree. A spin that merely
    // went on from restingAngle would be about 100 degrees behind.
    const int64_t turns = engine::Time::frameCount() - from;
    EXPECT_FLOAT_EQ(spin->currentAngle(), std::fmod(angle + static_cast<float>(turns), 360.0f));
    EXPECT_NEAR(gem->transform().position().y, 0.1f * std::sin(engine::Time::time() * 2), 1e-4f)
        << "bobbing at its height again";
}

TEST_F(PickupTest, SparkleLastsOneSecond) {
    startRun();
    spawnGem(4, ahead());
    ASSERT_TRUE(runUntil([] { return !sparkles().empty(); }, 0.5));
    Ref<SceneObject> sparkle(sparkles()[0]);
    double born = engine::Time::timeAsDouble();
    ASSERT_TRUE(runUntil([&] { return !sparkle.valid(); }, 2));
    // Birth and end are both noticed only between frames, so the measured second may be off by
    // about a frame; one and a half are allowed.
    EXPECT_NEAR(engine::Time::timeAsDouble() - born, 1.0, 1.5 * kDt);
}
