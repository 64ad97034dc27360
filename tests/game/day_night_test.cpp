// Day and night: the controller's cycle of sky, tile colour and light during runs; the swinging sun and the
// orbiting object of the scene.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "game/DemoTimeOfDay.h"
#include "game/gameScript.h"
#include "game/tileScript.h"
#include "scenes/NightSheen.h"
#include "tests/game/game_fixture.h"

using namespace game_testing;
using engine::Color;
using engine::SceneObject;
using engine::Vector3;

namespace {

const Color kDaySky{0.75f, 0.75f, 0.75f, 1};
const Color kNightSky{0, 0, 0, 1};
// Indexed by tileColorIndex().
const Color kDayTiles[3] = {{10 / 256.0f, 139 / 256.0f, 203 / 256.0f, 1},
                            {10 / 256.0f, 200 / 256.0f, 20 / 256.0f, 1},
                            {220 / 256.0f, 170 / 256.0f, 45 / 256.0f, 1}};
// Dark, but not black like the night sky, so the tiles have an end colour of their own.
const Color kNightTiles{0, 8 / 256.0f, 11 / 256.0f, 1};

Color sky() {
    return engine::Camera::main()->backgroundColor();
}

// The size of the quaternions' dot product, which is the cosine of half the angle between the
// rotations: 1 for the same rotation, 0 for half a turn. The sign is dropped because q and -q are
// one rotation.
float rotationDot(engine::Quaternion a, engine::Quaternion b) {
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
}

// Runs the day cycle with scripted random numbers. Tiles and the night colour draw from the same
// generator, so each frame's script has to be laid out in the order of the draws.
class DayNightTest : public GameTest {
  public:
    Color tiles() const { return game().tileMat->color(); }
    float light() const { return game().dayLight->intensity(); }

    // One frame on the straight path in which the night colour, if it is drawn, is `colour`: the draws this
    // frame makes before it (tiles that have yet to start, a tile the build timer lays) get 50 like the path.
    void cycleFrame(int colour = 1) {
        auto& r = rng();
        // What is left of the last frame's script would shift this frame's draws, so it is dropped
        // first.
        r.clearScript();
        int before = 0;
        for (SceneObject* o : pathObjects())
            if (!o->getComponent<tileScript>()->started()) ++before;
        // The build timer is expected to lay a tile in these two states alone; in the menu, after
        // a fall or in a pause no draw is set aside for it.
        bool running = state() == GameState::game || state() == GameState::reward;
        if (running && game().buildTimer() + static_cast<float>(kDt) >= 0.3f) ++before;
        for (int i = 0; i < before; ++i) r.script({50});
        r.script({colour});
        refill();
        frame();
        // If the colour was drawn, exactly the refill is left. Without a transition ending, the
        // colour is still there too, 2001 values in all, and the next tile would take it in place
        // of its 50.
        if (r.scriptedLeft() != kRefill) {
            // No colour was drawn: the value must not reach a tile.
            r.clearScript();
            refill();
        }
    }
    // Frames of cycleFrame until the condition holds; the number of frames run, or -1.
    int cycleUntil(const std::function<bool()>& condition, double maxSeconds, int colour = 1) {
        for (int n = 1; n <= static_cast<int>(maxSeconds / kDt); ++n) {
            cycleFrame(colour);
            // Asked after the frame, so a condition that already holds still costs one frame and
            // gives 1, never 0.
            if (condition()) return n;
        }
        return -1;
    }
    void cycleFor(int n) {
        for (int i = 0; i < n; ++i) cycleFrame();
    }
    bool transition() const { return game().dayNightTransitionRunning(); }

  private:
    // Far more than a frame uses, and the count by which cycleFrame tells whether the colour was
    // drawn.
    static constexpr size_t kRefill = 2000;
    void refill() {
        for (size_t i = 0; i < kRefill; ++i) rng().script({50});
    }
};

// The state the cycle changes, taken together so that a test can show that none of it moved.
struct Snapshot {
    Color sky, tiles;
    float light, dayTimer;
    int direction, colour;
    bool transition;
};

}  // namespace

TEST_F(DayNightTest, FirstTransitionStartsWhenFifteenSecondsAreExceededAndEndsAfterFiftyNineFrames) {
    EXPECT_TRUE(near(tiles(), kDayTiles[0], 0)) << "blue tiles from the start";
    EXPECT_EQ(game().dayNightDirection(), 1);
    startStraightRun();
    // Frames of run time so far: the run start's frame, the roll to the first tile's line and the turn.
    int runFrames = static_cast<int>(std::lround(game().dayTimer() / kDt));
    float before = game().dayTimer();
    int n = cycleUntil(
        [&] {
            // The timer goes back to 0 in the frame the transition begins, so `before` has to keep
            // the last reading ahead of it.
            if (transition()) return true;
            before = game().dayTimer();
            return false;
        },
        20);
    ASSERT_GT(n, 0);
    runFrames += n;
    EXPECT_LE(before, 15.0f);
    EXPECT_GT(before + static_cast<float>(kDt), 15.0f) << "begins on the frame that exceeds 15 s";
    // 15 s are 900 frames and the limit must be exceeded, hence 901. Rounding in the summed float
    // time may move it by one.
    EXPECT_NEAR(runFrames, 901, 1);
    EXPECT_EQ(game().dayTimer(), 0.0f);
    // The transition already takes its first step, 1/60, in the frame it begins.
    EXPECT_TRUE(near(sky(), engine::lerp(kDaySky, kNightSky, 1 / 60.0f), 1e-5f));
    EXPECT_NEAR(light(), 1 - 1 / 60.0f, 1e-5f);

    // Half way, then the end: about 59 frames, when t first exceeds 0.98.
    cycleFor(29);
    // The first frame and 29 more make 30, so t is 30/60 = 0.5.
    EXPECT_TRUE(near(sky(), engine::lerp(kDaySky, kNightSky, 0.5f), 1e-4f));
    EXPECT_TRUE(near(tiles(), engine::lerp(kDayTiles[0], kNightTiles, 0.5f), 1e-4f));
    EXPECT_NEAR(light(), 0.5f, 1e-4f);
    cycleFor(28);
    // At 58 frames t is 58/60 = 0.967, still under 0.98; the next frame brings 59/60 = 0.983 and
    // ends it.
    ASSERT_TRUE(transition()) << "58 frames in";
    // The frames before offered colour 1, so an index of 2 afterwards shows that the draw came in
    // this very frame.
    cycleFrame(2);
    EXPECT_FALSE(transition()) << "ends on the 59th frame";
    EXPECT_EQ(game().dayNightDirection(), -1);
    EXPECT_EQ(game().tileColorIndex(), 2) << "the next day's colour is drawn when night is reached";
    EXPECT_NEAR(sky().r / kDaySky.r, 1 / 60.0f, 1e-4f) << "about 98% of the way to black, and left there";
    EXPECT_TRUE(near(tiles(), engine::lerp(kDayTiles[0], kNightTiles, 59 / 60.0f), 1e-4f));
    EXPECT_NEAR(light(), 1 / 60.0f, 1e-4f);
    Color night = sky();
    cycleFor(60);
    EXPECT_TRUE(near(sky(), night, 0)) << "nothing moves between transitions";

    // The day timer counted on during the transition: the next one begins 15 s after the first began.
    int m = cycleUntil([&] { return transition(); }, 20);
    // The timer read 0 in the first transition's first frame. Since then 58 frames finished that
    // transition, 60 stood still and m led up to this one.
    EXPECT_NEAR(58 + 60 + m, 901, 1);
    EXPECT_NEAR(light(), 1 / 60.0f, 1e-5f) << "to day: the intensity is t";
    cycleFor(58);
    EXPECT_FALSE(transition());
    EXPECT_EQ(game().dayNightDirection(), 1);
    EXPECT_EQ(game().tileColorIndex(), 2) << "no colour is drawn at daybreak";
    EXPECT_TRUE(near(tiles(), engine::lerp(kNightTiles, kDayTiles[2], 59 / 60.0f), 1e-4f))
        << "the drawn colour";
    EXPECT_TRUE(near(sky(), engine::lerp(kNightSky, kDaySky, 59 / 60.0f), 1e-4f));
    EXPECT_NEAR(light(), 59 / 60.0f, 1e-4f);
    // A ball that had fallen would have stopped the cycle, so this confirms that the timings above
    // come from one unbroken run.
    ASSERT_EQ(state(), GameState::game) << "the ball stayed on its path";
}

TEST_F(DayNightTest, RunThatStartsAtNightHasFullLightUntilDaybreakAndNothingMovesBetweenRuns) {
    startStraightRun();
    ASSERT_GT(cycleUntil([&] { return transition(); }, 20), 0);
    // Colour 0 is offered here, unlike the default 1, so the index checked below is known to come
    // from this draw.
    ASSERT_GT(cycleUntil([&] { return !transition(); }, 2, 0), 0);
    ASSERT_EQ(game().dayNightDirection(), -1);
    ASSERT_EQ(game().tileColorIndex(), 0);

    // Off the path: the run ends at night.
    tapSpace();
    ASSERT_GT(cycleUntil([&] { return state() == GameState::over; }, 5), 0);
    auto snap = [&] {
        return Snapshot{sky(),
                        tiles(),
                        light(),
                        game().dayTimer(),
                        game().dayNightDirection(),
                        game().tileColorIndex(),
                        transition()};
    };
    auto same = [](const Snapshot& a, const Snapshot& b) {
        // Compared exactly, without a tolerance: between runs the values must be left alone, not
        // merely stay close.
        return a.sky == b.sky && a.tiles == b.tiles && a.light == b.light && a.dayTimer == b.dayTimer &&
               a.direction == b.direction && a.colour == b.colour && a.transition == b.transition;
    };
    Snapshot over = snap();
    cycleFor(120);
    EXPECT_TRUE(same(snap(), over)) << "game over";
    ASSERT_TRUE(click("RetryButton"));
    cycleFor(120);
    EXPECT_TRUE(same(snap(), over)) << "menu";

    ASSERT_TRUE(click("PlayBallButton"));
    EXPECT_EQ(light(), 1.0f) << "each run starts in full light";
    EXPECT_TRUE(near(sky(), over.sky, 0)) << "under the night sky";
    // Puts the ball on the straight path, so that the run lasts until daybreak.
    turnOntoFirstTile();
    EXPECT_EQ(light(), 1.0f);
    // The day timer kept its value between the runs, so daybreak comes within 15 s of this run and
    // 16 s are enough.
    ASSERT_GT(cycleUntil([&] { return transition(); }, 16), 0);
    EXPECT_EQ(game().dayNightDirection(), -1);
    // The light drops from the run's full 1 to 1/60 here, because on the way to day the intensity
    // is t itself, whatever it was before.
    EXPECT_NEAR(light(), 1 / 60.0f, 1e-5f) << "daybreak brings the light up from near 0";
    EXPECT_TRUE(near(sky(), engine::lerp(kNightSky, kDaySky, 1 / 60.0f), 1e-5f));
}

TEST_F(DayNightTest, PauseHoldsATransitionWhereItIs) {
    startStraightRun();
    ASSERT_GT(cycleUntil([&] { return transition(); }, 20), 0);
    cycleFor(19);
    pressEscape();  // the running step no longer runs in this frame, nor in the resume frame (no game time
                    // yet)
    Color s = sky(), t = tiles();
    float l = light(), timer = game().dayTimer();
    cycleFor(120);
    EXPECT_TRUE(near(sky(), s, 0));
    EXPECT_TRUE(near(tiles(), t, 0));
    EXPECT_EQ(light(), l);
    EXPECT_EQ(game().dayTimer(), timer);
    EXPECT_TRUE(transition());
    ASSERT_TRUE(click("ResumeButton"));
    // 20 frames ran before the pause, the first one and 19 more, so 39 are left of the 59. The 120
    // paused frames must not count.
    ASSERT_EQ(cycleUntil([&] { return !transition(); }, 2, 1), 39);
    EXPECT_TRUE(near(sky(), engine::lerp(kDaySky, kNightSky, 59 / 60.0f), 1e-4f)) << "59 frames of run time";
}

TEST_F(DayNightTest, SunWithoutALightDisablesItselfAndChangesNothing) {
    frame();
    SceneObject* sun = SceneObject::create("Sun").get();
    sun->transform().setEulerAngles({30, 60, 0});
    engine::Quaternion start = sun->transform().rotation();
    auto* demo = sun->addComponent<DemoTimeOfDay>();
    frames(30);
    EXPECT_FALSE(demo->enabled());
    // An exact match: the component must switch itself off before it has turned the sun at all.
    EXPECT_EQ(sun->transform().rotation(), start);
}

TEST_F(DayNightTest, SunSwingsBetweenItsStartElevationAndMinAngleOncePerCycle) {
    runFor(2.5);  // the cycle follows the time since start, not the time since the sun's first frame
    SceneObject* sun = SceneObject::create("Sun").get();
    sun->transform().setEulerAngles({50, 60, 0});
    auto* light = sun->addComponent<engine::Light>();
    // A value other than 1 shows that the swing scales the light's own intensity instead of
    // setting it outright.
    light->setIntensity(0.8f);
    auto* demo = sun->addComponent<DemoTimeOfDay>();
    demo->lightSource = engine::Ref<engine::Light>(light);
    float lowest = 1;
    for (int i = 0; i < 600; ++i) {
        frame();
        // A cosine with a period of 10 s: k is 1 at time 0, 0 at 5 s and 1 again at 10 s.
        float k = 0.5f + 0.5f * std::cos(2 * engine::kPi * engine::Time::time() / 10);
        ASSERT_NEAR(light->intensity(), 0.8f * k, 1e-5f);
        // The elevation goes from 50 at k = 1 down to -15 at k = 0; half way it is -15 + 0.5 * 65
        // = 17.5. The heading stays at 60.
        engine::Quaternion expected = engine::Quaternion::euler(-15 + k * (50 + 15), 60, 0);
        ASSERT_NEAR(rotationDot(sun->transform().rotation(), expected), 1.0f, 1e-6f) << "frame " << i;
        lowest = std::min(lowest, light->intensity());
    }
    // 600 frames are 10 s, one full period, so the lowest point is passed wherever in the cycle
    // the test began.
    EXPECT_LT(lowest, 1e-3f) << "a whole cycle passed through the darkest point";
}

TEST_F(DayNightTest, OrbitCirclesTheOriginOnceInThirtySixSecondsOfGameTime) {
    SceneObject* orbiter = SceneObject::find("Orbiter");
    ASSERT_NE(orbiter, nullptr);
    frame();
    Vector3 p0 = orbiter->transform().position();
    engine::Quaternion r0 = orbiter->transform().rotation();
    // 36 s a circle is 10 degrees a second, so 540 frames, or 9 s, make a quarter turn.
    frames(540);
    EXPECT_TRUE(
        near(orbiter->transform().position(), engine::Quaternion::angleAxis(90, {0, 1, 0}) * p0, 1e-3f));
    frames(540);
    // Half a circle about the y axis changes the sign of x and z and leaves the height.
    EXPECT_TRUE(near(orbiter->transform().position(), {-p0.x, p0.y, -p0.z}, 1e-3f));
    // Half a turn from the start gives a dot of cos 90 = 0.
    EXPECT_NEAR(rotationDot(orbiter->transform().rotation(), r0), 0.0f, 1e-4f) << "it turns with its circle";
    engine::Time::setTimeScale(0);
    frames(300);
    EXPECT_TRUE(near(orbiter->transform().position(), {-p0.x, p0.y, -p0.z}, 1e-3f))
        << "no game time, no turn";
    engine::Time::setTimeScale(1);
    // 18 s more, another 180 degrees, close the circle. This works out only if the 300 frames at
    // time scale 0 added nothing.
    frames(1080);
    EXPECT_TRUE(near(orbiter->transform().position(), p0, 1e-3f));
    EXPECT_NEAR(rotationDot(orbiter->transform().rotation(), r0), 1.0f, 1e-5f);
}

// The path stays readable at night: the scene's sheen follows the sky from none by day to full at black.
TEST_F(GameTest, SheenGrowsAsTheSkyDarkens) {
    finishFade();
    auto* camera = engine::Camera::main();
    // The sheen at a black sky is read from the component, so the test follows whatever colour the
    // scene gives it.
    const Color full = camera->sceneObject().getComponent<scenes::NightSheen>()->night;
    struct Case {
        Color sky;
        float share;
    } cases[] = {{kDaySky, 0}, {kNightSky, 1}, {{0.375f, 0.375f, 0.375f, 1}, 0.5f}, {{1, 1, 1, 1}, 0}};
    for (const Case& c : cases) {
        camera->setBackgroundColor(c.sky);
        // The sheen is worked out from the sky during a frame, so one has to run before it is
        // read.
        frame();
        EXPECT_TRUE(near(engine::RenderSettings::sheen(),
                         {full.r * c.share, full.g * c.share, full.b * c.share, 1}, 1e-4f))
            << "sky " << c.sky.r;
    }
}
